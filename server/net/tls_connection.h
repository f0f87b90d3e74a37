#pragma once

#include "platform/socket_bio.h"
#include "server/net/connection.h"
#include "server/net/tls_identity.h"

#include <QPointer>
#include <memory>
#include <variant>
#include <vector>

class QSocketNotifier;
class QTimer;
struct ssl_ctx_st;
struct ssl_st;

namespace tessel::server {

class TlsConnection;

// What every TLS connection of one port shares: the certificate and key,
// ready for OpenSSL, and the round of writing at the end of each pass of the
// event loop, in which what each connection was sent in that pass is
// encrypted together.
class TlsContext : public QObject {
    Q_OBJECT

public:
    // The context for identity; what is wrong, in words, when it cannot be used.
    static std::variant<std::shared_ptr<TlsContext>, QString> make(const TlsIdentity& identity);
    ~TlsContext() override;

private:
    explicit TlsContext(ssl_ctx_st* context) : context_(context) {}
    void writeLater(TlsConnection* connection);
    void forget(TlsConnection* connection);
    void writeAll();

    friend class TlsConnection;
    ssl_ctx_st* context_;
    platform::SocketBioMethod socketBio_;
    std::vector<TlsConnection*> writing_;
    bool writePosted_ = false;
};

// A connection on the TLS port: OpenSSL straight on the descriptor, so a
// record goes to the system in one write and an idle connection keeps no
// buffer for records (they are given back between records).
class TlsConnection : public Connection {
    Q_OBJECT

public:
    // Takes descriptor over and begins the server's handshake; null (and the
    // descriptor closed) when no TLS session could be made for it.
    static TlsConnection* fromDescriptor(qintptr descriptor, std::shared_ptr<TlsContext> context,
                                         QObject* parent = nullptr);
    ~TlsConnection() override;

    // How long unsent bytes may keep a closing connection open.
    static constexpr int kClosingLimitMs = 3000;
    // At most this much is decrypted per read turn; the rest waits in the system.
    static constexpr qint64 kReadPerTurn = 64 * 1024;

    Kind kind() const override { return Kind::Tls; }
    QHostAddress peerAddress() const override { return peerAddress_; }
    bool isReady() const override { return ready_; }
    bool isOpen() const override { return ssl_ != nullptr; }
    qint64 bytesAvailable() const override { return incoming_.size(); }
    QByteArray read(qint64 maxSize) override;
    void send(const QByteArray& bytes) override;
    qint64 unsentBytes() const override { return outgoing_.size(); }
    void close() override;
    void abort() override;

private:
    TlsConnection(qintptr descriptor, ssl_st* ssl, std::shared_ptr<TlsContext> context,
                  QObject* parent);
    void readable();
    void writable();
    // Goes on with the handshake; false when the connection failed.
    bool handshake();
    // Hands what is unsent to the system as far as it takes it; false when the
    // connection failed.
    bool writeOut();
    void finishClosing();
    // Whether an OpenSSL call that returned result only waits for the system.
    bool waitsForSystem(int result);

    friend class TlsContext;

    qintptr descriptor_;
    ssl_st* ssl_;
    std::shared_ptr<TlsContext> context_;
    QHostAddress peerAddress_;
    QSocketNotifier* readNotifier_;
    QSocketNotifier* writeNotifier_;
    QByteArray incoming_;
    QByteArray outgoing_;
    bool ready_ = false;
    bool closing_ = false;
    QTimer* closingLimit_ = nullptr;
};

} // namespace tessel::server
