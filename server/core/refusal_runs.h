#pragma once

#include "server/core/operator_events.h"
#include "server/core/route_result.h"
#include "server/core/server_state.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace tessel::server {

// How refusals reach the log: the first of a run is logged at once, the rest
// are counted and logged as one line once the run has been quiet for a while.
// A flood of refused messages or connections would otherwise fill the log,
// and the journal's rate limit would hide everything else.
class RefusalRuns {
public:
    using Time = std::chrono::milliseconds;
    static constexpr Time kQuiet{1000};

    // A refused message: the lines to log, and whether its sender is told why
    // (once a run, so a line never just fails to show).
    struct Logged {
        std::vector<LogEvent> events;
        bool tell = false;
    };
    Logged messageRefused(const Refusal& refusal, Time now);

    // A refused connection, logged as line or counted.
    std::vector<LogEvent> connectionRefused(std::string line, Time now);

    // Ends the runs quiet for kQuiet: their counts, to log.
    std::vector<LogEvent> endQuietRuns(Time now);
    // Ends slot's run (its connection is gone) or the connections' run (the
    // server stops): its count, to log.
    std::vector<LogEvent> endSlotRun(int slot);
    std::vector<LogEvent> endConnectionRun();

private:
    struct Run {
        Time lastAt{};
        int unlogged = 0;
        bool running = false;
    };
    static std::vector<LogEvent> end(Run& run, const std::string& what, const std::string& from);

    std::array<Run, kSlotCount> slots_{};
    Run connections_;
};

} // namespace tessel::server
