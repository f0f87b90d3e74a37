#include "server/net/plain_connection.h"

#include "platform/server_tuning.h"

#include <QTcpSocket>

namespace tessel::server {

PlainConnection* PlainConnection::fromDescriptor(qintptr descriptor, QObject* parent) {
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        delete socket;
        // Not taken by a socket: the connection would otherwise stay open unseen.
        platform::closeDescriptor(descriptor);
        return nullptr;
    }
    // Messages are small and unframed: each goes at once instead of waiting to
    // be merged with the next one.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return new PlainConnection(socket, parent);
}

PlainConnection::PlainConnection(QTcpSocket* socket, QObject* parent)
    : Connection(parent), socket_(socket) {
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::readyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &PlainConnection::markClosed);
}

QHostAddress PlainConnection::peerAddress() const {
    return socket_->peerAddress();
}

bool PlainConnection::isOpen() const {
    return !wasClosed() && socket_->state() == QAbstractSocket::ConnectedState;
}

qint64 PlainConnection::bytesAvailable() const {
    return socket_->bytesAvailable();
}

QByteArray PlainConnection::read(qint64 maxSize) {
    return socket_->read(maxSize);
}

void PlainConnection::send(const QByteArray& bytes) {
    qsizetype sent = 0;
    if (socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState) {
        // Nothing taken (the system's buffer is full, or the connection failed):
        // the socket's own write waits for room, or finds the failure and says so.
        sent = platform::sendWithoutWaiting(socket_->socketDescriptor(), bytes);
    }
    if (sent < bytes.size()) {
        socket_->write(bytes.constData() + sent, bytes.size() - sent);
        socket_->flush();
    }
}

qint64 PlainConnection::unsentBytes() const {
    return socket_->bytesToWrite();
}

void PlainConnection::close() {
    // Handed to the system now, so it goes out even when the program ends right after.
    socket_->flush();
    socket_->disconnectFromHost();
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        markClosed();
    }
}

void PlainConnection::abort() {
    socket_->abort();
    markClosed();
}

} // namespace tessel::server
