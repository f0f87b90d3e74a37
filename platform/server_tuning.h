#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <chrono>

// What a busy server asks of the system beyond what Qt gives it. On Linux each
// does what it says; elsewhere each is a plain fallback that changes nothing,
// so the server runs the same, only with more work per line.
namespace tessel::platform {

// Gives the program's main thread an event loop whose wake-up costs the same
// however many sockets it watches (epoll on Linux); call before the
// application object is made. Without one, or when the system has no room for
// it, the main thread keeps Qt's own loop. False then.
bool useScalableLoopForMainThread();

// Asks the system's scheduler for turns on the processor of up to `slice` for
// the calling thread and the threads it starts. A server that wakes thirty
// receivers in a row on the same machine is otherwise interrupted by each one
// it wakes, and pays a switch of tasks for every one; it sleeps between lines,
// so a longer turn costs nobody else anything. False where the system refuses
// the request, and then nothing changes; Linux before 6.12 has no slice of a
// task's own choosing and schedules it as before.
bool requestTimeSlice(std::chrono::nanoseconds slice);

// Hands bytes to a connected stream socket's descriptor at once, without
// waiting and without a signal if the peer has gone: how many the system took
// (0 when it took none, or where this is not done: the caller writes the rest
// its own way).
qsizetype sendWithoutWaiting(qintptr descriptor, const QByteArray& bytes);

// Closes a socket descriptor that nothing took over.
void closeDescriptor(qintptr descriptor);

} // namespace tessel::platform
