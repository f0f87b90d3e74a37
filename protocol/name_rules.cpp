/*
 * Checks nicknames and room names against the chat's character, length and word rules, and gives
 * the text a user is shown. nicknameProblem runs its tests in a fixed order and reports only the
 * first that fails. isAllowedRoomName answers only yes or no, while roomNameRules describes the
 * same limits for display.
 */
#include "protocol/name_rules.h"

#include "protocol/text_encoding.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"

#include <algorithm>
#include <array>

namespace tessel::protocol {

namespace {

// Characters that would break the messages a nickname travels in.
constexpr std::string_view kRefusedNicknameCharacters = "!:.,;\\'?<>@#$%^&*()-+={}[]|/`~";

constexpr std::array<std::string_view, 23> kRestrictedWords = {
    "vorovaz", "remname", "clear",   "addname", "rofl",     "lmao",    "heh",     "hah",
    "lol",     "host",    "fuck",    "shit",    "bitch",    "fag",     "brantle", "vex",
    "tech",    "login",   "request", "addn",    "getrooms", "curroom", "whisp"};

// These code points are exactly Unicode's space separators (Zs). Tabs and line breaks are not
// among them.
bool isBlank(char32_t c) {
    return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::optional<NicknameProblem> nicknameProblem(std::string_view nickname) {
    // This minimum is counted in bytes, but the maximum is counted in decoded characters and in
    // bytes. For example, "ab" is TooShort before anything else is looked at.
    if (nickname.size() < kMinNicknameLength) {
        return NicknameProblem::TooShort;
    }
    const std::u32string characters = codePointsFromWire(nickname);
    if (characters.size() > kMaxNicknameLength || nickname.size() > kMaxNicknameBytes) {
        return NicknameProblem::TooLong;
    }
    if (std::any_of(characters.begin(), characters.end(), isBlank)) {
        return NicknameProblem::HoldsBlank;
    }
    if (nickname.find_first_of(kRefusedNicknameCharacters) != std::string_view::npos ||
        nameTextFault(nickname)) {
        return NicknameProblem::HoldsRefusedCharacter;
    }
    // The first restricted word that TextContains reports anywhere in the nickname refuses it,
    // even inside a longer name.
    for (const auto word : kRestrictedWords) {
        if (TextContains(nickname, word) != 0) {
            return NicknameProblem::RestrictedWord;
        }
    }
    return std::nullopt;
}

bool isAllowedRoomName(std::string_view name) {
    // Room names are limited in bytes, not characters. The empty name is refused here, before
    // front() and back() are read below.
    if (name.empty() || name.size() > kMaxRoomNameLength ||
        name.find_first_of("<>:;=") != std::string_view::npos ||
        name.find("//") != std::string_view::npos || nameTextFault(name)) {
        return false;
    }
    const std::u32string characters = codePointsFromWire(name);
    // Only the ends are checked, so blanks inside a room name are allowed.
    return !isBlank(characters.front()) && !isBlank(characters.back());
}

std::string roomNameRules() {
    // The limit is built from the same constant the check uses, so the two stay in step.
    return "a room name must be 1 to " + std::to_string(kMaxRoomNameLength) +
           " bytes long, cannot begin or end with a blank and cannot hold <, >, :, ;, =, //, "
           "control characters or invisible characters";
}

std::string_view nicknameProblemText(NicknameProblem problem) {
    switch (problem) {
    case NicknameProblem::TooShort:
        return "error: nickname must be at least four(4) characters long.";
    case NicknameProblem::TooLong:
        return "error: nickname must be at most ten(10) characters long.";
    case NicknameProblem::HoldsBlank:
        return "error: nickname cannot contain spaces.";
    case NicknameProblem::HoldsRefusedCharacter:
        return "error: nickname contains invalid characters.";
    case NicknameProblem::RestrictedWord:
        return "error: the name you have entered is a restricted nickname";
    }
    // Gives an empty view for a value outside the enumeration.
    return {};
}

} // namespace tessel::protocol
