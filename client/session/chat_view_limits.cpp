/*
 * Decides what the chat view keeps before a line is appended, applying the text and line limits
 * only when asked.
 */
#include "client/session/chat_view_limits.h"

#include "protocol/messages.h"

namespace tessel::client {

std::string chatViewTextToKeep(const std::string& current, std::size_t currentLength,
                               int displayedLines, bool withLimits) {
    if (!withLimits) {
        return current;
    }
    // Length is checked before the line count, so a view of 600 characters and 20 lines gets the
    // host notice.
    if (currentLength > kMaxChatViewText) {
        return protocol::hostLine("chat buffer cleared by host.");
    }
    if (displayedLines > kMaxChatViewLines) {
        return " ";
    }
    return current;
}

} // namespace tessel::client
