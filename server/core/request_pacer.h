#pragma once

#include <chrono>
#include <map>

namespace tessel::server {

// Paces the requests each connection makes (room changes, room lists, online
// queries), each connection on its own: a burst of kBurst, then kPerSecond a
// second. A request beyond that waits for its turn (the router holds it); one
// that finds too many waiting already overflows: the connection is told once
// per run of overflows, and one that keeps it up for kGiveUpAfter is closed.
// Times come from the caller's clock, so nothing here waits. A run ends once the
// connection has been quiet long enough to have its whole burst back.
class RequestPacer {
public:
    // A moment, as the time since the server started.
    using Time = std::chrono::milliseconds;

    static constexpr double kPerSecond = 2.0;
    static constexpr double kBurst = 5.0;
    static constexpr Time kGiveUpAfter = std::chrono::seconds(10);

    // Takes a turn for slot when it has one at now; false when it must wait.
    bool take(int slot, Time now);

    // When slot has a turn again.
    Time nextTurnAt(int slot) const;

    enum class Overflow {
        Drop,
        DropAndTell, // the first of a run
        Close,       // overflows have gone on too long
    };

    // slot asked while too many of its requests were waiting already.
    Overflow overflowed(int slot, Time now);

    // The connection of slot has gone; a new one there starts afresh.
    void forget(int slot) { connections_.erase(slot); }

    void clear() { connections_.clear(); }

private:
    struct Connection {
        double tokens = kBurst;
        Time refilledAt{};
        bool dropping = false;
        Time droppingSince{};
    };

    Connection& refilled(int slot, Time now);

    std::map<int, Connection> connections_;
};

} // namespace tessel::server
