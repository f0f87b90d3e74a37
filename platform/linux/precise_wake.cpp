#include "platform/deadline_timer.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tessel::platform {

namespace {

// A timerfd with an absolute deadline on the monotonic clock (which the
// standard library's steady clock reads): its descriptor turns readable at
// the moment, and the event loop wakes for it as for any socket.
class TimerDescriptor final : public PreciseWake {
public:
    explicit TimerDescriptor(std::function<void()> woken)
        : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [this, woken = std::move(woken)] {
                             std::uint64_t expirations = 0;
                             if (::read(fd_, &expirations, sizeof expirations) > 0) {
                                 woken();
                             }
                         });
    }
    ~TimerDescriptor() override {
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TimerDescriptor(const TimerDescriptor&) = delete;
    TimerDescriptor& operator=(const TimerDescriptor&) = delete;

    bool arm(DeadlineTimer::Clock::time_point at) override {
        if (fd_ < 0) {
            return false;
        }
        using namespace std::chrono;
        // A zero value disarms: a moment at or before the clock's start is one
        // nanosecond after it, long past.
        const auto since =
            std::max(nanoseconds(1), duration_cast<nanoseconds>(at.time_since_epoch()));
        itimerspec spec{};
        spec.it_value.tv_sec = static_cast<time_t>(duration_cast<seconds>(since).count());
        spec.it_value.tv_nsec = static_cast<long>((since % seconds(1)).count());
        return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    }

    void disarm() override {
        if (fd_ >= 0) {
            itimerspec off{};
            ::timerfd_settime(fd_, 0, &off, nullptr);
        }
    }

private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<PreciseWake> makePreciseWake(std::function<void()> woken) {
    return std::make_unique<TimerDescriptor>(std::move(woken));
}

} // namespace tessel::platform
