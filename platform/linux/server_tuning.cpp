/*
 * Linux versions of the server's tuning calls, each a thin wrapper over one system or Qt call,
 * keeping no state between calls and reporting failure as false or 0.
 */
#include "platform/server_tuning.h"

#include "platform/linux/epoll_dispatcher.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessel::platform {

namespace {

// The kernel's own structure; the C library has no wrapper for sched_setattr.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // for SCHED_OTHER: the slice asked for
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

} // namespace

bool requestTimeSlice(std::chrono::nanoseconds slice) {
    SchedulingAttributes attributes;
    // sched_setattr sets the nice value too, so the current one is passed on rather than reset to
    // 0; pid 0 in the call means the calling thread.
    attributes.nice = static_cast<std::int32_t>(::getpriority(PRIO_PROCESS, 0));
    attributes.runtime = static_cast<std::uint64_t>(slice.count());
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

bool useScalableLoopForMainThread() {
    auto* dispatcher = new EpollDispatcher;
    if (!dispatcher->isValid()) {
        delete dispatcher;
        return false;
    }
    QCoreApplication::setEventDispatcher(dispatcher);
    return true;
}

qsizetype sendWithoutWaiting(qintptr descriptor, const QByteArray& bytes) {
    const ssize_t taken =
        ::send(static_cast<int>(descriptor), bytes.constData(),
               static_cast<std::size_t>(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    // send gives -1 when it took nothing, such as on a full buffer or a gone peer; the clamp turns
    // that into 0.
    return std::max<qsizetype>(0, taken);
}

void closeDescriptor(qintptr descriptor) {
    ::close(static_cast<int>(descriptor));
}

} // namespace tessel::platform
