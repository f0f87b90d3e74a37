/*
 * Serves the chat page and its WebSocket on one port, with HTTPS and WSS when a TLS identity is
 * set. Each accepted descriptor takes a slot in the shared PendingCount, then waits on a notifier
 * until its first byte chooses a plain or a TLS socket. The request head is peeked and checked for
 * Host, Origin, method and path; then a built-in file is answered, or the socket is given to
 * QWebSocketServer. When the WebSocket opens, upgrades_ matches it back to its TCP socket, the
 * pending mark and time limit are deleted, and a WebConnection is emitted.
 */
#include "server/net/web/web_door.h"

#include "platform/server_tuning.h"
#include "platform/socket_peer.h"
#include "protocol/characters.h"
#include "server/net/peer_address.h"
#include "server/net/tls_policy.h"
#include "server/net/web/web_connection.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <map>
#include <optional>

namespace tessel::server {

// The connections on their way in, in all and per address (an IPv6 peer's /64).
struct PendingCount {
    int total = 0;
    std::map<QString, int> from;

    // from[address] adds a zero entry for a new network, so a refusal erases it again; refused
    // networks leave nothing in the map. A ninth connection from one network is refused while
    // eight are pending.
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
    // Called once for each successful take, from PendingMark's destructor; a network that reaches
    // zero is removed.
    void release(const QString& address) {
        --total;
        if (--from[address] <= 0) {
            from.erase(address);
        }
    }
};

namespace {

const QString kPendingMark = QStringLiteral("pendingMark");
const QString kRequestLimitName = QStringLiteral("requestLimit");

// Counts a connection on its way in for as long as the object it is a child of lives.
class PendingMark : public QObject {
public:
    PendingMark(std::shared_ptr<PendingCount> count, QString address, QObject* owner)
        : QObject(owner), count_(std::move(count)), address_(std::move(address)) {
        setObjectName(kPendingMark);
    }
    // The slot is given back whenever the mark's owner goes: the notifier, the socket it moves to,
    // or an explicit delete once the WebSocket is open.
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
        // The text between the prefix and ".png": "/characters/12.png" gives "12". Comparing it
        // with the number written back refuses "012" or "+12", so each character has one path;
        // picture 5 comes from ":/characters/1005.png".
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
    // The request line must have three parts separated by spaces, ending in an HTTP/1.x version;
    // anything else is answered 400.
    if (request.size() != 3 || !request[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestHead read{request[0], request[1], {}, {}, false};
    // The query, if any, changes nothing.
    read.path =
        read.path.left(read.path.indexOf('?') < 0 ? read.path.size() : read.path.indexOf('?'));
    // Lines split on '\n' and trimmed read the same with "\r\n" endings; a line with no name
    // before a colon is skipped, and a repeated header keeps its last value.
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
    // Connection: close matches disconnectFromHost below: one response per connection, closed once
    // what was written has gone out.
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

// ":6389"
bool isPortSuffix(const QByteArray& text) {
    // One to five digits after the colon: ":6389" passes, ":" and ":123456" do not; the number
    // itself is not checked.
    if (text.size() < 2 || text.size() > 6 || text[0] != ':') {
        return false;
    }
    return std::all_of(text.begin() + 1, text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name or address a Host header gives, without its port; nothing when it is no host.
std::optional<QString> hostOf(const QByteArray& header) {
    QByteArray host = header.trimmed().toLower();
    // "[::1]:8080" gives "::1". An unbracketed host is cut at its first colon, so a bare "::1" is
    // refused: its rest is no port.
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        if (close < 0 || (close + 1 < host.size() && !isPortSuffix(host.mid(close + 1)))) {
            return std::nullopt;
        }
        host = host.mid(1, close - 1);
    } else if (const qsizetype colon = host.indexOf(':'); colon >= 0) {
        if (!isPortSuffix(host.mid(colon))) {
            return std::nullopt;
        }
        host = host.left(colon);
    }
    if (host.endsWith('.')) {
        host.chop(1);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return QString::fromLatin1(host);
}

bool isEveryAddress(const QHostAddress& address) {
    return address == QHostAddress(QHostAddress::Any) ||
           address == QHostAddress(QHostAddress::AnyIPv4) ||
           address == QHostAddress(QHostAddress::AnyIPv6);
}

} // namespace

WebDoor::WebDoor(QObject* parent, std::chrono::milliseconds requestLimit)
    : QObject(parent), webSockets_(QStringLiteral("Tessel Chat"), QWebSocketServer::NonSecureMode),
      requestLimit_(requestLimit), pending_(std::make_shared<PendingCount>()),
      renderer_(std::make_shared<PageRenderer>()) {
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
    tls_ = tlsServerConfiguration(identity);
    fingerprint_ = fingerprint;
}

WebDoor::~WebDoor() = default;

bool WebDoor::namesThisServer(const QByteArray& header) const {
    const auto host = hostOf(header);
    if (!host) {
        return false;
    }
    if (const QHostAddress asked(*host); !asked.isNull()) {
        // An address: one this door listens on.
        const QHostAddress listening = server_.serverAddress();
        // Bound to one address, only that one counts; bound to every address, any address of the
        // machine's interfaces does.
        if (!isEveryAddress(listening)) {
            return plainAddress(listening).isEqual(plainAddress(asked),
                                                   QHostAddress::StrictConversion);
        }
        const auto own = QNetworkInterface::allAddresses();
        return std::any_of(own.begin(), own.end(), [&asked](const QHostAddress& address) {
            return plainAddress(address).isEqual(plainAddress(asked),
                                                 QHostAddress::StrictConversion);
        });
    }
    const QString machine = QHostInfo::localHostName().toLower();
    const QString domain = QHostInfo::localDomainName().toLower();
    // For a machine "box" in domain "lan": localhost, box, box.local and box.lan, then
    // setHostNames's names.
    QStringList names{QStringLiteral("localhost"), machine, machine + QStringLiteral(".local")};
    if (!domain.isEmpty()) {
        names << machine + QLatin1Char('.') + domain;
    }
    for (const QString& name : hostNames_) {
        names << name.toLower();
    }
    return names.contains(*host);
}

void WebDoor::arrived(qintptr descriptor) {
    const QString network = peerNetwork(platform::peerAddressOf(descriptor));
    if (!pending_->take(network)) {
        // Too many on their way in: a flood of connections holds no descriptors.
        platform::closeDescriptor(descriptor);
        return;
    }
    // A TLS client speaks first with a handshake record (22); a browser asking
    // for a page over HTTP with a letter.
    auto* waiting = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    auto* mark = new PendingMark(pending_, network, waiting);
    // One limit from the moment it was accepted to its WebSocket being open.
    auto* limit = new QTimer(waiting);
    limit->setObjectName(kRequestLimitName);
    limit->setSingleShot(true);
    // No socket owns the descriptor yet, so it is closed bare, and the notifier's deletion takes
    // the mark and the limit with it.
    connect(limit, &QTimer::timeout, waiting, [waiting, descriptor] {
        waiting->setEnabled(false);
        platform::closeDescriptor(descriptor);
        waiting->deleteLater();
    });
    connect(waiting, &QSocketNotifier::activated, this, [this, waiting, mark, limit, descriptor] {
        // Disabled at once so it fires no more; if no socket is made below, its deletion frees the
        // mark and the limit.
        waiting->setEnabled(false);
        waiting->deleteLater();
        const auto first = platform::peekFirstByte(descriptor);
        if (!first) {
            // Readable with nothing to read: the peer has gone.
            platform::closeDescriptor(descriptor);
            return;
        }
        // Without setTls every connection is served plain, whatever its first byte.
        const bool encrypted = tls_ && *first == 22;
        QTcpSocket* socket = encrypted ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            platform::closeDescriptor(descriptor);
            return;
        }
        // The mark and the limit now live as long as the socket. The limit keeps counting from
        // acceptance; its handler for the bare descriptor is cut, and the new one aborts the
        // socket.
        mark->setParent(socket);
        limit->disconnect(waiting);
        limit->setParent(socket);
        connect(limit, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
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
    if (socket->bytesAvailable() > 0) {
        readHead(socket, encrypted);
    }
}

void WebDoor::readHead(QTcpSocket* socket, bool encrypted) {
    // The head is peeked at, so the WebSocket server reads it whole after.
    const QByteArray seen = socket->peek(kMaxHead + 4);
    const qsizetype end = seen.indexOf("\r\n\r\n");
    if (end < 0) {
        // With no end yet, the door waits for more bytes unless more than kMaxHead has come; then
        // it stops reading and answers 431.
        if (seen.size() > kMaxHead) {
            socket->disconnect(this);
            refuse(*socket, "431 Request Header Fields Too Large", "The request is too long.");
        }
        return;
    }
    // A complete head is read once: each path below answers and closes, or hands the socket over.
    socket->disconnect(this);
    const auto head = readRequestHead(seen.left(end));
    if (!head) {
        refuse(*socket, "400 Bad Request", "That is no request.");
        return;
    }
    // Another name for this machine's address is another site's (a rebound DNS
    // name): its pages must not reach the chat, nor its visitors join.
    if (!namesThisServer(head->host)) {
        refuse(*socket, "403 Forbidden", "This server does not answer to that name.");
        return;
    }
    if (head->path == "/chat" && head->upgrade) {
        // Another site's page must not make its visitors' browsers join.
        if (head->origin != (encrypted ? "https://" : "http://") + head->host) {
            refuse(*socket, "403 Forbidden", "Only the chat's own page may join.");
            return;
        }
        // The WebSocket server takes the socket over; it stays on its way in,
        // under the limit it came with, until its WebSocket is open.
        QObject::disconnect(socket, nullptr, this, nullptr);
        // From here the WebSocket server decides when the socket ends; the QPointer in upgrades_
        // sees it go.
        QObject::disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // webSocketOpened reads the same port and address back from the QWebSocket to find this
        // socket.
        const std::pair<quint16, QString> key{socket->peerPort(), socket->peerAddress().toString()};
        upgrades_[key] = Upgrade{socket, encrypted};
        connect(socket, &QObject::destroyed, this, [this, key] { upgrades_.erase(key); });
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
    // The head is taken off the socket before answering; any request body is left unread.
    socket->read(end + 4);
    respond(*socket, "200 OK", file->type, resource.readAll(), head->method == "GET");
}

void WebDoor::webSocketOpened() {
    while (webSockets_.hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(webSockets_.nextPendingConnection());
        // A WebSocket with no recorded socket, or whose socket is gone, is skipped and deleted by
        // its unique_ptr.
        const auto upgrade = upgrades_.find({socket->peerPort(), socket->peerAddress().toString()});
        if (upgrade == upgrades_.end() || !upgrade->second.socket) {
            continue;
        }
        QTcpSocket* carrier = upgrade->second.socket.data();
        const bool encrypted = upgrade->second.encrypted;
        upgrades_.erase(upgrade);
        // Open: no longer on its way in.
        delete carrier->findChild<QTimer*>(kRequestLimitName);
        delete carrier->findChild<QObject*>(kPendingMark);
        auto* connection = new WebConnection(std::move(socket), carrier, this, renderer_);
        // Only an encrypted page is told a fingerprint to compare.
        connection->tellDoor(encrypted, encrypted ? fingerprint_ : QString());
        emit connectionArrived(connection);
    }
}

} // namespace tessel::server
