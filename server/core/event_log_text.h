#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tessel::server {

// An event line as the operator's log and terminal show it: UTF-8 (text from
// Windows-1252 peers read as such), with every control and invisible character
// written as an escape (\n, \x1b, \u202e), so a peer can neither forge a log line
// nor send the operator's terminal a command.
std::string eventLogText(std::string_view line);

// "HH:MM:SS " in local time, for the lines a server without a window prints.
// Worked out once a second: a busy server prints a line for every chat line.
class LineClock {
public:
    const std::string& now();

private:
    std::time_t shownFor_ = -1;
    std::string text_;
};

} // namespace tessel::server
