/*
 * Routes SIGINT, SIGTERM and, on request, SIGHUP through a pipe. The handler writes the signal
 * number as one byte, and a QSocketNotifier on the read end wakes the event loop. The slot reads
 * one byte per wake-up and emits reloadRequested for SIGHUP and terminationRequested for anything
 * else. The destructor restores default handling before it closes the pipe.
 */
#include "platform/termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tessel::platform {

#ifdef Q_OS_UNIX
namespace {

// A signal handler can only reach the program through process-wide state: it
// writes one byte into this pipe and the event loop reads it.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace
#endif

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) != 0) {
        return;
    }
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1 && byte == SIGHUP) {
            emit reloadRequested();
        } else {
            emit terminationRequested();
        }
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals() {
#ifdef Q_OS_UNIX
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    // Resetting the ends to -1 lets a later instance start from the same state as the first.
    signalPipe[0] = signalPipe[1] = -1;
#endif
}

void TerminationSignals::catchReload() {
#ifdef Q_OS_UNIX
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
#endif
}

} // namespace tessel::platform
