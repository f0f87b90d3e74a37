/*
 * Decides which refusals reach the log. Each slot, and the connections as a whole, has a Run that
 * logs its first refusal at once and counts the rest. endQuietRuns, driven by the caller's clock,
 * turns each run quiet for kQuiet into one summary line; endSlotRun and endConnectionRun do the
 * same at once.
 */
#include "server/core/refusal_runs.h"

namespace tessel::server {

RefusalRuns::Logged RefusalRuns::messageRefused(const Refusal& refusal, Time now) {
    Logged logged;
    // Slots outside 1..kSlotCount have no run: nothing is logged and the sender is not told.
    if (refusal.slot < 1 || refusal.slot > kSlotCount) {
        return logged;
    }
    Run& run = slots_[static_cast<std::size_t>(refusal.slot - 1)];
    run.lastAt = now;
    if (run.running) {
        ++run.unlogged;
        return logged;
    }
    run.running = true;
    logged.events.push_back(
        {EventLevel::Warning,
         "refused a message from slot " + std::to_string(refusal.slot) + ": " + refusal.reason});
    // Only the first refusal of a run can tell its sender, and only when told has words in it.
    logged.tell = !refusal.told.empty();
    return logged;
}

std::vector<LogEvent> RefusalRuns::connectionRefused(std::string line, Time now) {
    if (connections_.running) {
        connections_.lastAt = now;
        ++connections_.unlogged;
        return {};
    }
    connections_ = {now, 0, true};
    return {{EventLevel::Warning, std::move(line)}};
}

std::vector<LogEvent> RefusalRuns::end(Run& run, const std::string& what, const std::string& from) {
    std::vector<LogEvent> events;
    // With unlogged 3 this gives "refused 3 more messages from slot 2"; a run whose only refusal
    // was its first ends without a line.
    if (run.running && run.unlogged > 0) {
        events.push_back({EventLevel::Warning, "refused " + std::to_string(run.unlogged) +
                                                   " more " + what +
                                                   (run.unlogged == 1 ? "" : "s") + from});
    }
    run = {};
    return events;
}

std::vector<LogEvent> RefusalRuns::endQuietRuns(Time now) {
    std::vector<LogEvent> events;
    // Quiet means at least kQuiet since the last refusal: a run whose last refusal came at 5000 ms
    // ends at a call with now 6000 ms or later.
    if (connections_.running && now - connections_.lastAt >= kQuiet) {
        events = endConnectionRun();
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const Run& run = slots_[static_cast<std::size_t>(slot - 1)];
        if (run.running && now - run.lastAt >= kQuiet) {
            for (auto& event : endSlotRun(slot)) {
                events.push_back(std::move(event));
            }
        }
    }
    return events;
}

std::vector<LogEvent> RefusalRuns::endSlotRun(int slot) {
    return end(slots_[static_cast<std::size_t>(slot - 1)], "message",
               " from slot " + std::to_string(slot));
}

std::vector<LogEvent> RefusalRuns::endConnectionRun() {
    return end(connections_, "connection", "");
}

} // namespace tessel::server
