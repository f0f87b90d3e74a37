/*
 * Holds every sentence the server tells a connection, and reads back the ones a receiver acts on
 * as a Notice. The builders in notice join the same phrase constants that readNotice matches
 * against, so a sentence built here is recognized there, and changing a constant changes both
 * sides. readNotice ignores letter case and tries the exact sentences first, then the nickname
 * pattern, then the room name refusals, and last the room-full ending. Both choke texts share one
 * formatter, which tells days or hours when the seconds divide evenly and otherwise minutes
 * rounded up.
 */
#include "protocol/notices.h"

#include "protocol/limits.h"
#include "protocol/name_rules.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

constexpr std::string_view kLobbyFull = "The Lobby is full, please try again later.";
constexpr std::string_view kTooManyFromAddress = "Too many connections from your address.";
constexpr std::string_view kBanned = "You are banned from this server.";
constexpr std::string_view kRequestsNotAnswered =
    "You are sending requests too fast; some of them were not answered.";
constexpr std::string_view kNicknameOpening = "The nickname ";
constexpr std::string_view kNotAllowedEnding = " is not allowed.";
constexpr std::string_view kRoomNameOpening = "The room name ";
constexpr std::string_view kRoomNameNotAllowed = " is not allowed: ";
constexpr std::string_view kRoomNameTooLike = " is too like the room ";
constexpr std::string_view kFullEnding = " is full.";

// Host messages end in two blanks (composeHostMessage), so readNotice drops trailing blanks before
// any exact or ending match.
std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

Notice readNotice(std::string_view text) {
    text = withoutTrailingBlanks(text);
    if (TextEqualsNoCase(text, kLobbyFull)) {
        return {NoticeKind::LobbyFull, {}};
    }
    if (TextEqualsNoCase(text, kTooManyFromAddress)) {
        return {NoticeKind::TooManyFromAddress, {}};
    }
    if (TextEqualsNoCase(text, kBanned)) {
        return {NoticeKind::Banned, {}};
    }
    if (TextEqualsNoCase(text, kRequestsNotAnswered)) {
        return {NoticeKind::RequestsNotAnswered, {}};
    }
    if (TextStartsWithNoCase(text, kNicknameOpening) &&
        TextEndsWithNoCase(text, kNotAllowedEnding)) {
        return {NoticeKind::NicknameNotAllowed, {}};
    }
    if (TextStartsWithNoCase(text, kRoomNameOpening)) {
        // Older servers end the first without the rules: " is not allowed."
        const std::string_view rest = text.substr(kRoomNameOpening.size());
        // Cutting the last two bytes (": ") from kRoomNameNotAllowed leaves " is not allowed",
        // which matches both endings. The code treats TextContains as giving a position counted
        // from 1, with 0 for absent, so at - 1 is the room name's length. For "The room name Den
        // is not allowed: ...", rest is "Den is not allowed: ...", at is 4 and the room is "Den".
        for (const auto phrase :
             {kRoomNameNotAllowed.substr(0, kRoomNameNotAllowed.size() - 2), kRoomNameTooLike}) {
            if (const int at = TextContains(rest, phrase); at != 0) {
                return {NoticeKind::RoomNameRefused,
                        std::string(rest.substr(0, static_cast<std::size_t>(at) - 1))};
            }
        }
    }
    // This is tried last, so a room refusal is matched before its ending is looked at. The size
    // test keeps a bare " is full." from giving an empty room name; "Den is full." gives "Den".
    if (TextEndsWithNoCase(text, kFullEnding) && text.size() > kFullEnding.size()) {
        return {NoticeKind::RoomFull,
                std::string(text.substr(0, text.size() - kFullEnding.size()))};
    }
    return {};
}

// Banned and NicknameNotAllowed give false, as does every kind that is not a sign-on or connection
// refusal.
bool refusedForNow(NoticeKind kind) {
    return kind == NoticeKind::LobbyFull || kind == NoticeKind::TooManyFromAddress;
}

namespace notice {

std::string lobbyFull() {
    return std::string(kLobbyFull);
}

std::string tooManyFromAddress() {
    return std::string(kTooManyFromAddress);
}

std::string banned() {
    return std::string(kBanned);
}

std::string nicknameNotAllowed(std::string_view nickname) {
    return std::string(kNicknameOpening) + std::string(nickname) + std::string(kNotAllowedEnding);
}

std::string roomFull(std::string_view room) {
    return std::string(room) + std::string(kFullEnding);
}

// readNotice keys only on the part before ": ", so the rules text after it is never parsed.
std::string roomNameNotAllowed(std::string_view room) {
    return std::string(kRoomNameOpening) + std::string(room) + std::string(kRoomNameNotAllowed) +
           roomNameRules() + ".";
}

std::string roomNameTooLike(std::string_view requested, std::string_view existing,
                            std::string_view stillIn) {
    return std::string(kRoomNameOpening) + std::string(requested) + std::string(kRoomNameTooLike) +
           std::string(existing) + "; you are still in " + std::string(stillIn) + ".";
}

std::string requestsNotAnswered() {
    return std::string(kRequestsNotAnswered);
}

std::string onlyTheOperatorKicks() {
    return "Only the operator kicks.";
}

std::string roomChangeNamesOther(std::string_view tag) {
    return "Your room change names " + std::string(tag) + ", not you.";
}

std::string onlineQuestionNamesNobody() {
    return "Your online question names no nickname.";
}

std::string exitNamesOther(std::string_view tag) {
    return "Your exit notice names " + std::string(tag) + ", not you.";
}

std::string notSent(std::string_view why) {
    return "your line was not sent: " + std::string(why);
}

// The limit is told in characters, the same count relayRefusal applies to kMaxTypedCharacters.
std::string lineTooLong() {
    return notSent("it is longer than " + std::to_string(kMaxTypedCharacters) + " characters");
}

std::string linePartlyArrived() {
    return notSent("only part of it arrived");
}

std::string sendingTooFast() {
    return notSent("you are sending too fast");
}

// A count of 1 reads "1 message was"; every other count, 0 included, takes the plural.
std::string messagesNotSent(int count) {
    return std::to_string(count) + (count == 1 ? " message was" : " messages were") +
           " not sent to you: too many came at once";
}

std::string whispersTurnedOff() {
    return "private messages are turned off here by the operator";
}

namespace {

// The more text goes between the number and the unit (" more" gives "8 more minutes"), and a unit
// takes an s unless its number is 1. For 600, the minute case gives (600 + 59) / 60 = 10 minutes;
// 90 gives 2 minutes, 45 gives 45 seconds and 7200 gives 2 hours. Zero or less names no duration.
std::string choked(std::int64_t seconds, std::string_view reason, const char* more) {
    const auto count = [more](std::int64_t n, const char* unit) {
        return std::to_string(n) + more + " " + unit + (n == 1 ? "" : "s");
    };
    std::string told = "you are choked by the operator";
    if (seconds > 0) {
        // What is left of a choke is told in whole minutes, rounded up.
        told += " for " + (seconds % 86400 == 0  ? count(seconds / 86400, "day")
                           : seconds % 3600 == 0 ? count(seconds / 3600, "hour")
                           : seconds >= 60       ? count((seconds + 59) / 60, "minute")
                                                 : count(seconds, "second"));
    }
    if (!reason.empty()) {
        // A longer reason is cut to its first kMaxChokeReason bytes, not refused.
        told += ": " + std::string(reason.substr(0, kMaxChokeReason));
    }
    return told;
}

} // namespace

std::string chokedFor(std::int64_t seconds, std::string_view reason) {
    return choked(seconds, reason, "");
}

std::string stillChoked(std::int64_t seconds, std::string_view reason) {
    // What is left is rounded up to a whole unit that reads well whenever it
    // is told: seconds under a minute, minutes under two hours, hours under
    // two days, then days.
    constexpr std::int64_t kMinute = 60;
    constexpr std::int64_t kHour = 60 * kMinute;
    constexpr std::int64_t kDay = 24 * kHour;
    const auto upTo = [seconds](std::int64_t unit) {
        return (seconds + unit - 1) / unit * unit;
    };
    // 470 rounds to 480, which is under two hours, so the text is "8 more minutes". 7300 rounds to
    // 7320, which is past two hours, so it becomes 10800, "3 more hours". 200000 is past two days
    // and becomes 259200, "3 more days". 3590 rounds to exactly an hour and is taken by the hour
    // case. Zero or less is passed as 0.
    const std::int64_t told = seconds <= 0                                          ? 0
                              : seconds < kMinute                                   ? seconds
                              : upTo(kMinute) < 2 * kHour && upTo(kMinute) != kHour ? upTo(kMinute)
                              : upTo(kHour) < 2 * kDay                              ? upTo(kHour)
                                                                                    : upTo(kDay);
    return choked(told, reason, " more");
}

} // namespace notice

} // namespace tessel::protocol
