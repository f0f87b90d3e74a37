#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the server tells one connection in words, as a host message: every
// sentence it says, written here alone, and the ones a receiver acts on read
// back as typed values, so no client searches a sentence.
namespace tessel::protocol {

enum class NoticeKind {
    Other,               // words to show, nothing to act on
    LobbyFull,           // the sign-on was refused for now
    TooManyFromAddress,  // the connection was refused for now
    Banned,              // the sign-on or connection was refused for good
    NicknameNotAllowed,  // the sign-on was refused for good
    RoomFull,            // a room change was refused; room names the room
    RoomNameRefused,     // a room change was refused; room names the room asked for
    RequestsNotAnswered, // some requests were dropped unanswered
};

struct Notice {
    NoticeKind kind = NoticeKind::Other;
    std::string room; // for RoomFull and RoomNameRefused
    bool operator==(const Notice&) const = default;
};

// What a host message's text tells a receiver.
Notice readNotice(std::string_view text);

// Whether waiting can change the server's mind about a refused sign-on.
bool refusedForNow(NoticeKind kind);

namespace notice {

std::string lobbyFull();
std::string tooManyFromAddress();
std::string banned();
std::string nicknameNotAllowed(std::string_view nickname);
std::string roomFull(std::string_view room);
std::string roomNameNotAllowed(std::string_view room);
// A name that only looks like an existing room's.
std::string roomNameTooLike(std::string_view requested, std::string_view existing,
                            std::string_view stillIn);
std::string requestsNotAnswered();
std::string onlyTheOperatorKicks();
std::string roomChangeNamesOther(std::string_view tag);
std::string onlineQuestionNamesNobody();
std::string exitNamesOther(std::string_view tag);

// "your line was not sent: " and why ("it holds a line break").
std::string notSent(std::string_view why);
// A line past the longest a user may type, or whose rest never came.
std::string lineTooLong();
std::string linePartlyArrived();
// Lines sent faster than the relay pause lets through.
std::string sendingTooFast();
// Messages the server could not send a connection, which was sent more than it takes.
std::string messagesNotSent(int count);
// A whisper from or to a room where the operator turned them off.
std::string whispersTurnedOff();
// What a choked user is told beside the choke notice: for how long (0 seconds:
// until the operator lifts it) and why (may be empty). "you are choked by
// the operator for 10 minutes: spamming"
std::string chokedFor(std::int64_t seconds, std::string_view reason);
// What a choked user is told when a line of theirs is refused: "you are choked
// by the operator for 8 more minutes: REASON".
std::string stillChoked(std::int64_t seconds, std::string_view reason);
// Longest reason an operator may give, in bytes.
inline constexpr std::size_t kMaxChokeReason = 200;

} // namespace notice

} // namespace tessel::protocol
