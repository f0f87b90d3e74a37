#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <utility>

namespace tessel::server {

// One user's connection, whatever carries it: the listener reads what arrives
// and sends messages without knowing how they travel. Once closed, for
// whatever reason, it says so once and deletes itself.
class Connection : public QObject {
    Q_OBJECT

public:
    enum class Kind { Plain, Tls, Web };

    using QObject::QObject;

    virtual Kind kind() const = 0;
    // A plain connection may be an older peer's, which takes one read as one
    // message: it needs its messages spaced and long lines cut.
    bool isPlain() const { return kind() == Kind::Plain; }
    virtual QHostAddress peerAddress() const = 0;
    // Whether chat can pass: a TLS connection once its handshake is done.
    virtual bool isReady() const = 0;
    virtual bool isOpen() const = 0;

    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray read(qint64 maxSize) = 0;

    // Sends bytes as one message (never joined with another on a plain connection).
    virtual void send(const QByteArray& bytes) = 0;
    // Sent, or queued by the transport itself, and not yet handed to the system.
    virtual qint64 unsentBytes() const = 0;

    // Sends what is unsent, then closes.
    virtual void close() = 0;
    // Closes at once; what is unsent is dropped.
    virtual void abort() = 0;

protected:
    // Says the connection is closed, once, and deletes it later.
    void markClosed() {
        if (closed_) {
            return;
        }
        closed_ = true;
        emit closed();
        deleteLater();
    }
    bool wasClosed() const { return closed_; }
    // Up to maxSize bytes from the front of buffer; the whole buffer is handed
    // over when it all goes, so none is kept.
    static QByteArray takeFront(QByteArray& buffer, qint64 maxSize) {
        if (maxSize >= buffer.size()) {
            return std::exchange(buffer, {});
        }
        QByteArray part = buffer.left(maxSize);
        buffer.remove(0, maxSize);
        return part;
    }

signals:
    void readyRead();
    // A TLS connection finished its handshake.
    void ready();
    // The transport queued something to send by itself (a WebSocket's pong).
    void owedGrew();
    void closed();

private:
    bool closed_ = false;
};

} // namespace tessel::server
