#include "server/core/request_pacer.h"

#include <algorithm>

namespace tessel::server {

RequestPacer::Verdict RequestPacer::admit(int slot, Time now) {
    auto [entry, isNew] = connections_.try_emplace(slot);
    Connection& connection = entry->second;
    if (isNew) {
        connection.refilledAt = now;
    }
    const double elapsed = std::chrono::duration<double>(now - connection.refilledAt).count();
    connection.tokens = std::min(kBurst, connection.tokens + std::max(0.0, elapsed) * kPerSecond);
    connection.refilledAt = std::max(now, connection.refilledAt);
    // A run of drops ends only once the connection has been quiet long enough to
    // have its whole burst back, not when one request slips through.
    if (connection.tokens >= kBurst) {
        connection.dropping = false;
    }
    if (connection.tokens >= 1.0) {
        connection.tokens -= 1.0;
        return Verdict::Answer;
    }
    if (!connection.dropping) {
        connection.dropping = true;
        connection.droppingSince = now;
        return Verdict::DropAndTell;
    }
    return now - connection.droppingSince >= kGiveUpAfter ? Verdict::Close : Verdict::Drop;
}

} // namespace tessel::server
