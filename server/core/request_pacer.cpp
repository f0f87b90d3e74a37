/*
 * Keeps a token bucket per slot. refilled tops a connection's tokens up for the time since its
 * last refill, and take, nextTurnAt and overflowed all work on that result. A connection starts
 * with a full burst the first time it is seen. Its overflow run state is kept beside its tokens.
 */
#include "server/core/request_pacer.h"

#include <algorithm>
#include <cmath>

namespace tessel::server {

RequestPacer::Connection& RequestPacer::refilled(int slot, Time now) {
    auto [entry, isNew] = connections_.try_emplace(slot);
    Connection& connection = entry->second;
    if (isNew) {
        connection.refilledAt = now;
    }
    const double elapsed = std::chrono::duration<double>(now - connection.refilledAt).count();
    // Tokens 0 and 1.5 s elapsed give 3. A clock reading earlier than refilledAt adds nothing and
    // does not move it back.
    connection.tokens = std::min(kBurst, connection.tokens + std::max(0.0, elapsed) * kPerSecond);
    connection.refilledAt = std::max(now, connection.refilledAt);
    // A run of overflows ends only once the connection has been quiet long enough
    // to have its whole burst back, not when one request slips through.
    if (connection.tokens >= kBurst) {
        connection.dropping = false;
    }
    return connection;
}

bool RequestPacer::take(int slot, Time now) {
    Connection& connection = refilled(slot, now);
    if (connection.tokens < 1.0) {
        return false;
    }
    connection.tokens -= 1.0;
    return true;
}

RequestPacer::Time RequestPacer::nextTurnAt(int slot) const {
    const auto found = connections_.find(slot);
    if (found == connections_.end() || found->second.tokens >= 1.0) {
        return found == connections_.end() ? Time{} : found->second.refilledAt;
    }
    const Connection& connection = found->second;
    // With 0.4 tokens, the missing 0.6 takes 0.3 s, so the turn comes 300 ms after refilledAt,
    // rounded up to whole milliseconds.
    const double seconds = (1.0 - connection.tokens) / kPerSecond;
    return connection.refilledAt + Time(static_cast<Time::rep>(std::ceil(seconds * 1000.0)));
}

RequestPacer::Overflow RequestPacer::overflowed(int slot, Time now) {
    Connection& connection = refilled(slot, now);
    if (!connection.dropping) {
        connection.dropping = true;
        connection.droppingSince = now;
        return Overflow::DropAndTell;
    }
    // A run begun at 2000 ms closes the connection at any overflow from 12000 ms on.
    return now - connection.droppingSince >= kGiveUpAfter ? Overflow::Close : Overflow::Drop;
}

} // namespace tessel::server
