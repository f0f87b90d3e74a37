#pragma once

#include "protocol/messages.h"

#include <string_view>

// Every message a client sends, as a value: the senders build these, check
// them, and compose() writes each out once. The character number is the text
// the client stores ("3", "12").
//
// Limits (what compose() then gives): a request never exceeds kMaxWireMessage
// bytes, nor does a slap or a sound, which carry names only; a message that
// carries text the user typed (room lines, actions, yells, whispers) never
// exceeds kMaxJoinedMessage: that text is cut here at a UTF-8 boundary so the
// message fits and keeps its closing tag. Identity fields (nickname, room,
// character number, a sound's file name) are never cut, since a cut one would
// name someone or something else: when they do not fit, or hold a zero byte,
// compose() gives nothing.
namespace tessel::protocol {

// "<LOGIN> Bob(3 )"
ClientMessage loginRequest(std::string_view nickname, std::string_view characterNumber);

// "<EXIT> Bob(3 )"
ClientMessage exitNotice(std::string_view nickname, std::string_view characterNumber);

// "<GETROOMS:Bob(3)>": the character number is never padded here.
ClientMessage roomListRequest(std::string_view nickname, std::string_view characterNumber);

// "<NEWROOM:Games>Bob(3 )"
ClientMessage roomChangeRequest(std::string_view room, std::string_view nickname,
                                std::string_view characterNumber);

// "<ONLINE?Ann>Bob": is Ann online, asks Bob.
ClientMessage onlineQuery(std::string_view askedNickname, std::string_view askerNickname);

// "<CURROOM:The Lobby><Bob> hi  <END>"
ClientMessage roomLine(std::string_view room, std::string_view nickname, std::string_view text);

// "<CURROOM:The Lobby><Bob> ::hi:: <END>"
ClientMessage simulationRoomLine(std::string_view room, std::string_view nickname,
                                 std::string_view text);

// "<CURROOM:The Lobby><Bob[Away]> back soon <END>"
ClientMessage awayLine(std::string_view room, std::string_view nickname, std::string_view awayText);

// "<CURROOM:The Lobby><vexhost> Bob waves. <END>"
ClientMessage actionNotice(std::string_view room, std::string_view nickname,
                           std::string_view action);

// "<CURROOM:The Lobby><vexhost> Bob viciously slaps Ann across the face. <END>"
ClientMessage slapNotice(std::string_view room, std::string_view nickname, std::string_view victim);

// "<CURROOM:The Lobby><vexhost> Bob yells \"hey\". <END>"
ClientMessage yellNotice(std::string_view room, std::string_view nickname, std::string_view text);

// "<CURROOM:The Lobby><vexhost> Bob rolled a 2 and a 5 for a total of 7. <END>"
ClientMessage diceNotice(std::string_view room, std::string_view nickname, int die1, int die2);

// "<CURROOM:The Lobby><vexhost> wav being played: tada.wav  <END>"
ClientMessage soundNotice(std::string_view room, std::string_view sound);

// "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
ClientMessage whisper(std::string_view toNickname, std::string_view fromNickname,
                      std::string_view text);

} // namespace tessel::protocol
