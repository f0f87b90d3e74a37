#pragma once

#include "server/net/connection_server.h"
#include "server/net/tls_identity.h"
#include "server/net/web/web_doors.h"

#include <QHostAddress>
#include <QObject>
#include <chrono>
#include <memory>
#include <vector>

namespace tessel::server {

// Every way in: the plain port, the TLS port and the web door, each on every
// address the server listens on, all on one port per kind. Each connection
// that comes in is handed on as it is; who gets a slot is not decided here.
class Doors : public QObject {
    Q_OBJECT

public:
    static constexpr int kBacklog = 10;
    // How long accepting pauses after it failed.
    static constexpr std::chrono::milliseconds kAcceptPause{250};

    explicit Doors(QObject* parent = nullptr);

    // Each opens its kind on addresses (none: every address), all on the port
    // the first got (0 lets the system pick it); on failure nothing of that kind
    // is open and errorString() says why.
    bool openPlain(const std::vector<QHostAddress>& addresses, quint16 port);
    bool openTls(const std::vector<QHostAddress>& addresses, quint16 port,
                 const TlsIdentity& identity);
    // With identity (that of the TLS port) the door answers HTTPS and WSS too.
    bool openWeb(const std::vector<QHostAddress>& addresses, quint16 port,
                 const TlsIdentity* identity);
    void close();

    quint16 plainPort() const { return plain_.serverPort(); }
    quint16 tlsPort() const;
    quint16 webPort() const { return web_.port(); }
    // The TLS certificate's fingerprint ("SHA256:..."), or "" without a TLS port.
    QString tlsFingerprint() const { return tlsFingerprint_; }
    void setWebHostNames(const QStringList& names) { web_.setHostNames(names); }
    QString errorString() const { return errorString_; }

signals:
    // A new connection, a child of its door until someone takes it.
    void connectionArrived(tessel::server::Connection* connection);

private:
    bool listenOn(ConnectionServer& server, const QHostAddress& address, quint16 port);
    // Listens again a moment after accepting failed (out of descriptors, say).
    void acceptFailed(QTcpServer& server);

    ConnectionServer plain_;
    std::vector<std::unique_ptr<ConnectionServer>> extraPlain_;
    std::vector<std::unique_ptr<ConnectionServer>> tls_;
    WebDoors web_;
    QString tlsFingerprint_;
    QString errorString_;
};

} // namespace tessel::server
