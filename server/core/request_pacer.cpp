#include "server/core/request_pacer.h"

#include <algorithm>

namespace tessel::server {

RequestPacer::Verdict RequestPacer::admit(int slot, Clock now) {
    auto [entry, isNew] = connections_.try_emplace(slot);
    Connection& connection = entry->second;
    if (isNew) {
        connection.refilledAt = now;
    }
    const double elapsed = std::chrono::duration<double>(now - connection.refilledAt).count();
    connection.tokens = std::min(kBurst, connection.tokens + std::max(0.0, elapsed) * kPerSecond);
    connection.refilledAt = std::max(now, connection.refilledAt);
    if (connection.tokens >= 1.0) {
        connection.tokens -= 1.0;
        connection.dropping = false;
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
