#pragma once

#include <string>

// What the server tells its operator of: lines for the log and sounds.
namespace tessel::server {

// How much an event matters, ranked as syslog ranks it: the journal files each
// line under its number, so an operator can ask for just the refusals.
enum class EventLevel { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One line for the operator's log.
struct LogEvent {
    EventLevel level = EventLevel::Info;
    std::string text;
};

// What the operator window plays when someone comes or goes.
enum class ServerSound { Connect, Disconnect };

} // namespace tessel::server
