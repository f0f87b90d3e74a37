#include "client/session/chat_connection.h"

#include "platform/socket_sink.h"
#include "protocol/limits.h"
#include "protocol/message_split.h"
#include "protocol/wire.h"

namespace tessel::client {

ChatConnection::ChatConnection(QObject* parent) : QObject(parent) {
    // While reading is held, what comes waits in the system's buffers rather than
    // in this program's memory, and a server that cannot write it gives up on us.
    socket_.setReadBufferSize(kReadBufferBytes);
    nextSlice_.setSingleShot(true);
    connect(&nextSlice_, &QTimer::timeout, this, &ChatConnection::readPending);
    gap_.setSingleShot(true);
    connect(&gap_, &QTimer::timeout, this, &ChatConnection::sendWaiting);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        socket_.abort();
        if (!tryingTls_) {
            plainError_ = QAbstractSocket::SocketTimeoutError;
        }
        attemptFailed();
    });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        if (!tryingTls_) {
            came();
        }
    });
    connect(&socket_, &QSslSocket::encrypted, this, &ChatConnection::came);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] {
        if (connectTimer_.isActive()) {
            connectTimer_.stop();
            if (!tryingTls_) {
                plainError_ = socket_.error();
            }
            attemptFailed();
        }
    });
    connect(&socket_, &QTcpSocket::readyRead, this, &ChatConnection::readPending);
    // Messages still waiting are read first; the end comes after them.
    connect(&socket_, &QTcpSocket::disconnected, this, &ChatConnection::readPending);
}

void ChatConnection::reportClosed() {
    if (!closedReported_) {
        closedReported_ = true;
        emit closed();
    }
}

void ChatConnection::open(const WayIn& way) {
    way_ = way;
    failure_ = Failure::Unreachable;
    attempt(way.tlsPort != 0);
}

void ChatConnection::attempt(bool tls) {
    // What waited for the old connection is not for the new one.
    waiting_.clear();
    gap_.stop();
    socket_.abort();
    closedReported_ = false;
    wasConnected_ = false;
    tryingTls_ = tls;
    if (tls) {
        // The server's certificate is judged by its fingerprint, pinned on first
        // use, not by an authority: our servers make their own.
        socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
        connectTimer_.start(way_.pinned ? kPinnedTlsTryMs : kTlsTryMs);
        socket_.connectToHostEncrypted(way_.address.toString(), way_.tlsPort, way_.host);
    } else {
        connectTimer_.start(kConnectTimeoutMs);
        socket_.connectToHost(way_.address, way_.plainPort);
    }
}

void ChatConnection::attemptFailed() {
    if (!tryingTls_) {
        emit connectFailed();
    } else if (way_.pinned) {
        // Someone may be blocking the encrypted port to read the chat: the user decides.
        failure_ = Failure::PinnedUnreachable;
        emit connectFailed();
    } else if (way_.plainAllowed) {
        attempt(false);
    } else {
        failure_ = Failure::OnlyPlain;
        emit connectFailed();
    }
}

void ChatConnection::came() {
    connectTimer_.stop();
    wasConnected_ = true;
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connected();
}

QString ChatConnection::securityName() const {
    switch (socket_.sessionProtocol()) {
    case QSsl::TlsV1_3:
        return QStringLiteral("TLS 1.3");
    case QSsl::TlsV1_2:
        return QStringLiteral("TLS 1.2");
    default:
        return QStringLiteral("TLS");
    }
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
    if (sent && !protocol::endsWithEndMarker(message)) {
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
    // A slice at a time, so a backlog (after a long-open box) never freezes the
    // window: the rest is read on the next pass of the event loop.
    for (int reads = 0; holds_ == 0 && socket_.bytesAvailable() > 0; ++reads) {
        if (reads == kReadsPerSlice) {
            nextSlice_.start(0);
            reading_ = false;
            return;
        }
        // All that has come, so a message the server wrote in one piece is read in
        // one; a read cut only by this size says so, and its last message waits.
        const QByteArray bytes = socket_.read(kReadBufferBytes);
        const bool moreComing = bytes.size() == kReadBufferBytes && socket_.bytesAvailable() > 0;
        emit messageReceived(protocol::decodeWire(bytes.toStdString()), moreComing);
    }
    reading_ = false;
    if (wasConnected_ && holds_ == 0 && socket_.bytesAvailable() == 0 &&
        socket_.state() == QAbstractSocket::UnconnectedState) {
        reportClosed();
    }
}

} // namespace tessel::client
