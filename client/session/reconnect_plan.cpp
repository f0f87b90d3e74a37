/*
 * Tracks one run of reconnect attempts with a retrying flag and an attempt count, turning each
 * loss or failed attempt into the wait before the next try.
 */
#include "client/session/reconnect_plan.h"

#include <array>

namespace tessel::client {

namespace {
constexpr std::array<int, 5> kDelays = {2, 4, 8, 16, 30};
} // namespace

std::optional<ReconnectPlan::Seconds> ReconnectPlan::sessionEnded(SessionEnd why, bool enabled) {
    if (why == SessionEnd::Kicked || why == SessionEnd::RefusedForGood || !enabled) {
        stop();
        return std::nullopt;
    }
    if (retrying_) {
        // The last attempt reached the server but did not hold: it counts as failed.
        return delayBefore(++attempts_);
    }
    // A fresh loss starts at attempt 0, a 2-second wait.
    retrying_ = true;
    attempts_ = 0;
    return delayBefore(attempts_);
}

std::optional<ReconnectPlan::Seconds> ReconnectPlan::attemptFailed() {
    if (!retrying_) {
        return std::nullopt;
    }
    return delayBefore(++attempts_);
}

void ReconnectPlan::held() {
    stop();
}

void ReconnectPlan::stop() {
    retrying_ = false;
    attempts_ = 0;
}

ReconnectPlan::Seconds ReconnectPlan::delayBefore(int attempt) const {
    // Attempts 0 to 4 take 2, 4, 8, 16 and 30 seconds; every later attempt stays at the last
    // entry, 30.
    const auto index = static_cast<std::size_t>(attempt);
    return Seconds(index < kDelays.size() ? kDelays[index] : kDelays.back());
}

} // namespace tessel::client
