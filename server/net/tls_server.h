#pragma once

#include "server/net/tls_identity.h"

#include <QSslConfiguration>
#include <QTcpServer>

namespace tessel::server {

// The TLS port: takes TCP connections and hands each on at once as a QSslSocket
// that has begun its server handshake, so the connection holds a slot (and its
// address counts) from the start; what it reads is chat once the handshake is done.
class TlsServer : public QTcpServer {
    Q_OBJECT

public:
    explicit TlsServer(const TlsIdentity& identity, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration configuration_;
};

} // namespace tessel::server
