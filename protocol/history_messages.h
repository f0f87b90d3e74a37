#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The room history extension: a room's recent lines for a client that joins
// late. The server offers it only on connections only our own programs make
// (TLS and the browser door); a client asks only once it was offered, so a peer
// that never heard of it never sees any of it. Each message is shaped as a room
// message, a room tag first and the end marker last, so the stream splits around
// it as it splits around any room line; the offer and the request name no room
// (no room has an empty name), so a peer that gets one anyway shows nothing.
namespace tessel::protocol::history {

// Most lines one answer holds, and most bytes of them, whatever the server keeps.
inline constexpr std::size_t kMaxAnswerLines = 500;
inline constexpr std::size_t kMaxAnswerBytes = 32 * 1024;

// "<CURROOM:><HISTORY> offered<END>": the server keeps room history and answers requests.
std::string composeOffer();
bool isOffer(std::string_view message);

// "<CURROOM:><HISTORY?><END>": the client asks for the recent lines of the room it is in.
std::string composeRequest();
bool isRequest(std::string_view message);

// One line of an answer: a room line or notice as it was relayed, and when
// (seconds since 1970, UTC). "<CURROOM:Games><HISTORY:1765721100><Bob> hi  <END>".
struct Line {
    std::int64_t saidAt = 0;
    std::string relayed; // "<CURROOM:Games><Bob> hi  <END>"
    bool operator==(const Line&) const = default;
};

// Nothing when relayed is not a room message.
std::optional<std::string> composeLine(const Line& line);
std::optional<Line> parseLine(std::string_view message);

} // namespace tessel::protocol::history
