#include "protocol/client_messages.h"

#include "protocol/limits.h"
#include "protocol/message_fields.h"
#include "protocol/message_tags.h"
#include "protocol/messages.h"

namespace tessel::protocol {

namespace {

std::string roomPrefix(std::string_view room) {
    return std::string(tags::kRoom) + std::string(room) + ">";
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
    return withTag(tags::kLogin, nickname, characterNumber);
}

std::optional<std::string> composeExitNotice(std::string_view nickname,
                                             std::string_view characterNumber) {
    return withTag(tags::kExit, nickname, characterNumber);
}

std::optional<std::string> composeRoomListRequest(std::string_view nickname,
                                                  std::string_view characterNumber) {
    if (characterNumber.size() > 2) {
        return std::nullopt;
    }
    return withinLimit(std::string(tags::kRoomListRequest) + std::string(nickname) + "(" +
                           std::string(characterNumber) + ")>",
                       kMaxWireMessage);
}

std::optional<std::string> composeRoomChangeRequest(std::string_view room,
                                                    std::string_view nickname,
                                                    std::string_view characterNumber) {
    return withTag(std::string(tags::kRoomChange) + std::string(room) + ">", nickname,
                   characterNumber);
}

std::optional<std::string> composeOnlineQuery(std::string_view askedNickname,
                                              std::string_view askerNickname) {
    return withinLimit(std::string(tags::kOnline) + std::string(askedNickname) + ">" +
                           std::string(askerNickname),
                       kMaxWireMessage);
}

std::optional<std::string> composeRoomLine(std::string_view room, std::string_view nickname,
                                           std::string_view text) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) + "> ", text,
                    "  " + std::string(tags::kEnd));
}

std::optional<std::string>
composeSimulationRoomLine(std::string_view room, std::string_view nickname, std::string_view text) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) + "> ::", text,
                    ":: " + std::string(tags::kEnd));
}

std::optional<std::string> composeAwayLine(std::string_view room, std::string_view nickname,
                                           std::string_view awayText) {
    return withText(roomPrefix(room) + "<" + std::string(nickname) +
                        std::string(tags::kAwayLineMark) + " ",
                    awayText, " " + std::string(tags::kEnd));
}

std::optional<std::string> composeActionNotice(std::string_view room, std::string_view nickname,
                                               std::string_view action) {
    return withText(roomPrefix(room) + hostLine(nickname) + " ", action,
                    ". " + std::string(tags::kEnd));
}

std::optional<std::string> composeSlapNotice(std::string_view room, std::string_view nickname,
                                             std::string_view victim) {
    return withinLimit(roomPrefix(room) + hostLine(nickname) + " viciously slaps " +
                           std::string(victim) + " across the face. " + std::string(tags::kEnd),
                       kMaxWireMessage);
}

std::optional<std::string> composeYellNotice(std::string_view room, std::string_view nickname,
                                             std::string_view text) {
    return withText(roomPrefix(room) + hostLine(nickname) + " yells \"", text,
                    "\". " + std::string(tags::kEnd));
}

std::optional<std::string> composeDiceNotice(std::string_view room, std::string_view nickname,
                                             int die1, int die2) {
    return withinLimit(roomPrefix(room) + hostLine(nickname) + " rolled a " + std::to_string(die1) +
                           " and a " + std::to_string(die2) + " for a total of " +
                           std::to_string(die1 + die2) + ". " + std::string(tags::kEnd),
                       kMaxWireMessage);
}

std::optional<std::string> composeSoundNotice(std::string_view room, std::string_view sound) {
    return withinLimit(roomPrefix(room) + std::string(tags::kSoundNotice) + std::string(sound) +
                           "  " + std::string(tags::kEnd),
                       kMaxWireMessage);
}

std::optional<std::string> composeWhisper(std::string_view toNickname,
                                          std::string_view fromNickname, std::string_view text) {
    const std::string from(fromNickname);
    return withText(std::string(tags::kWhisperTo) + std::string(toNickname) + ">" +
                        std::string(tags::kWhisperFrom) + from + ">;<" + from + "> ",
                    text, "");
}

} // namespace tessel::protocol
