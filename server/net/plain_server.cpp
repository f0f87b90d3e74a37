#include "server/net/plain_server.h"

#include "platform/server_tuning.h"

#include <QTcpSocket>

namespace tessel::server {

void PlainServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket;
        // Not taken by a socket: the connection would otherwise stay open unseen.
        platform::closeDescriptor(descriptor);
        return;
    }
    addPendingConnection(socket);
}

void sendNow(QTcpSocket& socket, const QByteArray& bytes, bool plain) {
    qsizetype sent = 0;
    if (plain && socket.bytesToWrite() == 0 && socket.state() == QAbstractSocket::ConnectedState) {
        // Nothing taken (the system's buffer is full, or the connection failed):
        // the socket's own write waits for room, or finds the failure and says so.
        sent = platform::sendWithoutWaiting(socket.socketDescriptor(), bytes);
    }
    if (sent < bytes.size()) {
        socket.write(bytes.constData() + sent, bytes.size() - sent);
        // A TLS socket encrypts what was written to it in one pass of the event
        // loop together, right after it: lines for one receiver share a record.
        if (plain) {
            socket.flush();
        }
    }
}

} // namespace tessel::server
