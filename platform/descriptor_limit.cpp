/*
 * On Unix, lifts the soft limit on open descriptors to the hard limit; elsewhere it does nothing.
 */
#include "platform/descriptor_limit.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace tessel::platform {

bool raiseDescriptorLimit() {
#ifdef Q_OS_UNIX
    rlimit limit{};
    // A limit already at its ceiling counts as nothing raised.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return false;
    }
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
#else
    return false;
#endif
}

} // namespace tessel::platform
