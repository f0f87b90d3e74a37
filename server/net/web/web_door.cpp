#include "server/net/web/web_door.h"

#include "platform/server_tuning.h"
#include "platform/socket_peer.h"
#include "protocol/characters.h"
#include "server/net/peer_address.h"
#include "server/net/web/web_connection.h"

#include <QFile>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <map>
#include <optional>

namespace tessel::server {

// The connections on their way in, in all and per address.
struct PendingCount {
    int total = 0;
    std::map<QString, int> from;

    bool take(const QString& address) {
        int& count = from[address];
        if (total >= WebDoor::kMaxPending || count >= WebDoor::kMaxPendingPerAddress) {
            if (count == 0) {
                from.erase(address);
            }
            return false;
        }
        ++total;
        ++count;
        return true;
    }
    void release(const QString& address) {
        --total;
        if (--from[address] <= 0) {
            from.erase(address);
        }
    }
};

namespace {

const QString kPendingMark = QStringLiteral("pendingMark");

// Counts a connection on its way in for as long as the object it is a child of lives.
class PendingMark : public QObject {
public:
    PendingMark(std::shared_ptr<PendingCount> count, QString address, QObject* owner)
        : QObject(owner), count_(std::move(count)), address_(std::move(address)) {
        setObjectName(kPendingMark);
    }
    ~PendingMark() override { count_->release(address_); }

private:
    std::shared_ptr<PendingCount> count_;
    QString address_;
};

// The page's files by the path they are asked for under; nothing else is served.
struct PageFile {
    QString resource;
    QByteArray type;
};

std::optional<PageFile> pageFile(const QByteArray& path) {
    if (path == "/" || path == "/index.html") {
        return PageFile{QStringLiteral(":/web/index.html"), "text/html; charset=utf-8"};
    }
    if (path == "/chat.js") {
        return PageFile{QStringLiteral(":/web/chat.js"), "text/javascript; charset=utf-8"};
    }
    if (path == "/chat.css") {
        return PageFile{QStringLiteral(":/web/chat.css"), "text/css; charset=utf-8"};
    }
    if (path == "/characters/unknown.png") {
        return PageFile{QStringLiteral(":/characters/unknown.png"), "image/png"};
    }
    const QByteArray prefix = "/characters/";
    if (path.startsWith(prefix) && path.endsWith(".png")) {
        bool number = false;
        const QByteArray digits = path.mid(prefix.size(), path.size() - prefix.size() - 4);
        const int character = digits.toInt(&number);
        const auto picture = protocol::pictureForCharacter(character);
        if (number && picture && digits == QByteArray::number(character)) {
            return PageFile{QStringLiteral(":/characters/%1.png").arg(1000 + *picture),
                            "image/png"};
        }
    }
    return std::nullopt;
}

// A request's line and headers, as far as the door needs them.
struct RequestHead {
    QByteArray method;
    QByteArray path;
    QByteArray host;
    QByteArray origin;
    bool upgrade = false;
};

std::optional<RequestHead> readRequestHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead read{request[0], request[1], {}, {}, false};
    // The query, if any, changes nothing.
    read.path =
        read.path.left(read.path.indexOf('?') < 0 ? read.path.size() : read.path.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            read.host = value;
        } else if (name == "origin") {
            read.origin = value;
        } else if (name == "upgrade") {
            read.upgrade = value.toLower() == "websocket";
        }
    }
    return read;
}

void respond(QTcpSocket& socket, const QByteArray& status, const QByteArray& type,
             const QByteArray& body, bool withBody = true) {
    QByteArray response = "HTTP/1.1 " + status + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // Only the page's own script, style and pictures, and its own WebSocket.
    response += "Content-Security-Policy: default-src 'none'; script-src 'self'; "
                "style-src 'self'; img-src 'self'; connect-src 'self'; base-uri 'none'; "
                "form-action 'none'; frame-ancestors 'none'\r\n";
    response += "X-Content-Type-Options: nosniff\r\n";
    response += "Referrer-Policy: no-referrer\r\n";
    response += "Cache-Control: no-store\r\n";
    response += "Connection: close\r\n\r\n";
    if (withBody) {
        response += body;
    }
    socket.write(response);
    socket.disconnectFromHost();
}

void refuse(QTcpSocket& socket, const QByteArray& status, const QByteArray& words) {
    respond(socket, status, "text/plain; charset=utf-8", words + "\n");
}

} // namespace

WebDoor::WebDoor(QObject* parent, std::chrono::milliseconds requestLimit)
    : QObject(parent), webSockets_(QStringLiteral("Tessel Chat"), QWebSocketServer::NonSecureMode),
      requestLimit_(requestLimit), pending_(std::make_shared<PendingCount>()) {
    webSockets_.setHandshakeTimeout(requestLimit_);
    server_.arrived = [this](qintptr descriptor) {
        arrived(descriptor);
    };
    connect(&webSockets_, &QWebSocketServer::newConnection, this, &WebDoor::webSocketOpened);
}

bool WebDoor::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void WebDoor::setTls(const TlsIdentity& identity, const QString& fingerprint) {
    QSslConfiguration configuration;
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    configuration.setCaCertificates({});
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls_ = configuration;
    fingerprint_ = fingerprint;
}

WebDoor::~WebDoor() = default;

void WebDoor::arrived(qintptr descriptor) {
    const QString address = plainAddress(platform::peerAddressOf(descriptor)).toString();
    if (!pending_->take(address)) {
        // Too many on their way in: a flood of connections holds no descriptors.
        platform::closeDescriptor(descriptor);
        return;
    }
    // A TLS client speaks first with a handshake record (22); a browser asking
    // for a page over HTTP with a letter.
    auto* waiting = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    auto* mark = new PendingMark(pending_, address, waiting);
    auto* limit = new QTimer(waiting);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, waiting, [waiting, descriptor] {
        waiting->setEnabled(false);
        platform::closeDescriptor(descriptor);
        waiting->deleteLater();
    });
    connect(waiting, &QSocketNotifier::activated, this, [this, waiting, mark, descriptor] {
        waiting->setEnabled(false);
        waiting->deleteLater();
        const auto first = platform::peekFirstByte(descriptor);
        if (!first) {
            // Readable with nothing to read: the peer has gone.
            platform::closeDescriptor(descriptor);
            return;
        }
        const bool encrypted = tls_ && *first == 22;
        QTcpSocket* socket = encrypted ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            platform::closeDescriptor(descriptor);
            return;
        }
        mark->setParent(socket);
        if (encrypted) {
            auto* tls = static_cast<QSslSocket*>(socket);
            tls->setSslConfiguration(*tls_);
            tls->startServerEncryption();
        }
        serve(socket, encrypted);
    });
    limit->start(requestLimit_);
}

void WebDoor::serve(QTcpSocket* socket, bool encrypted) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket, encrypted] { readHead(socket, encrypted); });
    auto* limit = new QTimer(socket);
    limit->setObjectName(QStringLiteral("requestLimit"));
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    limit->start(requestLimit_);
    if (socket->bytesAvailable() > 0) {
        readHead(socket, encrypted);
    }
}

void WebDoor::readHead(QTcpSocket* socket, bool encrypted) {
    // The head is peeked at, so the WebSocket server reads it whole after.
    const QByteArray seen = socket->peek(kMaxHead + 4);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        if (seen.size() > kMaxHead) {
            socket->disconnect(this);
            refuse(*socket, "431 Request Header Fields Too Large", "The request is too long.");
        }
        return;
    }
    socket->disconnect(this);
    const auto head = readRequestHead(seen.left(end));
    if (!head) {
        refuse(*socket, "400 Bad Request", "That is no request.");
        return;
    }
    if (head->path == "/chat" && head->upgrade) {
        // Another site's page must not make its visitors' browsers join.
        if (head->origin != (encrypted ? "https://" : "http://") + head->host) {
            refuse(*socket, "403 Forbidden", "Only the chat's own page may join.");
            return;
        }
        // The WebSocket server takes the socket over, and limits the upgrade's time itself.
        delete socket->findChild<QTimer*>(QStringLiteral("requestLimit"));
        delete socket->findChild<QObject*>(kPendingMark);
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
        if (encrypted) {
            // Upgrades that failed leave their entry; a few are kept at most.
            if (encryptedUpgrades_.size() >= kMaxEncryptedUpgrades) {
                encryptedUpgrades_.clear();
            }
            encryptedUpgrades_.insert({socket->peerPort(), socket->peerAddress().toString()});
        }
        webSockets_.handleConnection(socket);
        return;
    }
    if (head->method != "GET" && head->method != "HEAD") {
        refuse(*socket, "405 Method Not Allowed", "Only pages are served here.");
        return;
    }
    const auto file = pageFile(head->path);
    QFile resource(file ? file->resource : QString());
    if (!file || !resource.open(QIODevice::ReadOnly)) {
        refuse(*socket, "404 Not Found", "There is no such page here.");
        return;
    }
    socket->read(end + 4);
    respond(*socket, "200 OK", file->type, resource.readAll(), head->method == "GET");
}

void WebDoor::webSocketOpened() {
    while (webSockets_.hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(webSockets_.nextPendingConnection());
        const bool encrypted =
            encryptedUpgrades_.erase({socket->peerPort(), socket->peerAddress().toString()}) > 0;
        auto* connection = new WebConnection(std::move(socket), this);
        connection->tellDoor(encrypted, encrypted ? fingerprint_ : QString());
        emit connectionArrived(connection);
    }
}

} // namespace tessel::server
