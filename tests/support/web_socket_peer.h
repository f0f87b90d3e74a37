#pragma once

#include "tests/support/web_socket_frames.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <vector>

// A page's WebSocket over a bare socket, so that it can also stop reading: it
// asks for the upgrade, sends text frames and keeps the server's text frames
// as JSON objects.
class RawWebSocket {
public:
    static constexpr int kWaitMs = 10000;

    explicit RawWebSocket(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.write(pageUpgradeRequest(port));
    }
    bool waitOpen() {
        const bool open = QTest::qWaitFor(
            [&] {
                buffer_ += socket_.readAll();
                return buffer_.contains("\r\n\r\n");
            },
            kWaitMs);
        if (!open || !buffer_.startsWith("HTTP/1.1 101")) {
            return false;
        }
        buffer_.remove(0, buffer_.indexOf("\r\n\r\n") + 4);
        return true;
    }
    void sendText(const QByteArray& json) { socket_.write(clientFrame(0x1, json)); }
    // Every text frame the server sent so far, as JSON.
    const std::vector<QJsonObject>& received() {
        buffer_ += socket_.readAll();
        readFrames();
        return received_;
    }
    // The events of kind type received so far.
    std::vector<QJsonObject> receivedOf(const QString& type) {
        std::vector<QJsonObject> found;
        for (const auto& object : received()) {
            if (object.value(QStringLiteral("type")).toString() == type) {
                found.push_back(object);
            }
        }
        return found;
    }
    // Whether an event of kind type whose key holds text came.
    bool got(const QString& type, const QString& key, const QString& text) {
        for (const auto& object : receivedOf(type)) {
            if (object.value(key).toString().contains(text)) {
                return true;
            }
        }
        return false;
    }
    // Reads nothing more: what the server sends piles up on its side.
    void stopReading() { socket_.setReadBufferSize(1); }
    // Pings, as fast as the server takes them, for at most `ms` or until it is dropped.
    void pingFlood(int ms) {
        const QByteArray ping = clientFrame(0x9, QByteArray(125, 'p'));
        QByteArray burst;
        for (int i = 0; i < 500; ++i) {
            burst += ping;
        }
        QElapsedTimer flooding;
        flooding.start();
        while (flooding.elapsed() < ms && isOpen()) {
            if (socket_.bytesToWrite() < 4 * burst.size()) {
                socket_.write(burst);
            }
            QTest::qWait(1);
        }
    }
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }

private:
    void readFrames() {
        for (const QByteArray& text : takeServerTextFrames(buffer_)) {
            received_.push_back(QJsonDocument::fromJson(text).object());
        }
    }

    QTcpSocket socket_;
    QByteArray buffer_;
    std::vector<QJsonObject> received_;
};
