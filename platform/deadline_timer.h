#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tessel::platform {

class PreciseWake;

// A one-shot timer for a moment on the monotonic clock, on the calling thread's
// event loop. Where the system can (Linux), it wakes at that moment to the
// microsecond; elsewhere in the millisecond after it. Either way it never
// fires before the moment.
class DeadlineTimer {
public:
    using Clock = std::chrono::steady_clock;

    explicit DeadlineTimer(std::function<void()> onDue);
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Calls onDue once at `at` (on the next pass of the loop when it has passed),
    // in place of any moment set before.
    void startAt(Clock::time_point at);
    void stop();
    bool isActive() const { return due_.has_value(); }
    std::optional<Clock::time_point> dueAt() const { return due_; }

private:
    void woken();
    void armCoarse(Clock::time_point at);

    std::function<void()> onDue_;
    std::optional<Clock::time_point> due_;
    std::unique_ptr<PreciseWake> precise_;
    std::unique_ptr<QTimer> coarse_; // where there is no precise wake, or it failed
};

// What wakes a DeadlineTimer at its moment to the microsecond: made by the
// system's part of this layer, or null where the system has none.
class PreciseWake {
public:
    virtual ~PreciseWake() = default;
    // False when the system would not set the wake-up.
    virtual bool arm(DeadlineTimer::Clock::time_point at) = 0;
    virtual void disarm() = 0;
};
std::unique_ptr<PreciseWake> makePreciseWake(std::function<void()> woken);

} // namespace tessel::platform
