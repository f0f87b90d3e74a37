#pragma once

#include "server/net/tls_identity.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace tessel::server {

class Connection;
class PageRenderer;
struct PendingCount;

// A listening socket that hands on each connection's descriptor as it is.
class DescriptorServer : public QTcpServer {
public:
    std::function<void(qintptr)> arrived;

protected:
    void incomingConnection(qintptr descriptor) override { arrived(descriptor); }
};

// The browser's way in: serves the chat page (its script, style and the
// character pictures, from inside the program) and takes the page's WebSocket
// at /chat. Nothing from a request reaches the file system; a WebSocket whose
// Origin is not the page's own is refused before it is opened. With a TLS
// identity the same port answers HTTPS and WSS too, told apart by the first
// byte a browser sends.
class WebDoor : public QObject {
    Q_OBJECT

public:
    // A request whose head is longer than this is refused.
    static constexpr qsizetype kMaxHead = 8 * 1024;
    // A connection that has not sent its request, or finished its upgrade, this
    // soon after it was accepted is closed.
    static constexpr std::chrono::milliseconds kRequestLimit{10000};
    // At most this many connections may be on their way in (no chat connection
    // yet: asking for a page, or for the WebSocket) at once, and from one address
    // (an IPv6 peer's /64 network counts as one address).
    static constexpr int kMaxPending = 64;
    static constexpr int kMaxPendingPerAddress = 8;

    explicit WebDoor(QObject* parent = nullptr,
                     std::chrono::milliseconds requestLimit = kRequestLimit);
    ~WebDoor() override;

    // Answers TLS with identity too; fingerprint is what the page shows of it.
    void setTls(const TlsIdentity& identity, const QString& fingerprint);
    // Names besides this machine's own (localhost, its host name, the addresses
    // it listens on) that a request's Host may give for this server.
    void setHostNames(const QStringList& names) { hostNames_ = names; }
    // Whether a request's Host header names this server; a page or an upgrade
    // asked for under another name (a rebound DNS name) is refused.
    bool namesThisServer(const QByteArray& host) const;
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    QTcpServer& server() { return server_; }

signals:
    // A page's WebSocket, open, a child of the door until someone takes it.
    void connectionArrived(tessel::server::Connection* connection);

private:
    // Waits for a new connection's first byte, then serves it as HTTP or HTTPS.
    void arrived(qintptr descriptor);
    void serve(QTcpSocket* socket, bool encrypted);
    void readHead(QTcpSocket* socket, bool encrypted);
    void webSocketOpened();

    DescriptorServer server_;
    QWebSocketServer webSockets_;
    std::optional<QSslConfiguration> tls_;
    QString fingerprint_;
    // Connections handed to the WebSocket server, by peer port and address.
    struct Upgrade {
        QPointer<QTcpSocket> socket;
        bool encrypted = false;
    };
    std::map<std::pair<quint16, QString>, Upgrade> upgrades_;
    QStringList hostNames_;
    std::chrono::milliseconds requestLimit_;
    std::shared_ptr<PendingCount> pending_;
    // Shared by the door's pages, so a message to all of them is made once.
    std::shared_ptr<PageRenderer> renderer_;
};

} // namespace tessel::server
