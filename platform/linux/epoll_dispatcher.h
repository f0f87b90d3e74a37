#pragma once

#include <QAbstractEventDispatcher>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

struct epoll_event;

namespace tessel::platform {

// An event loop for a thread that watches many sockets: the system keeps the
// set of watched descriptors (epoll), so a wake-up costs the same however many
// connections are open, where poll() hands the whole set over on every one.
// Timers are kept to the microsecond, whatever their type: the wait for the
// first one ends at its moment, not in the millisecond after it.
class EpollDispatcher final : public QAbstractEventDispatcher {
    Q_OBJECT

public:
    explicit EpollDispatcher(QObject* parent = nullptr);
    ~EpollDispatcher() override;

    // False when the system could not give the descriptors it needs; such a
    // dispatcher must not be installed.
    bool isValid() const { return epoll_ >= 0 && wakeFd_ >= 0; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                       QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        QSocketNotifier* exception = nullptr;
        std::uint32_t registered = 0; // the events the system watches for it
        bool inSet = false;
        bool changed = false;  // its notifiers changed since the set was last brought up to date
        bool wasEmpty = false; // it had none meanwhile: its descriptor may be a new one
        bool empty() const { return read == nullptr && write == nullptr && exception == nullptr; }
    };
    struct Timer {
        int id = 0;
        qint64 interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        Clock::time_point due;
        bool running = false; // its event is being delivered
    };

    // Notes that fd's notifiers changed; the system hears of it before the next wait.
    void changed(int fd, Watch& watch);
    // Brings the system's set of watched descriptors up to date. A notifier
    // switched on and off again in one pass (a socket writing what it can at
    // once) then costs no call to the system.
    void syncWatches();
    void sync(int fd, Watch& watch);
    // How long until the first timer is due: 0 when one is, nothing when none waits.
    std::optional<std::chrono::nanoseconds> timeToFirstTimer(Clock::time_point now) const;
    // Waits up to timeout (nothing: until something happens) for the descriptors.
    bool waitForEvents(std::optional<std::chrono::nanoseconds> timeout, bool excludeSockets);
    int epollWait(epoll_event* events, int size, std::optional<std::chrono::nanoseconds> timeout);
    bool activateSockets();
    bool activateTimers();
    void takeWakeUp();
    std::vector<Timer>::iterator findTimer(int timerId);

    int epoll_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> wakeUpPending_ = false;
    std::atomic<bool> interrupted_ = false;
    bool nanosecondWaits_ = true; // false on a kernel without epoll_pwait2
    std::unordered_map<int, Watch> watches_;
    std::vector<int> changed_; // descriptors whose notifiers changed
    // Notifiers whose descriptor is ready, in the order they are to hear of it.
    std::vector<QSocketNotifier*> pending_;
    std::vector<Timer> timers_;
    // Descriptors epoll cannot watch (files, /dev/null): ready on every pass.
    std::vector<int> alwaysReady_;
};

} // namespace tessel::platform
