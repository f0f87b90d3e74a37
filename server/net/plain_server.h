#pragma once

#include <QTcpServer>

class QTcpSocket;

namespace tessel::server {

// The plain port: hands each connection on as a QTcpSocket opened unbuffered.
// Qt still reads what arrives into the socket's buffer, but the listener takes
// exactly what came, which hands that buffer over whole, so an idle connection
// keeps none; a write goes straight to the system unless the system cannot
// take it all at once (then only the rest waits). This keeps an idle
// connection small and a relayed line one system call per receiver.
class PlainServer : public QTcpServer {
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

// Sends bytes on a connection as one message. On a plain connection what the
// system takes at once goes straight to it, and only a rest goes through the
// socket's own writing; a TLS connection's bytes leave at the end of this pass
// of the event loop, with whatever else it is sent in the same pass.
void sendNow(QTcpSocket& socket, const QByteArray& bytes, bool plain);

} // namespace tessel::server
