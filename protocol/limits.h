#pragma once

#include <cstddef>
#include <cstdint>

namespace tessel::protocol {

// The TCP port both programs use.
inline constexpr std::uint16_t kChatPort = 6387;

// One receive reads at most this many bytes and treats them as one message.
inline constexpr std::size_t kReceiveSize = 512;

// Longest message an older peer can read, in bytes: it takes one read of 512
// bytes as one message. Requests, answers and notices are never longer, and a
// plain connection is never sent a longer one.
inline constexpr std::size_t kMaxWireMessage = 511;

// Longest line a user may type, in characters.
inline constexpr std::size_t kMaxTypedCharacters = 1023;

// Longest message either program joins from several reads, in bytes: a typed
// line of kMaxTypedCharacters in any script with its tags fits.
inline constexpr std::size_t kMaxJoinedMessage = 4096;

// Longest message the server composes itself (lists, answers, notices), in bytes:
// every receiver reads up to 512 bytes at once.
inline constexpr std::size_t kMaxServerMessage = 511;

// Member and room counts travel in a two-character field.
inline constexpr int kMaxListCount = 99;

// Longest host message the operator may send, in bytes.
inline constexpr std::size_t kMaxHostMessageText = 70;

} // namespace tessel::protocol
