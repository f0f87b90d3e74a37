#include "platform/standard_input.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessel::platform {

namespace {
// A line longer than this is no command; it is dropped rather than kept growing.
constexpr qsizetype kLongestLine = 64 * 1024;
} // namespace

void keepStandardDescriptorsOpen() {
#ifdef Q_OS_UNIX
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // open() hands out the lowest free descriptor: this one.
            const int stand_in = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
            if (stand_in != descriptor && stand_in >= 0) {
                ::close(stand_in);
            }
        }
    }
#endif
}

StandardInput::StandardInput(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    struct stat status = {};
    if (::fstat(STDIN_FILENO, &status) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StandardInput::readAvailable);
#endif
}

void StandardInput::close() {
    delete notifier_;
    notifier_ = nullptr;
    typed_.clear();
}

void StandardInput::readAvailable() {
#ifdef Q_OS_UNIX
    if (notifier_ == nullptr) {
        return;
    }
    // Only read what is there: a second look costs nothing and a read that waits
    // would stop the whole program.
    pollfd ready = {STDIN_FILENO, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        return;
    }
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    if (got <= 0) {
        close();
        emit ended();
        return;
    }
    typed_.append(chunk, got);
    qsizetype newline = 0;
    while (notifier_ != nullptr && (newline = typed_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(typed_.left(newline));
        typed_.remove(0, newline + 1);
        emit lineReceived(line);
    }
    if (typed_.size() > kLongestLine) {
        typed_.clear();
    }
#endif
}

} // namespace tessel::platform
