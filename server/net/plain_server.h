#pragma once

#include <QTcpServer>

namespace tessel::server {

// The plain port: hands each connection on as an unbuffered QTcpSocket. Chat
// messages are small and the listener reads them whole, so the socket keeps no
// buffers of its own: a read goes straight to the system, and a write too,
// unless the system cannot take it all at once (then only the rest waits).
// This keeps an idle connection small and a relayed line one system call per
// receiver.
class PlainServer : public QTcpServer {
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace tessel::server
