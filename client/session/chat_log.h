#pragma once

#include <QDateTime>
#include <string>

namespace tessel::client {

// One line of the chat log: the local date and time it was written, then the
// text with every control and invisible character made visible, so one message
// is one line of the log whatever it holds.
std::string chatLogLine(const std::string& text, const QDateTime& at);

// Appends text and a newline to the chat log (platform::chatLogPath()), opening
// the file for each write. When the file cannot be opened the write is skipped.
void appendToChatLog(const std::string& text);

} // namespace tessel::client
