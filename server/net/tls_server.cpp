#include "server/net/tls_server.h"

#include <QSslSocket>

namespace tessel::server {

TlsServer::TlsServer(const TlsIdentity& identity, QObject* parent) : QTcpServer(parent) {
    configuration_.setProtocol(QSsl::TlsV1_2OrLater);
    // The server checks nobody's certificate, so it need not load the system's authorities.
    configuration_.setCaCertificates({});
    configuration_.setLocalCertificate(identity.certificate);
    configuration_.setPrivateKey(identity.key);
    // Users are not asked for certificates: they sign on with a nickname.
    configuration_.setPeerVerifyMode(QSslSocket::VerifyNone);
}

void TlsServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSslConfiguration(configuration_);
    addPendingConnection(socket);
    socket->startServerEncryption();
}

} // namespace tessel::server
