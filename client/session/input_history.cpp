/*
 * Keeps the last 100 sent lines, skipping a repeat of the newest, with a cursor for walking them
 * that saves the half-typed line when a walk starts.
 */
#include "client/session/input_history.h"

#include <utility>

namespace tessel::client {

void InputHistory::remember(const QString& line) {
    // Sending a line ends any walk.
    shown_.reset();
    typed_.clear();
    if (line.isEmpty() || (!lines_.isEmpty() && lines_.constLast() == line)) {
        return;
    }
    lines_.append(line);
    if (lines_.size() > kLines) {
        lines_.removeFirst();
    }
}

std::optional<QString> InputHistory::older(const QString& typed) {
    if (!shown_) {
        if (lines_.isEmpty()) {
            return std::nullopt;
        }
        typed_ = typed;
        // Starting at size makes the first older() give the newest line; at index 0 the walk goes
        // on but gives nothing.
        shown_ = lines_.size();
    }
    if (*shown_ == 0) {
        return std::nullopt;
    }
    --*shown_;
    return lines_.at(*shown_);
}

std::optional<QString> InputHistory::newer() {
    if (!shown_) {
        return std::nullopt;
    }
    if (++*shown_ < lines_.size()) {
        return lines_.at(*shown_);
    }
    return giveUp();
}

std::optional<QString> InputHistory::giveUp() {
    if (!shown_) {
        return std::nullopt;
    }
    shown_.reset();
    return std::exchange(typed_, QString());
}

} // namespace tessel::client
