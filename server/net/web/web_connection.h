#pragma once

#include "protocol/web/web_messages.h"
#include "server/net/connection.h"

#include <memory>

class QTcpSocket;
class QWebSocket;

namespace tessel::server {

// What the last message sent to pages is for them, kept for the next page it
// goes to: a message to N pages is read and written as JSON once.
class PageRenderer {
public:
    const protocol::web::PageRendering& render(const QByteArray& bytes);

private:
    QByteArray last_; // held, so its buffer is not another message's later
    protocol::web::PageRendering rendering_;
};

// A browser's connection, over a WebSocket: what the page asks for (JSON) is
// read as the message it stands for and handed on as wire text, and what the
// server sends goes to the page as JSON, a message per frame.
class WebConnection : public Connection {
    Q_OBJECT

public:
    // Frames and messages larger than this are refused: the longest chat
    // message, with room for JSON's escapes.
    static constexpr quint64 kMaxIncoming = 16 * 1024;
    // A page with this much unread is not told of its refusals any more, but closed.
    static constexpr qint64 kMaxUnreadRefusals = 64 * 1024;

    // carrier: the TCP socket under the WebSocket, watched for what the
    // WebSocket layer queues by itself (pongs); may be null. renderer: shared
    // with the door's other pages; null for one of its own.
    WebConnection(std::unique_ptr<QWebSocket> socket, QTcpSocket* carrier,
                  QObject* parent = nullptr, std::shared_ptr<PageRenderer> renderer = {});
    ~WebConnection() override;

    Kind kind() const override { return Kind::Web; }
    QHostAddress peerAddress() const override;
    bool isReady() const override { return true; }
    bool isOpen() const override;
    qint64 bytesAvailable() const override { return incoming_.size(); }
    QByteArray read(qint64 maxSize) override;
    void send(const QByteArray& bytes) override;
    qint64 unsentBytes() const override;
    void close() override;
    void abort() override;

    // Tells the page how it is connected: encrypted or not, and the
    // fingerprint of the server's certificate to compare.
    void tellDoor(bool encrypted, const QString& fingerprint);

private:
    void requestReceived(const QString& text);
    void sendJson(const QJsonObject& object);
    void tell(const protocol::web::Refused& refused);

    std::unique_ptr<QWebSocket> socket_;
    protocol::web::PageSession session_;
    std::shared_ptr<PageRenderer> renderer_;
    QByteArray incoming_;
};

} // namespace tessel::server
