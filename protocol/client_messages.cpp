/*
 * Builds each client message as a value for compose() to write. Requests that carry a user tag go
 * through userTag() and become Unreadable when it refuses. Messages with typed text go through
 * withText(), which measures the message with empty text and trims the text to the room that is
 * left. Messages of names alone go through namesOnly(), which refuses them outright when they are
 * too long. Nothing here sends anything; the caller composes the returned value again to write it.
 */
#include "protocol/client_messages.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_tags.h"
#include "protocol/text_encoding.h"
#include "protocol/text_match.h"

namespace tessel::protocol {

namespace {

// A message that could not be made: compose() gives nothing for it.
ClientMessage notComposable(const char* why) {
    // compose() yields nothing for Unreadable, so every failure here reaches the caller as an
    // ordinary ClientMessage.
    return Unreadable{why};
}

// message with its said field as before + text + after, text cut at a UTF-8
// boundary so the whole message fits kMaxJoinedMessage bytes. What a user says
// may be as long as a typed line: the server passes a long one to older peers
// in pieces they can read.
template <class Message>
ClientMessage withText(Message message, std::string Message::*said, std::string_view before,
                       std::string_view text, std::string_view after) {
    // First pass: the message with empty text, only before and after, to learn how many bytes the
    // names and the fixed wording take.
    message.*said = std::string(before) + std::string(after);
    const auto fixed = compose(ClientMessage(message));
    if (!fixed) {
        return message; // its names alone do not fit: compose() refuses it
    }
    // For example, if the empty-text form composes to 60 bytes, the text keeps at most
    // kMaxJoinedMessage − 60 bytes, fewer when the last character would be split. Before and after
    // are kept whole, so the closing tag survives.
    const std::size_t room = kMaxJoinedMessage - fixed->size();
    message.*said =
        std::string(before) + std::string(cutUtf8(zeroTerminated(text), room)) + std::string(after);
    return message;
}

// A message of names alone, refused when it is longer than a request may be.
ClientMessage namesOnly(ClientMessage message) {
    const auto written = compose(message);
    // A compose that fails is treated the same as one that is too long.
    if (!written || written->size() > kMaxWireMessage) {
        return notComposable("longer than a message of names may be");
    }
    return message;
}

// make is a plain function pointer, so only lambdas without captures can be passed, as
// loginRequest and exitNotice do.
ClientMessage withUserTag(std::string_view nickname, std::string_view characterNumber,
                          ClientMessage (*make)(std::string tag)) {
    auto tag = userTag(nickname, characterNumber);
    if (!tag) {
        return notComposable("not a user tag");
    }
    return make(std::move(*tag));
}

} // namespace

ClientMessage loginRequest(std::string_view nickname, std::string_view characterNumber) {
    return withUserTag(nickname, characterNumber,
                       [](std::string tag) -> ClientMessage { return Login{std::move(tag)}; });
}

ClientMessage exitNotice(std::string_view nickname, std::string_view characterNumber) {
    return withUserTag(nickname, characterNumber,
                       [](std::string tag) -> ClientMessage { return ExitNotice{std::move(tag)}; });
}

ClientMessage roomListRequest(std::string_view nickname, std::string_view characterNumber) {
    // Only the length is checked. The tag is written by hand instead of through userTag(), so "3"
    // stays "(3)" unpadded, and "123" is refused.
    if (characterNumber.size() > 2) {
        return notComposable("a character number of more than two digits");
    }
    return RoomListRequest{std::string(tags::kRoomListRequest) + std::string(nickname) + "(" +
                           std::string(characterNumber) + ")>"};
}

ClientMessage roomChangeRequest(std::string_view room, std::string_view nickname,
                                std::string_view characterNumber) {
    // Same check as withUserTag, done inline because the room is a second field.
    auto tag = userTag(nickname, characterNumber);
    if (!tag) {
        return notComposable("not a user tag");
    }
    return RoomChangeRequest{std::string(room), std::move(*tag)};
}

// Nothing is checked here: both names go out as given, and compose() alone decides whether they
// fit.
ClientMessage onlineQuery(std::string_view askedNickname, std::string_view askerNickname) {
    return OnlineQuery{std::string(askedNickname), std::string(askerNickname)};
}

ClientMessage roomLine(std::string_view room, std::string_view nickname, std::string_view text) {
    // Two spaces follow the text, so "hi" becomes " hi  ".
    return withText(RoomLine{std::string(room), std::string(nickname), {}}, &RoomLine::said, " ",
                    text, "  ");
}

ClientMessage simulationRoomLine(std::string_view room, std::string_view nickname,
                                 std::string_view text) {
    // The text is wrapped as " ::hi:: " inside an ordinary RoomLine.
    return withText(RoomLine{std::string(room), std::string(nickname), {}}, &RoomLine::said,
                    " ::", text, ":: ");
}

ClientMessage awayLine(std::string_view room, std::string_view nickname,
                       std::string_view awayText) {
    return withText(AwayLine{std::string(room), std::string(nickname), {}}, &AwayLine::said, " ",
                    awayText, " ");
}

ClientMessage actionNotice(std::string_view room, std::string_view nickname,
                           std::string_view action) {
    // The action gets a period: "waves" becomes " waves. ".
    return withText(RoomNotice{std::string(room), std::string(nickname), {}}, &RoomNotice::said,
                    " ", action, ". ");
}

ClientMessage slapNotice(std::string_view room, std::string_view nickname,
                         std::string_view victim) {
    // The victim is a name, so it is never cut; if the whole notice is too long, it is refused
    // instead.
    return namesOnly(RoomNotice{std::string(room), std::string(nickname),
                                " viciously slaps " + std::string(victim) + " across the face. "});
}

ClientMessage yellNotice(std::string_view room, std::string_view nickname, std::string_view text) {
    // The text is quoted: "hey" becomes ` yells "hey". `.
    return withText(RoomNotice{std::string(room), std::string(nickname), {}}, &RoomNotice::said,
                    " yells \"", text, "\". ");
}

ClientMessage diceNotice(std::string_view room, std::string_view nickname, int die1, int die2) {
    // The total is computed here: 2 and 5 give "for a total of 7".
    return namesOnly(RoomNotice{std::string(room), std::string(nickname),
                                " rolled a " + std::to_string(die1) + " and a " +
                                    std::to_string(die2) + " for a total of " +
                                    std::to_string(die1 + die2) + ". "});
}

ClientMessage soundNotice(std::string_view room, std::string_view sound) {
    // The sound's file name identifies it, so it is never cut; two spaces follow it.
    return namesOnly(SoundNotice{std::string(room), std::string(sound) + "  "});
}

ClientMessage whisper(std::string_view toNickname, std::string_view fromNickname,
                      std::string_view text) {
    // Nothing follows the text of a whisper, so its after part is empty.
    return withText(Whisper{std::string(toNickname), std::string(fromNickname), {}}, &Whisper::said,
                    " ", text, "");
}

} // namespace tessel::protocol
