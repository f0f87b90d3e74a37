/*
 * Talks to the service manager through its environment: NOTIFY_SOCKET names a datagram socket for
 * state messages, and JOURNAL_STREAM gives the device and inode of a standard output bound for the
 * journal; off Unix both calls give false.
 */
#include "platform/service_manager.h"

#include <QList>

#ifdef Q_OS_UNIX
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tessel::platform {

bool notifyServiceManager(const QByteArray& state) {
#ifdef Q_OS_UNIX
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address = {};
    // A name starting with "@" is in the abstract namespace: a zero byte first.
    if (path.isEmpty() || (path[0] != '/' && path[0] != '@') ||
        static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    }
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return false;
    }
    // The length counts only the name's bytes, so an abstract name like "@x" is sent as two bytes,
    // a zero then x, with no trailing zeros becoming part of it.
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) +
                                               static_cast<std::size_t>(path.size()));
    const ssize_t sent =
        ::sendto(socket, state.constData(), static_cast<std::size_t>(state.size()), MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&address), length);
    ::close(socket);
    // True only when the whole message went out in one datagram; a failed send, which gives -1,
    // gives false.
    return sent == state.size();
#else
    Q_UNUSED(state);
    return false;
#endif
}

bool standardOutputIsJournal() {
#ifdef Q_OS_UNIX
    // Expects "device:inode", such as "8:1234"; both parts must parse as numbers and match what
    // fstat reports for standard output.
    const QList<QByteArray> parts = qgetenv("JOURNAL_STREAM").split(':');
    if (parts.size() != 2) {
        return false;
    }
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat output = {};
    return deviceOk && inodeOk && ::fstat(STDOUT_FILENO, &output) == 0 &&
           static_cast<qulonglong>(output.st_dev) == device &&
           static_cast<qulonglong>(output.st_ino) == inode;
#else
    return false;
#endif
}

} // namespace tessel::platform
