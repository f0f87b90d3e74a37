#pragma once

#include "server/net/tls_connection.h"

#include <QTcpServer>
#include <memory>

namespace tessel::server {

class Connection;

// A listening port: the plain one, or with a TLS context the TLS one. Each
// connection is handed on at once, a TLS one with its handshake begun, so it
// holds a slot (and its address counts) from the start.
class ConnectionServer : public QTcpServer {
    Q_OBJECT

public:
    explicit ConnectionServer(std::shared_ptr<TlsContext> tls = nullptr, QObject* parent = nullptr);

signals:
    // A new connection, a child of this server until someone takes it.
    void connectionArrived(tessel::server::Connection* connection);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::shared_ptr<TlsContext> tls_;
};

} // namespace tessel::server
