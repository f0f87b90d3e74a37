#include "server/core/relay_pacer.h"

#include <algorithm>

namespace tessel::server {

bool RelayPacer::push(std::string message, Milliseconds receivedAt) {
    if (waiting_.size() >= kMaxWaiting) {
        return false;
    }
    waiting_.push_back({std::move(message), receivedAt});
    return true;
}

std::optional<RelayPacer::Milliseconds> RelayPacer::nextDueAt() const {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    Milliseconds due = waiting_.front().receivedAt + kPause;
    if (lastSentAt_) {
        due = std::max(due, *lastSentAt_ + kPause);
    }
    return due;
}

std::optional<std::string> RelayPacer::takeDue(Milliseconds now) {
    const auto due = nextDueAt();
    if (!due || *due > now) {
        return std::nullopt;
    }
    std::string message = std::move(waiting_.front().message);
    waiting_.pop_front();
    lastSentAt_ = now;
    return message;
}

void RelayPacer::clear() {
    waiting_.clear();
    lastSentAt_.reset();
}

} // namespace tessel::server
