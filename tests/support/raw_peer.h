#pragma once

#include "protocol/wire.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QTest>
#include <utility>
#include <vector>

// A chat peer made of a bare TCP socket: it speaks the wire encoding and keeps
// every read it got, decoded, with the time it arrived.
class RawPeer : public QObject {
public:
    enum class Security { Plain, Tls };

    explicit RawPeer(quint16 port, const QHostAddress& address = QHostAddress::LocalHost,
                     Security security = Security::Plain)
        : tls_(security == Security::Tls) {
        clock_.start();
        connect(&socket_, &QTcpSocket::readyRead, this, [this] {
            const auto bytes = socket_.readAll().toStdString();
            const auto text = QByteArray::fromStdString(tessel::protocol::decodeWire(bytes));
            all_ += text;
            reads_.emplace_back(clock_.elapsed(), text);
        });
        if (tls_) {
            // The server's own certificate is taken as it comes; tests compare its fingerprint.
            socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket_.connectToHostEncrypted(address.toString(), port);
        } else {
            socket_.connectToHost(address, port);
        }
    }

    bool waitConnected() {
        return tls_ ? socket_.waitForEncrypted(5000) : socket_.waitForConnected(5000);
    }

    void send(const QByteArray& text) {
        socket_.write(QByteArray::fromStdString(tessel::protocol::encodeWire(text.toStdString())));
    }

    void sendRaw(const QByteArray& bytes) { socket_.write(bytes); }

    // Everything received so far, decoded and joined.
    const QByteArray& received() const { return all_; }
    void clear() {
        all_.clear();
        reads_.clear();
    }

    // Milliseconds since the peer was made when the first read holding text arrived, or -1.
    qint64 arrivalOf(const QByteArray& text) const {
        for (const auto& [at, read] : reads_) {
            if (read.contains(text)) {
                return at;
            }
        }
        return -1;
    }

    qint64 now() const { return clock_.elapsed(); }
    // Each read, decoded, with the milliseconds since the peer was made when it came.
    const std::vector<std::pair<qint64, QByteArray>>& reads() const { return reads_; }
    QSslSocket& socket() { return socket_; }

private:
    bool tls_ = false;
    QSslSocket socket_;
    QElapsedTimer clock_;
    QByteArray all_;
    std::vector<std::pair<qint64, QByteArray>> reads_;
};
