#pragma once

#include "server/net/connection.h"
#include "server/net/tls_identity.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

namespace tessel::server {

// The web door on every address the server listens on: the one way the rest of
// the server reaches it. A build without Qt WebSockets gets a stand-in that
// opens nothing and says why.
class WebDoors : public QObject {
    Q_OBJECT

public:
    // Whether this build has the web door at all.
    static bool isBuiltIn();

    explicit WebDoors(QObject* parent = nullptr);
    ~WebDoors() override;

    // Opens the door on addresses (none: every address), all on one port (0
    // lets the system pick it); with identity it answers HTTPS and WSS too. On
    // failure nothing is open and errorString() says why.
    bool open(const std::vector<QHostAddress>& addresses, quint16 port,
              const TlsIdentity* identity);
    void close();
    // The door's port; 0 when it is not open.
    quint16 port() const;
    // Names a request's Host may give for this server besides its own.
    void setHostNames(const QStringList& names);
    QString errorString() const { return errorString_; }

signals:
    // A page's WebSocket, open, a child of the doors until someone takes it.
    void connectionArrived(tessel::server::Connection* connection);

private:
    struct Open;
    std::unique_ptr<Open> open_;
    QStringList hostNames_;
    QString errorString_;
};

} // namespace tessel::server
