#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

// Runs the event loop until done() or the time is up; false when the time ran out.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10000) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the event loop for a while.
inline void pause(int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    waitUntil([&] { return deadline.hasExpired(); }, milliseconds + 1000);
}
