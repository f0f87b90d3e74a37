#include "platform/server_tuning.h"

#include <QTcpSocket>

// Systems without the Linux parts: Qt's own loop and writing, and the
// scheduler's own turns.
namespace tessel::platform {

bool useScalableLoopForMainThread() {
    return false;
}

bool requestTimeSlice(std::chrono::nanoseconds) {
    return false;
}

qsizetype sendWithoutWaiting(qintptr, const QByteArray&) {
    return 0;
}

void closeDescriptor(qintptr descriptor) {
    // A socket that owns the descriptor closes it on its way out.
    QTcpSocket socket;
    socket.setSocketDescriptor(descriptor);
}

} // namespace tessel::platform
