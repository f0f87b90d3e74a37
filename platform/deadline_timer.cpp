/*
 * Calls onDue once at or after a set moment. startAt uses the precise wake from makePreciseWake
 * when there is one and it arms, and otherwise a single-shot QTimer; both lead to woken, which
 * starts again if it came early. stop clears due_, so a wake-up that arrives afterwards does
 * nothing.
 */
#include "platform/deadline_timer.h"

#include <QTimer>

namespace tessel::platform {

DeadlineTimer::DeadlineTimer(std::function<void()> onDue)
    : onDue_(std::move(onDue)), precise_(makePreciseWake([this] { woken(); })) {}

DeadlineTimer::~DeadlineTimer() = default;

void DeadlineTimer::startAt(Clock::time_point at) {
    due_ = at;
    if (precise_ && precise_->arm(at)) {
        // A coarse timer left from an earlier fallback is stopped so it does not wake the timer
        // again.
        if (coarse_) {
            coarse_->stop();
        }
        return;
    }
    armCoarse(at);
}

void DeadlineTimer::stop() {
    if (!due_) {
        return;
    }
    due_.reset();
    if (precise_) {
        precise_->disarm();
    }
    if (coarse_) {
        coarse_->stop();
    }
}

void DeadlineTimer::armCoarse(Clock::time_point at) {
    if (!coarse_) {
        coarse_ = std::make_unique<QTimer>();
        coarse_->setSingleShot(true);
        coarse_->setTimerType(Qt::PreciseTimer);
        QObject::connect(coarse_.get(), &QTimer::timeout, [this] { woken(); });
    }
    // Rounded up: a millisecond timer may not fire before the moment.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    // A moment already past waits 0 ms; one 2.3 ms ahead waits 3 ms.
    coarse_->start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void DeadlineTimer::woken() {
    if (!due_) {
        return;
    }
    // A wake-up ahead of the moment (a clock's rounding) waits out the rest.
    if (Clock::now() < *due_) {
        startAt(*due_);
        return;
    }
    // due_ is cleared before onDue_ runs, so onDue_ can call startAt to set the next moment.
    due_.reset();
    onDue_();
}

} // namespace tessel::platform
