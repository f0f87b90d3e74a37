#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The common fields of chat messages and the helpers that keep a composed
// message within its limit.
namespace tessel::protocol {

// "%d " below 10, "%d" otherwise, so the field is always two characters.
// Counts outside 0-99 do not fit the field; callers keep lists within kMaxListCount.
std::string countField(int count);

// The two-character character field: a one-digit number is followed by one
// space ("3 "), a two-digit number stands alone ("12"). An empty number stays
// empty, as a client without a stored character sends it. A number of more
// than two characters does not fit the user tag and is refused.
std::optional<std::string> characterField(std::string_view characterNumber);

// Nickname, "(", character field, ")": 'Bob(3 )', 'Bob(12)'.
std::optional<std::string> userTag(std::string_view nickname, std::string_view characterNumber);

// A user tag read from its end: the nickname, then "(", a character field of
// nothing, one digit and a blank, or two digits, then ")".
struct UserTagParts {
    std::string_view nickname;
    std::string_view characterField;
};
std::optional<UserTagParts> splitUserTag(std::string_view userTag);

// The nickname inside a user tag; for a tag of no such shape, everything but its
// last four characters.
std::string nicknameOfUserTag(std::string_view userTag);

// " ;U1=Bob(3 );U2=Alice(12)" for the given user tags, in order.
std::string memberEntries(const std::vector<std::string>& userTags);

// " ;R1=The Lobby;R2=Games" for the given room names, in order.
std::string roomEntries(const std::vector<std::string>& roomNames);

// The message itself when it fits limit bytes and holds no zero byte (which
// would end it early on the wire); nothing otherwise.
std::optional<std::string> withinLimit(std::string message, std::size_t limit);

// prefix + text + suffix, with text cut at a UTF-8 boundary so the whole fits
// limit bytes. Nothing when prefix and suffix alone do not fit.
std::optional<std::string> withCutText(std::string_view prefix, std::string_view text,
                                       std::string_view suffix, std::size_t limit);

} // namespace tessel::protocol
