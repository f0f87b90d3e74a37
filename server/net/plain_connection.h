#pragma once

#include "server/net/connection.h"

class QTcpSocket;

namespace tessel::server {

// A connection on the plain port, over a socket opened unbuffered. Qt still
// reads what arrives into the socket's buffer, but the listener takes exactly
// what came, which hands that buffer over whole, so an idle connection keeps
// none; a message goes straight to the system unless the system cannot take
// it all at once (then only the rest waits in the socket).
class PlainConnection : public Connection {
    Q_OBJECT

public:
    // Takes descriptor over; null when no socket could be made of it (the
    // descriptor is closed then).
    static PlainConnection* fromDescriptor(qintptr descriptor, QObject* parent = nullptr);

    Kind kind() const override { return Kind::Plain; }
    QHostAddress peerAddress() const override;
    bool isReady() const override { return true; }
    bool isOpen() const override;
    qint64 bytesAvailable() const override;
    QByteArray read(qint64 maxSize) override;
    void send(const QByteArray& bytes) override;
    qint64 unsentBytes() const override;
    void close() override;
    void abort() override;

private:
    PlainConnection(QTcpSocket* socket, QObject* parent);

    QTcpSocket* socket_;
};

} // namespace tessel::server
