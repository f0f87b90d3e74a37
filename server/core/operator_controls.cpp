#include "server/core/operator_controls.h"

namespace tessel::server {

void OperatorControls::setWhispers(bool on, const std::string& room) {
    if (room.empty()) {
        // Everywhere means everywhere: no room keeps an exception of its own.
        whispersOffEverywhere_ = !on;
        whispersOffIn_.clear();
    } else if (on) {
        whispersOffIn_.erase(room);
    } else {
        whispersOffIn_.insert(room);
    }
}

std::set<std::string> OperatorControls::takeEndedChokes(std::int64_t now) {
    std::set<std::string> ended;
    for (auto it = chokedUntil_.begin(); it != chokedUntil_.end();) {
        if (it->second <= now) {
            ended.insert(it->first);
            it = chokedUntil_.erase(it);
        } else {
            ++it;
        }
    }
    return ended;
}

} // namespace tessel::server
