/*
 * Fits a browser's WebSocket to the Connection interface. A text frame goes through PageSession,
 * which either refuses it (answered at once) or gives a wire message; that message is queued in
 * incoming_ and announced with readyRead. Outgoing wire bytes are decoded and rendered by a
 * PageRenderer, which may be shared, and then split by the session into text frames. The
 * connection is marked closed either by the socket's disconnected signal or directly by close and
 * abort.
 */
#include "server/net/web/web_connection.h"

#include "protocol/wire.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QWebSocket>

namespace tessel::server {

const protocol::web::PageRendering& PageRenderer::render(const QByteArray& bytes) {
    // Sending one QByteArray to many pages passes the same buffer each time, so only the first
    // page decodes and renders it; a different buffer renders anew.
    if (!bytes.isSharedWith(last_)) {
        last_ = bytes;
        rendering_ = protocol::web::renderForPages(protocol::decodeWire(bytes.toStdString()));
    }
    return rendering_;
}

WebConnection::WebConnection(std::unique_ptr<QWebSocket> socket, QTcpSocket* carrier,
                             QObject* parent, std::shared_ptr<PageRenderer> renderer)
    : Connection(parent), socket_(std::move(socket)),
      renderer_(renderer ? std::move(renderer) : std::make_shared<PageRenderer>()) {
    if (carrier != nullptr) {
        // Each read may make the WebSocket layer answer a ping: what it queued is
        // counted once it has.
        connect(carrier, &QTcpSocket::readyRead, this, &Connection::owedGrew);
    }
    socket_->setMaxAllowedIncomingFrameSize(kMaxIncoming);
    socket_->setMaxAllowedIncomingMessageSize(kMaxIncoming);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &WebConnection::requestReceived);
    // Binary frames are never read: the page is only told they are refused.
    connect(socket_.get(), &QWebSocket::binaryMessageReceived, this,
            [this] { tell(protocol::web::binaryRefused()); });
    connect(socket_.get(), &QWebSocket::disconnected, this, &WebConnection::markClosed);
}

WebConnection::~WebConnection() {
    // Cuts the socket's signals to this connection before socket_ is destroyed with the other
    // members.
    socket_->disconnect(this);
}

QHostAddress WebConnection::peerAddress() const {
    return socket_->peerAddress();
}

bool WebConnection::isOpen() const {
    return !wasClosed() && socket_->state() == QAbstractSocket::ConnectedState;
}

QByteArray WebConnection::read(qint64 maxSize) {
    return takeFront(incoming_, maxSize);
}

void WebConnection::requestReceived(const QString& text) {
    auto* random = QRandomGenerator::global();
    // bounded's upper end is exclusive, so each die is 1 to 6.
    const protocol::web::Dice dice{random->bounded(1, 7), random->bounded(1, 7)};
    // Either a Refused, told back to the page with nothing queued, or the wire text of a message
    // to hand on.
    const auto read = session_.request(text.toUtf8(), dice);
    if (const auto* refused = std::get_if<protocol::web::Refused>(&read)) {
        tell(*refused);
        return;
    }
    incoming_ += QByteArray::fromStdString(protocol::encodeWire(std::get<std::string>(read)));
    emit readyRead();
}

void WebConnection::tell(const protocol::web::Refused& refused) {
    // A page that asks for nothing but refusals, and reads none, is not
    // answered without end.
    if (socket_->bytesToWrite() > kMaxUnreadRefusals) {
        abort();
        return;
    }
    sendJson(protocol::web::toJson(refused));
}

void WebConnection::send(const QByteArray& bytes) {
    // Nothing is rendered for a connection that is already closed.
    if (!isOpen()) {
        return;
    }
    for (const QString& text : session_.textsFor(renderer_->render(bytes))) {
        socket_->sendTextMessage(text);
    }
}

void WebConnection::sendJson(const QJsonObject& object) {
    socket_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

void WebConnection::tellDoor(bool encrypted, const QString& fingerprint) {
    sendJson(protocol::web::doorJson(encrypted, fingerprint.toStdString()));
}

qint64 WebConnection::unsentBytes() const {
    return socket_->bytesToWrite();
}

void WebConnection::close() {
    socket_->close();
    // close may finish at once; otherwise the disconnected signal marks it closed later.
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        markClosed();
    }
}

void WebConnection::abort() {
    // abort drops the socket at once, so it is marked closed here.
    socket_->abort();
    markClosed();
}

} // namespace tessel::server
