/*
 * Paces relayed chat lines per connection. Each connection keeps a queue of waiting lines.
 * dueOrder_ holds one entry per non-empty queue, for its front line, so takeDue finds the soonest
 * line of any connection at the set's first element. An entry goes in when a queue gets its first
 * line and after each send that leaves lines behind. It is removed on send or forget.
 */
#include "server/core/relay_pacer.h"

#include <algorithm>
#include <utility>

namespace tessel::server {

RelayPacer::Pushed RelayPacer::push(PendingRelay relay, Time receivedAt) {
    Connection& connection = connections_[relay.fromSlot];
    if (connection.lines.size() >= kMaxWaitingPerConnection) {
        // The dropped line never enters the queue; only the first drop since the queue last
        // emptied returns DroppedFirstTime.
        return ++connection.dropped == 1 ? Pushed::DroppedFirstTime : Pushed::Dropped;
    }
    const int slot = relay.fromSlot;
    connection.lines.push_back({std::move(relay), receivedAt});
    // Later lines get their entry from takeDue once the lines ahead of them leave.
    if (connection.lines.size() == 1) {
        dueOrder_.emplace(dueAt(connection), slot);
    }
    return Pushed::Waiting;
}

std::size_t RelayPacer::waiting() const {
    std::size_t count = 0;
    for (const auto& [slot, connection] : connections_) {
        count += connection.lines.size();
    }
    return count;
}

std::size_t RelayPacer::waitingFrom(int slot) const {
    const auto found = connections_.find(slot);
    return found == connections_.end() ? 0 : found->second.lines.size();
}

RelayPacer::Time RelayPacer::dueAt(const Connection& connection) {
    // A line received at 100 ms, after a line sent at 400 ms, is due at max(600, 900) = 900 ms.
    Time due = connection.lines.front().receivedAt + kPause;
    if (connection.lastSentAt) {
        due = std::max(due, *connection.lastSentAt + kPause);
    }
    return due;
}

std::optional<RelayPacer::Time> RelayPacer::nextDueAt() const {
    if (dueOrder_.empty()) {
        return std::nullopt;
    }
    return dueOrder_.begin()->first;
}

std::optional<PendingRelay> RelayPacer::takeDue(Time now) {
    if (dueOrder_.empty() || dueOrder_.begin()->first > now) {
        return std::nullopt;
    }
    const int slot = dueOrder_.begin()->second;
    dueOrder_.erase(dueOrder_.begin());
    Connection& connection = connections_.at(slot);
    PendingRelay relay = std::move(connection.lines.front().relay);
    connection.lines.pop_front();
    // The send time is recorded before rescheduling, so the next line waits a full kPause after
    // this one.
    connection.lastSentAt = now;
    if (connection.lines.empty()) {
        endBurst(slot, connection);
    } else {
        dueOrder_.emplace(dueAt(connection), slot);
    }
    return relay;
}

void RelayPacer::endBurst(int slot, Connection& connection) {
    if (connection.dropped > 0) {
        endedBursts_.push_back({slot, connection.dropped});
        connection.dropped = 0;
    }
}

std::vector<RelayPacer::Burst> RelayPacer::takeEndedBursts() {
    return std::exchange(endedBursts_, {});
}

void RelayPacer::forget(int slot) {
    const auto found = connections_.find(slot);
    if (found == connections_.end()) {
        return;
    }
    if (!found->second.lines.empty()) {
        // dueAt yields the same key as when the entry went in, since neither the front line nor
        // lastSentAt has changed since then.
        dueOrder_.erase({dueAt(found->second), slot});
    }
    endBurst(slot, found->second);
    connections_.erase(found);
}

} // namespace tessel::server
