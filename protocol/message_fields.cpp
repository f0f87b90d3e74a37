/*
 * Builds the fixed-width fields and numbered lists of chat messages, and keeps composed messages
 * within their byte limits. userTag and splitUserTag are near inverses over the "nickname(field)"
 * shape, where the field holds two characters or nothing. withCutText cuts free text at a UTF-8
 * boundary with cutUtf8 and then leaves the last word to withinLimit, which checks the whole
 * length and refuses zero bytes.
 */
#include "protocol/message_fields.h"

#include "protocol/text_encoding.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

std::string countField(int count) {
    std::string field = std::to_string(count);
    // 3 becomes "3 " and 42 stays "42". A negative or three-digit count comes out wider than two
    // characters.
    if (field.size() == 1) {
        field += ' ';
    }
    return field;
}

std::optional<std::string> characterField(std::string_view characterNumber) {
    if (characterNumber.size() > 2) {
        return std::nullopt;
    }
    // An empty number gives an empty field, which makes a user tag like "Bob()".
    std::string field(characterNumber);
    if (field.size() == 1) {
        field += ' ';
    }
    return field;
}

std::optional<std::string> userTag(std::string_view nickname, std::string_view characterNumber) {
    const auto field = characterField(characterNumber);
    if (!field) {
        return std::nullopt;
    }
    return std::string(nickname) + "(" + *field + ")";
}

std::optional<UserTagParts> splitUserTag(std::string_view userTag) {
    const auto isDigit = [](char c) {
        return c >= '0' && c <= '9';
    };
    // Checked before the two-character shape: "Bob()" gives "Bob" with an empty field. "()" alone
    // is two bytes long, so it falls through and is refused below.
    if (userTag.size() > 2 && userTag.ends_with("()")) {
        return UserTagParts{userTag.substr(0, userTag.size() - 2), {}};
    }
    // The shortest tag with a field is five bytes, such as "B(3 )", with its '(' four bytes from
    // the end.
    if (userTag.size() < 5 || userTag[userTag.size() - 4] != '(' || userTag.back() != ')') {
        return std::nullopt;
    }
    const std::string_view field = userTag.substr(userTag.size() - 3, 2);
    // "3 " and "12" pass. " 3" and "3x" are refused, because the first byte must be a digit.
    if (!isDigit(field[0]) || !(isDigit(field[1]) || field[1] == ' ')) {
        return std::nullopt;
    }
    return UserTagParts{userTag.substr(0, userTag.size() - 4), field};
}

std::string nicknameOfUserTag(std::string_view userTag) {
    if (const auto parts = splitUserTag(userTag)) {
        return std::string(parts->nickname);
    }
    // Fallback for tags of another shape: "Bob(x)" gives "Bo", and a tag shorter than four bytes
    // gives "".
    return std::string(userTag.substr(0, userTag.size() < 4 ? 0 : userTag.size() - 4));
}

namespace {

std::string labelledEntries(const std::vector<std::string>& items, char label) {
    // The list starts with a blank, then gives each item as ";<label><n>=item" numbered from 1. An
    // empty list gives " ".
    std::string entries = " ";
    int n = 0;
    for (const auto& item : items) {
        entries += ';';
        entries += label;
        entries += std::to_string(++n);
        entries += '=';
        entries += item;
    }
    return entries;
}

} // namespace

std::string memberEntries(const std::vector<std::string>& userTags) {
    return labelledEntries(userTags, 'U');
}

std::string roomEntries(const std::vector<std::string>& roomNames) {
    return labelledEntries(roomNames, 'R');
}

std::optional<std::string> withinLimit(std::string message, std::size_t limit) {
    if (message.size() > limit || message.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return message;
}

std::optional<std::string> withCutText(std::string_view prefix, std::string_view text,
                                       std::string_view suffix, std::size_t limit) {
    const std::size_t fixed = prefix.size() + suffix.size();
    // With a 10-byte prefix, a 5-byte suffix and a limit of 511, the text is cut to at most 496
    // bytes.
    if (fixed > limit) {
        return std::nullopt;
    }
    std::string message(prefix);
    message += cutUtf8(zeroTerminated(text), limit - fixed);
    message += suffix;
    // withinLimit checks the whole message again, so a zero byte in the prefix or suffix still
    // makes it fail.
    return withinLimit(std::move(message), limit);
}

} // namespace tessel::protocol
