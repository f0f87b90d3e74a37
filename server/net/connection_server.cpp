/*
 * Wraps each accepted socket descriptor as a connection, TLS when the server holds a TLS context
 * and plain otherwise, and hands it on through connectionArrived.
 */
#include "server/net/connection_server.h"

#include "server/net/plain_connection.h"

namespace tessel::server {

ConnectionServer::ConnectionServer(std::shared_ptr<TlsContext> tls, QObject* parent)
    : QTcpServer(parent), tls_(std::move(tls)) {}

void ConnectionServer::incomingConnection(qintptr descriptor) {
    Connection* connection =
        tls_ ? static_cast<Connection*>(TlsConnection::fromDescriptor(descriptor, tls_, this))
             : PlainConnection::fromDescriptor(descriptor, this);
    // A descriptor that yields no connection is never handed on.
    if (connection != nullptr) {
        emit connectionArrived(connection);
    }
}

} // namespace tessel::server
