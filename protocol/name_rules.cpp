#include "protocol/name_rules.h"

#include "protocol/text_match.h"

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

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Characters of a UTF-8 text: every byte but the continuation bytes.
std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace

std::optional<NicknameProblem> nicknameProblem(std::string_view nickname) {
    if (nickname.size() < kMinNicknameLength) {
        return NicknameProblem::TooShort;
    }
    if (characterCount(nickname) > kMaxNicknameLength) {
        return NicknameProblem::TooLong;
    }
    if (nickname.find(' ') != std::string_view::npos) {
        return NicknameProblem::HoldsBlank;
    }
    if (nickname.find_first_of(kRefusedNicknameCharacters) != std::string_view::npos ||
        std::any_of(nickname.begin(), nickname.end(), isControl)) {
        return NicknameProblem::HoldsRefusedCharacter;
    }
    for (const auto word : kRestrictedWords) {
        if (TextContains(nickname, word) != 0) {
            return NicknameProblem::RestrictedWord;
        }
    }
    return std::nullopt;
}

bool isAllowedRoomName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxRoomNameLength &&
           name.find_first_of("<>:;=") == std::string_view::npos &&
           name.find("//") == std::string_view::npos &&
           std::none_of(name.begin(), name.end(), isControl);
}

std::string roomNameRules() {
    return "a room name must be 1 to " + std::to_string(kMaxRoomNameLength) +
           " bytes long and cannot hold <, >, :, ;, =, // or control characters";
}

} // namespace tessel::protocol
