#pragma once

#include <chrono>
#include <map>

namespace tessel::server {

// Paces the requests each connection makes (room changes, room lists, online
// queries), each connection on its own: a burst of kBurst, then kPerSecond a
// second. Beyond that a request is dropped; the connection is told once per run
// of drops, and one that keeps it up for kGiveUpAfter is closed. Times come from
// the caller's clock, so nothing here waits. A run of drops ends once the
// connection has been quiet long enough to have its whole burst back.
class RequestPacer {
public:
    // A moment, as the time since the server started.
    using Time = std::chrono::milliseconds;

    static constexpr double kPerSecond = 2.0;
    static constexpr double kBurst = 5.0;
    static constexpr Time kGiveUpAfter = std::chrono::seconds(10);

    enum class Verdict {
        Answer,
        Drop,
        DropAndTell, // the first drop of a run
        Close,       // drops have gone on too long
    };

    Verdict admit(int slot, Time now);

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

    std::map<int, Connection> connections_;
};

} // namespace tessel::server
