#pragma once

#include <string>

namespace tessel::client {

// Appends text and a newline to the chat log (platform::chatLogPath()), opening
// the file for each write. When the file cannot be opened the write is skipped.
void appendToChatLog(const std::string& text);

} // namespace tessel::client
