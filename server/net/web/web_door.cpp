#include "server/net/web/web_door.h"

#include "protocol/characters.h"
#include "server/net/web/web_connection.h"

#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <optional>

namespace tessel::server {

namespace {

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
      requestLimit_(requestLimit) {
    webSockets_.setHandshakeTimeout(requestLimit_);
    connect(&server_, &QTcpServer::newConnection, this, &WebDoor::accept);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, &WebDoor::webSocketOpened);
}

bool WebDoor::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void WebDoor::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
        auto* limit = new QTimer(socket);
        limit->setObjectName(QStringLiteral("requestLimit"));
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        limit->start(requestLimit_);
    }
}

void WebDoor::readHead(QTcpSocket* socket) {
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
        if (head->origin != "http://" + head->host && head->origin != "https://" + head->host) {
            refuse(*socket, "403 Forbidden", "Only the chat's own page may join.");
            return;
        }
        // The WebSocket server takes the socket over, and limits the upgrade's time itself.
        delete socket->findChild<QTimer*>(QStringLiteral("requestLimit"));
        QObject::disconnect(socket, nullptr, nullptr, nullptr);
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
        auto* connection = new WebConnection(std::move(socket), this);
        emit connectionArrived(connection);
    }
}

} // namespace tessel::server
