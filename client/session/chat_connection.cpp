#include "client/session/chat_connection.h"

#include "platform/socket_sink.h"
#include "protocol/limits.h"
#include "protocol/text_match.h"
#include "protocol/wire.h"

namespace tessel::client {

ChatConnection::ChatConnection(QObject* parent) : QObject(parent) {
    gap_.setSingleShot(true);
    connect(&gap_, &QTimer::timeout, this, &ChatConnection::sendWaiting);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        socket_.abort();
        emit connectFailed();
    });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (connectTimer_.isActive()) {
            connectTimer_.stop();
            emit connectFailed();
        }
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &ChatConnection::readPending);
    connect(&socket_, &QTcpSocket::disconnected, this, [this] {
        // Messages still waiting are read first; the end comes after them.
        readPending();
        if (holds_ == 0) {
            reportClosed();
        }
    });
}

void ChatConnection::reportClosed() {
    if (!closedReported_) {
        closedReported_ = true;
        emit closed();
    }
}

void ChatConnection::connectTo(const QHostAddress& address, quint16 port) {
    address_ = address;
    port_ = port;
    // What waited for the old connection is not for the new one.
    waiting_.clear();
    gap_.stop();
    socket_.abort();
    closedReported_ = false;
    connectTimer_.start(kConnectTimeoutMs);
    socket_.connectToHost(address, port);
}

bool ChatConnection::send(const std::string& message) {
    if (!isConnected()) {
        return false;
    }
    if (gap_.isActive()) {
        waiting_.push_back(message);
        return true;
    }
    return write(message);
}

bool ChatConnection::write(const std::string& message) {
    platform::SocketSink sink(socket_);
    const bool sent = protocol::sendMessage(sink, message);
    socket_.flush();
    if (sent && !protocol::endsWithNoCase(message, "<END>")) {
        gap_.start(kUnmarkedGapMs);
    }
    return sent;
}

void ChatConnection::sendWaiting() {
    while (!waiting_.empty() && !gap_.isActive() && isConnected()) {
        const std::string message = std::move(waiting_.front());
        waiting_.pop_front();
        write(message);
    }
}

void ChatConnection::holdReading() {
    ++holds_;
}

void ChatConnection::resumeReading() {
    if (holds_ > 0 && --holds_ == 0) {
        readPending();
        if (socket_.state() == QAbstractSocket::UnconnectedState && socket_.bytesAvailable() == 0) {
            reportClosed();
        }
    }
}

void ChatConnection::abort() {
    connectTimer_.stop();
    socket_.abort();
}

void ChatConnection::readPending() {
    // A handler may hold reading or read again from inside; only one loop reads.
    if (reading_) {
        return;
    }
    reading_ = true;
    while (holds_ == 0 && socket_.bytesAvailable() > 0) {
        const QByteArray bytes = socket_.read(protocol::kReceiveSize);
        emit messageReceived(protocol::decodeWire(bytes.toStdString()));
    }
    reading_ = false;
}

} // namespace tessel::client
