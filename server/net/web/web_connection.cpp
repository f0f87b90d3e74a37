#include "server/net/web/web_connection.h"

#include "protocol/message_split.h"
#include "protocol/wire.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QWebSocket>

namespace tessel::server {

WebConnection::WebConnection(std::unique_ptr<QWebSocket> socket, QObject* parent)
    : Connection(parent), socket_(std::move(socket)) {
    socket_->setMaxAllowedIncomingFrameSize(kMaxIncoming);
    socket_->setMaxAllowedIncomingMessageSize(kMaxIncoming);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &WebConnection::requestReceived);
    connect(socket_.get(), &QWebSocket::binaryMessageReceived, this, [this] {
        sendJson(protocol::web::toJson(protocol::web::Refused{"the page sent no text."}));
    });
    connect(socket_.get(), &QWebSocket::disconnected, this, &WebConnection::markClosed);
}

WebConnection::~WebConnection() {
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
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!document.isObject()) {
        sendJson(protocol::web::toJson(protocol::web::Refused{"the page sent no request."}));
        return;
    }
    auto* random = QRandomGenerator::global();
    const protocol::web::Dice dice{random->bounded(1, 7), random->bounded(1, 7)};
    const auto read = protocol::web::readRequest(document.object(), user_, dice);
    if (const auto* refused = std::get_if<protocol::web::Refused>(&read)) {
        sendJson(protocol::web::toJson(*refused));
        return;
    }
    const auto& message = std::get<protocol::ClientMessage>(read);
    const auto composed = protocol::compose(message);
    if (!composed) {
        sendJson(protocol::web::toJson(protocol::web::Refused{"that does not fit in a message."}));
        return;
    }
    if (const auto* login = std::get_if<protocol::Login>(&message)) {
        const std::string tag = login->tag.substr(login->tag.find_first_not_of(' '));
        const auto open = tag.find('(');
        user_.nickname = tag.substr(0, open);
        user_.character = tag.substr(open + 1, tag.find_first_of(" )", open) - open - 1);
        user_.room = "The Lobby";
    } else if (const auto* change = std::get_if<protocol::RoomChangeRequest>(&message)) {
        pendingRoom_ = change->room;
    }
    incoming_ += QByteArray::fromStdString(protocol::encodeWire(*composed));
    emit readyRead();
}

void WebConnection::send(const QByteArray& bytes) {
    if (!isOpen()) {
        return;
    }
    // One message for the wire may hold two (a room change's two lists): the
    // page gets each as a frame of its own.
    const std::string text = protocol::decodeWire(bytes.toStdString());
    for (const std::string_view part : protocol::splitMessages(text)) {
        const auto message = protocol::parseServerMessage(part);
        follow(message);
        const QJsonObject json = protocol::web::toJson(message);
        if (!json.isEmpty()) {
            sendJson(json);
        }
    }
}

void WebConnection::follow(const protocol::ServerMessage& message) {
    if (const auto* list = std::get_if<protocol::MemberList>(&message);
        list != nullptr && !pendingRoom_.empty() && list->room == pendingRoom_) {
        user_.room = std::exchange(pendingRoom_, {});
    } else if (const auto* renamed = std::get_if<protocol::DuplicateNameError>(&message)) {
        user_.nickname = renamed->tag.substr(0, renamed->tag.find('('));
    } else if (const auto* host = std::get_if<protocol::HostMessage>(&message);
               host != nullptr && host->notice.room == pendingRoom_) {
        // The move was refused (the room is full, or its name is not allowed).
        pendingRoom_.clear();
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
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        markClosed();
    }
}

void WebConnection::abort() {
    socket_->abort();
    markClosed();
}

} // namespace tessel::server
