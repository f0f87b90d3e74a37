#pragma once

#include <QTcpServer>
#include <QWebSocketServer>
#include <chrono>

namespace tessel::server {

class Connection;

// The browser's way in: serves the chat page (its script, style and the
// character pictures, from inside the program) and takes the page's WebSocket
// at /chat. Nothing from a request reaches the file system; a WebSocket whose
// Origin is not the page's own is refused before it is opened.
class WebDoor : public QObject {
    Q_OBJECT

public:
    // A request whose head is longer than this is refused.
    static constexpr qsizetype kMaxHead = 8 * 1024;
    // A connection that has not sent its request, or finished its upgrade, this
    // soon after it opened is closed.
    static constexpr std::chrono::milliseconds kRequestLimit{10000};

    explicit WebDoor(QObject* parent = nullptr,
                     std::chrono::milliseconds requestLimit = kRequestLimit);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    QTcpServer& server() { return server_; }

signals:
    // A page's WebSocket, open, a child of the door until someone takes it.
    void connectionArrived(tessel::server::Connection* connection);

private:
    void accept();
    void readHead(QTcpSocket* socket);
    void webSocketOpened();

    QTcpServer server_;
    QWebSocketServer webSockets_;
    std::chrono::milliseconds requestLimit_;
};

} // namespace tessel::server
