#pragma once

#include "protocol/messages.h"

#include <optional>
#include <string>
#include <string_view>

// What the server passes on from one user to the others. The client applies the
// same rules before it sends, so it never sends what would be refused.
namespace tessel::protocol {

// The first tag a client or the server acts on that text holds (letter case
// ignored), or nothing.
std::optional<std::string_view> protocolTagIn(std::string_view text);

// The first notice phrase only the server or its operator gives (a kick, a
// goodbye, a choke) that text holds, or nothing: said by the host, a client acts on it.
std::optional<std::string_view> noticePhraseIn(std::string_view text);

// The first of the tags a client keeps out of what its user types that text holds
// (stricter than the server: "TO:" and "FROM:" without their brackets too), or
// nothing.
std::optional<std::string_view> typedTagIn(std::string_view text);

// Why a line was not passed on: reason for the operator's log, and what its
// sender is told ("it holds a line break"; see notSent).
struct RelayRefusal {
    std::string reason;
    std::string told;
};

// Why a user called nickname, in room, may not have message passed on, or nothing
// when it may: it must be a chat line, action, sound or whisper, spoken by that
// user (a whisper to a name that is a name), for that room; its text must be one
// honest line (no control or invisible character) holding no protocol tag, and
// no notice only the server gives (kicks, goodbyes, chokes).
std::optional<RelayRefusal> relayRefusal(const ClientMessage& message, std::string_view nickname,
                                         std::string_view room);

} // namespace tessel::protocol
