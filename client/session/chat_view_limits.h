#pragma once

#include <cstddef>
#include <string>

namespace tessel::client {

inline constexpr std::size_t kMaxChatViewText = 500;
inline constexpr int kMaxChatViewLines = 13;
inline constexpr std::size_t kMaxChatViewComposed = 1023;

// What the chat view keeps before a line is appended: its own text, or, when
// limits apply and it has grown past 500 characters or 13 displayed lines, a
// short stand-in, so the view never grows long.
std::string chatViewTextToKeep(const std::string& current, std::size_t currentLength,
                               int displayedLines, bool withLimits);

} // namespace tessel::client
