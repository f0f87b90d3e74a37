#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every message a client composes, byte for byte. The character number is the
// text the client stores ("3", "12").
//
// Limits: a request never exceeds kMaxWireMessage bytes, a message that carries
// text the user typed (room lines, notices, whispers) never exceeds
// kMaxJoinedMessage; that text is cut at a UTF-8 boundary so the message fits
// and keeps its closing tag. Identity fields
// (nickname, room, character number, a sound's file name) are never cut, since a
// cut one would name someone or something else: when they do not fit, or hold a
// zero byte, the message is refused and nothing is returned.
namespace tessel::protocol {

// "<LOGIN> Bob(3 )"
std::optional<std::string> composeLoginRequest(std::string_view nickname,
                                               std::string_view characterNumber);

// "<EXIT> Bob(3 )"
std::optional<std::string> composeExitNotice(std::string_view nickname,
                                             std::string_view characterNumber);

// "<GETROOMS:Bob(3)>": the character number is never padded here.
std::optional<std::string> composeRoomListRequest(std::string_view nickname,
                                                  std::string_view characterNumber);

// "<NEWROOM:Games>Bob(3 )"
std::optional<std::string> composeRoomChangeRequest(std::string_view room,
                                                    std::string_view nickname,
                                                    std::string_view characterNumber);

// "<ONLINE?Ann>Bob": is Ann online, asks Bob.
std::optional<std::string> composeOnlineQuery(std::string_view askedNickname,
                                              std::string_view askerNickname);

// "<CURROOM:The Lobby><Bob> hi  <END>"
std::optional<std::string> composeRoomLine(std::string_view room, std::string_view nickname,
                                           std::string_view text);

// "<CURROOM:The Lobby><Bob> ::hi:: <END>"
std::optional<std::string>
composeSimulationRoomLine(std::string_view room, std::string_view nickname, std::string_view text);

// "<CURROOM:The Lobby><Bob[Away]> back soon <END>"
std::optional<std::string> composeAwayLine(std::string_view room, std::string_view nickname,
                                           std::string_view awayText);

// "<CURROOM:The Lobby><vexhost> Bob waves. <END>"
std::optional<std::string> composeActionNotice(std::string_view room, std::string_view nickname,
                                               std::string_view action);

// "<CURROOM:The Lobby><vexhost> Bob viciously slaps Ann across the face. <END>"
std::optional<std::string> composeSlapNotice(std::string_view room, std::string_view nickname,
                                             std::string_view victim);

// "<CURROOM:The Lobby><vexhost> Bob yells \"hey\". <END>"
std::optional<std::string> composeYellNotice(std::string_view room, std::string_view nickname,
                                             std::string_view text);

// "<CURROOM:The Lobby><vexhost> Bob rolled a 2 and a 5 for a total of 7. <END>"
std::optional<std::string> composeDiceNotice(std::string_view room, std::string_view nickname,
                                             int die1, int die2);

// "<CURROOM:The Lobby><vexhost> wav being played: tada.wav  <END>"
std::optional<std::string> composeSoundNotice(std::string_view room, std::string_view sound);

// "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
std::optional<std::string> composeWhisper(std::string_view toNickname,
                                          std::string_view fromNickname, std::string_view text);

} // namespace tessel::protocol
