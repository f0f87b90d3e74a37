#include "platform/linux/epoll_dispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tessel::platform {

namespace {

// A descriptor that has hung up or failed is ready for every kind of notifier,
// as poll() reports it: each of them has to learn of it, or the loop would spin.
constexpr std::uint32_t kTrouble = EPOLLHUP | EPOLLERR;

const char* typeName(QSocketNotifier::Type type) {
    switch (type) {
    case QSocketNotifier::Read:
        return "Read";
    case QSocketNotifier::Write:
        return "Write";
    case QSocketNotifier::Exception:
        return "Exception";
    }
    return "?";
}

} // namespace

EpollDispatcher::EpollDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent), epoll_(::epoll_create1(EPOLL_CLOEXEC)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (epoll_ >= 0 && wakeFd_ >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = wakeFd_;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &event) != 0) {
            ::close(wakeFd_);
            wakeFd_ = -1;
        }
    }
}

EpollDispatcher::~EpollDispatcher() {
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_.store(false, std::memory_order_relaxed);
    emit awake();
    QCoreApplication::sendPostedEvents();
    if (interrupted_.load(std::memory_order_relaxed)) {
        return false;
    }
    // Before the wait is chosen: a descriptor epoll refuses is found out here.
    syncWatches();
    const bool excludeSockets = flags.testFlag(QEventLoop::ExcludeSocketNotifiers);
    const bool excludeTimers = flags.testFlag(QEventLoop::X11ExcludeTimers);
    // Anything posted meanwhile has woken the loop already (wakeUp), so the wait
    // below returns at once for it.
    std::optional<std::chrono::nanoseconds> timeout;
    if (!flags.testFlag(QEventLoop::WaitForMoreEvents) ||
        (!excludeSockets && !alwaysReady_.empty())) {
        timeout = std::chrono::nanoseconds(0);
    } else if (!excludeTimers) {
        timeout = timeToFirstTimer(Clock::now());
    }
    if (timeout != std::chrono::nanoseconds(0)) {
        emit aboutToBlock();
    }
    bool handled = waitForEvents(timeout, excludeSockets);
    if (!excludeSockets) {
        handled = activateSockets() || handled;
    }
    if (!excludeTimers) {
        handled = activateTimers() || handled;
    }
    return handled;
}

namespace {

timespec toTimespec(std::chrono::nanoseconds span) {
    using namespace std::chrono;
    return {static_cast<time_t>(duration_cast<seconds>(span).count()),
            static_cast<long>((span % seconds(1)).count())};
}

} // namespace

int EpollDispatcher::epollWait(epoll_event* events, int size,
                               std::optional<std::chrono::nanoseconds> timeout) {
    if (nanosecondWaits_) {
        const timespec span = timeout ? toTimespec(*timeout) : timespec{};
        const int ready = ::epoll_pwait2(epoll_, events, size, timeout ? &span : nullptr, nullptr);
        if (ready >= 0 || errno != ENOSYS) {
            return ready;
        }
        nanosecondWaits_ = false;
    }
    // Rounded up: a timer never fires before its time.
    const int milliseconds =
        timeout ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                      std::chrono::ceil<std::chrono::milliseconds>(*timeout).count(), INT_MAX))
                : -1;
    return ::epoll_wait(epoll_, events, size, milliseconds);
}

bool EpollDispatcher::waitForEvents(std::optional<std::chrono::nanoseconds> timeout,
                                    bool excludeSockets) {
    const bool blocks = timeout != std::chrono::nanoseconds(0);
    if (excludeSockets) {
        pollfd wake{wakeFd_, POLLIN, 0};
        const timespec span = timeout ? toTimespec(*timeout) : timespec{};
        const int ready = ::ppoll(&wake, 1, timeout ? &span : nullptr, nullptr);
        if (ready > 0) {
            emit awake();
            takeWakeUp();
        }
        return false;
    }
    std::array<epoll_event, 64> events{};
    // Interrupted by a signal, it is as if nothing happened: the caller comes again.
    const int ready = epollWait(events.data(), static_cast<int>(events.size()), timeout);
    if (blocks) {
        emit awake();
    }
    for (const int fd : alwaysReady_) {
        const Watch& watch = watches_.at(fd);
        for (QSocketNotifier* notifier : {watch.read, watch.write}) {
            if (notifier != nullptr) {
                pending_.push_back(notifier);
            }
        }
    }
    bool woken = false;
    for (int i = 0; i < ready; ++i) {
        const int fd = events[static_cast<std::size_t>(i)].data.fd;
        const std::uint32_t what = events[static_cast<std::size_t>(i)].events;
        if (fd == wakeFd_) {
            takeWakeUp();
            woken = true;
            continue;
        }
        const auto found = watches_.find(fd);
        if (found == watches_.end()) {
            continue;
        }
        const Watch& watch = found->second;
        if (watch.read != nullptr && (what & (EPOLLIN | kTrouble)) != 0) {
            pending_.push_back(watch.read);
        }
        if (watch.write != nullptr && (what & (EPOLLOUT | kTrouble)) != 0) {
            pending_.push_back(watch.write);
        }
        if (watch.exception != nullptr && (what & (EPOLLPRI | kTrouble)) != 0) {
            pending_.push_back(watch.exception);
        }
    }
    return woken;
}

bool EpollDispatcher::activateSockets() {
    bool activated = false;
    // A handler may register, unregister or delete notifiers (unregistering takes
    // one out of pending_), so each is taken out before it is told.
    while (!pending_.empty()) {
        QSocketNotifier* notifier = pending_.front();
        pending_.erase(pending_.begin());
        QEvent event(QEvent::SockAct);
        QCoreApplication::sendEvent(notifier, &event);
        activated = true;
    }
    return activated;
}

void EpollDispatcher::takeWakeUp() {
    eventfd_t count = 0;
    ::eventfd_read(wakeFd_, &count);
    // Cleared after the read: a wakeUp() between the two finds the flag still set
    // and writes nothing, and what it announced is taken by the next pass.
    wakeUpPending_.store(false, std::memory_order_release);
}

void EpollDispatcher::wakeUp() {
    if (!wakeUpPending_.exchange(true, std::memory_order_acq_rel)) {
        ::eventfd_write(wakeFd_, 1);
    }
}

void EpollDispatcher::interrupt() {
    interrupted_.store(true);
    wakeUp();
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier* notifier) {
    const int fd = static_cast<int>(notifier->socket());
    Watch& watch = watches_[fd];
    QSocketNotifier** slot = nullptr;
    switch (notifier->type()) {
    case QSocketNotifier::Read:
        slot = &watch.read;
        break;
    case QSocketNotifier::Write:
        slot = &watch.write;
        break;
    case QSocketNotifier::Exception:
        slot = &watch.exception;
        break;
    }
    if (*slot != nullptr && *slot != notifier) {
        qWarning("QSocketNotifier: Multiple socket notifiers for same socket %d and type %s", fd,
                 typeName(notifier->type()));
    }
    *slot = notifier;
    changed(fd, watch);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), notifier), pending_.end());
    const int fd = static_cast<int>(notifier->socket());
    const auto found = watches_.find(fd);
    if (found == watches_.end()) {
        return;
    }
    Watch& watch = found->second;
    for (QSocketNotifier** slot : {&watch.read, &watch.write, &watch.exception}) {
        if (*slot == notifier) {
            *slot = nullptr;
        }
    }
    changed(fd, watch);
}

void EpollDispatcher::changed(int fd, Watch& watch) {
    if (watch.empty()) {
        watch.wasEmpty = true;
        if (!watch.inSet) {
            std::erase(alwaysReady_, fd);
            watches_.erase(fd);
            return;
        }
    }
    if (!watch.changed) {
        watch.changed = true;
        changed_.push_back(fd);
    }
}

void EpollDispatcher::syncWatches() {
    for (const int fd : changed_) {
        const auto found = watches_.find(fd);
        if (found != watches_.end() && found->second.changed) {
            sync(fd, found->second);
        }
    }
    changed_.clear();
}

void EpollDispatcher::sync(int fd, Watch& watch) {
    watch.changed = false;
    if (watch.empty()) {
        // The descriptor may be closed already, which took it out of the set.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        std::erase(alwaysReady_, fd);
        watches_.erase(fd);
        return;
    }
    const std::uint32_t wanted = (watch.read != nullptr ? EPOLLIN : 0U) |
                                 (watch.write != nullptr ? EPOLLOUT : 0U) |
                                 (watch.exception != nullptr ? EPOLLPRI : 0U);
    const bool renewed = std::exchange(watch.wasEmpty, false);
    if (watch.inSet && wanted == watch.registered && !renewed) {
        return;
    }
    epoll_event event{};
    event.data.fd = fd;
    event.events = wanted;
    // A descriptor closed and opened again under the same number has left the
    // set without a word: it goes in anew.
    int result = ::epoll_ctl(epoll_, watch.inSet ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
    if (result != 0 && errno == ENOENT && watch.inSet) {
        result = ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    } else if (result != 0 && errno == EEXIST && !watch.inSet) {
        result = ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
    }
    watch.inSet = result == 0;
    watch.registered = result == 0 ? wanted : 0;
    if (result != 0 && errno == EPERM) {
        // epoll refuses files and /dev/null, which poll() calls ready at once and
        // for ever (standard input may be either): so are they here.
        if (std::find(alwaysReady_.begin(), alwaysReady_.end(), fd) == alwaysReady_.end()) {
            alwaysReady_.push_back(fd);
        }
    } else if (result != 0) {
        qWarning("QSocketNotifier: cannot watch socket %d: %s", fd, std::strerror(errno));
    }
}

std::vector<EpollDispatcher::Timer>::iterator EpollDispatcher::findTimer(int timerId) {
    return std::find_if(timers_.begin(), timers_.end(),
                        [timerId](const Timer& timer) { return timer.id == timerId; });
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType,
                                    QObject* object) {
    Timer timer{
        timerId, interval, timerType, object, Clock::now() + std::chrono::milliseconds(interval),
        false};
    if (const auto found = findTimer(timerId); found != timers_.end()) {
        *found = timer;
        return;
    }
    timers_.push_back(timer);
}

bool EpollDispatcher::unregisterTimer(int timerId) {
    const auto found = findTimer(timerId);
    if (found == timers_.end()) {
        return false;
    }
    timers_.erase(found);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject* object) {
    const auto before = timers_.size();
    std::erase_if(timers_, [object](const Timer& timer) { return timer.object == object; });
    return timers_.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo>
EpollDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> found;
    for (const Timer& timer : timers_) {
        if (timer.object == object) {
            found.append(TimerInfo(timer.id, static_cast<int>(timer.interval), timer.type));
        }
    }
    return found;
}

int EpollDispatcher::remainingTime(int timerId) {
    const auto found = findTimer(timerId);
    if (found == timers_.end()) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(found->due - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

std::optional<std::chrono::nanoseconds>
EpollDispatcher::timeToFirstTimer(Clock::time_point now) const {
    std::optional<Clock::time_point> first;
    for (const Timer& timer : timers_) {
        if (!timer.running && (!first || timer.due < *first)) {
            first = timer.due;
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return std::max(std::chrono::nanoseconds(0),
                    std::chrono::duration_cast<std::chrono::nanoseconds>(*first - now));
}

bool EpollDispatcher::activateTimers() {
    const Clock::time_point now = Clock::now();
    // The timers due now, first due first; one that comes due while they are
    // told, or is registered meanwhile, waits for the next pass.
    std::vector<std::pair<Clock::time_point, int>> due;
    for (const Timer& timer : timers_) {
        if (!timer.running && timer.due <= now) {
            due.emplace_back(timer.due, timer.id);
        }
    }
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) {
        auto timer = findTimer(id);
        // Stopped, or stopped and started again, by an earlier one.
        if (timer == timers_.end() || timer->due != at) {
            continue;
        }
        const auto interval = std::chrono::milliseconds(timer->interval);
        // The next time counts from when this one was due, so a timer keeps its
        // beat; one that fell behind starts again from now.
        timer->due = at + interval;
        if (timer->due < now) {
            timer->due = now + interval;
        }
        timer->running = true;
        QObject* object = timer->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        // The handler may have stopped it (and the list may have moved).
        timer = findTimer(id);
        if (timer != timers_.end()) {
            timer->running = false;
        }
    }
    return !due.empty();
}

} // namespace tessel::platform
