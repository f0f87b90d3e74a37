#include "protocol/client_messages.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"

namespace tessel::protocol {

namespace {

std::string roomPrefix(std::string_view room) {
    return "<CURROOM:" + std::string(room) + ">";
}

std::optional<std::string> withTag(std::string_view prefix, std::string_view nickname,
                                   std::string_view characterNumber, std::string_view suffix = {}) {
    const auto tag = userTag(nickname, characterNumber);
    if (!tag) {
        return std::nullopt;
    }
    return withinLimit(std::string(prefix) + *tag + std::string(suffix), kMaxWireMessage);
}

// What a user says may be as long as a typed line: the server passes a long one
// to older peers in pieces they can read.
std::optional<std::string> withText(const std::string& prefix, std::string_view text,
                                    std::string_view suffix) {
    return withCutText(prefix, text, suffix, kMaxJoinedMessage);
}

} // namespace

std::optional<std::string> composeLoginRequest(std::string_view nickname,
                                               std::string_view characterNumber) {
    return withTag("<LOGIN> ", nickname, characterNumber);
}

std::optional<std::string> composeExitNotice(std::string_view nickname,
                                             std::string_view characterNumber) {
    return withTag("<EXIT> ", nickname, characterNumber);
}

std::optional<std::string> composeRoomListRequest(std::string_view nickname,
                                                  std::string_view characterNumber) {
    if (characterNumber.size() > 2) {
        return std::nullopt;
    }
    return withinLimit("<GETROOMS:" + std::string(nickname) + "(" + std::string(characterNumber) +
                           ")>",
                       kMaxWireMessage);
}

std::optional<std::string> composeRoomChangeRequest(std::string_view room,
                                                    std::string_view nickname,
                                                    std::string_view characterNumber) {
    return withTag("<NEWROOM:" + std::string(room) + ">", nickname, characterNumber);
}

std::optional<std::string> composeOnlineQuery(std::string_view askedNickname,
                                              std::string_view askerNickname) {
    return withinLimit("<ONLINE?" + std::string(askedNickname) + ">" + std::string(askerNickname),
                       kMaxWireMessage);
}

std::optional<std::string> composeRoomLine(std::string_view room, std::string_view nickname,
                                           std::string_view text) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) + "> ", text, "  <END>");
}

std::optional<std::string>
composeSimulationRoomLine(std::string_view room, std::string_view nickname, std::string_view text) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) + "> ::", text, ":: <END>");
}

std::optional<std::string> composeAwayLine(std::string_view room, std::string_view nickname,
                                           std::string_view awayText) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) + "[Away]> ", awayText,
                    " <END>");
}

std::optional<std::string> composeActionNotice(std::string_view room, std::string_view nickname,
                                               std::string_view action) {
    return withText(roomPrefix(room) + "<vexhost> " + std::string(nickname) + " ", action,
                    ". <END>");
}

std::optional<std::string> composeSlapNotice(std::string_view room, std::string_view nickname,
                                             std::string_view victim) {
    return withinLimit(roomPrefix(room) + "<vexhost> " + std::string(nickname) +
                           " viciously slaps " + std::string(victim) + " across the face. <END>",
                       kMaxWireMessage);
}

std::optional<std::string> composeYellNotice(std::string_view room, std::string_view nickname,
                                             std::string_view text) {
    return withText(roomPrefix(room) + "<vexhost> " + std::string(nickname) + " yells \"", text,
                    "\". <END>");
}

std::optional<std::string> composeDiceNotice(std::string_view room, std::string_view nickname,
                                             int die1, int die2) {
    return withinLimit(roomPrefix(room) + "<vexhost> " + std::string(nickname) + " rolled a " +
                           std::to_string(die1) + " and a " + std::to_string(die2) +
                           " for a total of " + std::to_string(die1 + die2) + ". <END>",
                       kMaxWireMessage);
}

std::optional<std::string> composeSoundNotice(std::string_view room, std::string_view sound) {
    return withinLimit(roomPrefix(room) + "<vexhost> wav being played: " + std::string(sound) +
                           "  <END>",
                       kMaxWireMessage);
}

std::optional<std::string> composeWhisper(std::string_view toNickname,
                                          std::string_view fromNickname, std::string_view text) {
    const std::string from(fromNickname);
    return withText("<WHISP><TO:" + std::string(toNickname) + "><FROM: " + from + ">;<" + from +
                        "> ",
                    text, "");
}

} // namespace tessel::protocol
