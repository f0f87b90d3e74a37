#pragma once

#include "server/core/route_result.h"

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessel::server {

// Holds chat lines for their relay pause, each connection on its own: a line
// leaves no sooner than the pause after it arrived and no sooner than the pause
// after the previous line of the same connection, and a connection's lines keep
// their order. Lines of different connections never wait for each other. Times
// come from the caller's clock, so nothing here waits.
class RelayPacer {
public:
    // A moment, as the time since the server started.
    using Time = std::chrono::nanoseconds;

    static constexpr Time kPause = std::chrono::milliseconds(500);

    // A connection may have this many lines waiting; beyond that its new lines
    // are dropped, so a flood costs nobody else anything.
    static constexpr std::size_t kMaxWaitingPerConnection = 10;

    enum class Pushed {
        Waiting,
        Dropped,          // the connection's queue was full
        DroppedFirstTime, // the same, and the first drop since its queue last emptied
    };

    Pushed push(PendingRelay relay, Time receivedAt);
    std::size_t waiting() const;
    std::size_t waitingFrom(int slot) const;

    // When the next line may leave, or nothing when none waits.
    std::optional<Time> nextDueAt() const;

    // The line whose time came first, when it has come at now, taken out of its queue.
    std::optional<PendingRelay> takeDue(Time now);

    // A burst of dropped lines: it ends when the connection's queue empties or the
    // connection's lines are forgotten.
    struct Burst {
        int slot = 0;
        std::size_t dropped = 0;
    };

    // The bursts that have ended since the last call, each once.
    std::vector<Burst> takeEndedBursts();

    // Drops every line slot has waiting (its user was thrown out).
    void forget(int slot);

    void clear() {
        connections_.clear();
        dueOrder_.clear();
        endedBursts_.clear();
    }
    bool empty() const { return dueOrder_.empty(); }

private:
    struct Waiting {
        PendingRelay relay;
        Time receivedAt;
    };
    struct Connection {
        std::deque<Waiting> lines;
        std::optional<Time> lastSentAt;
        std::size_t dropped = 0; // lines dropped since the queue last emptied
    };
    static Time dueAt(const Connection& connection);

    void endBurst(int slot, Connection& connection);

    std::map<int, Connection> connections_;
    // When each connection with lines waiting may send its next one, soonest
    // first (and the lower slot first at the same moment).
    std::set<std::pair<Time, int>> dueOrder_;
    std::vector<Burst> endedBursts_;
};

} // namespace tessel::server
