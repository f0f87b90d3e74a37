#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <deque>
#include <string>

namespace tessel::client {

// The client's one connection to the chat server. Each read takes all that has
// come (the session joins what a read cut); reading can be held while the user
// answers a box, and what arrives meanwhile waits in the connection.
class ChatConnection : public QObject {
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 15000;
    // How long an encrypted connection may take before the plain port is tried:
    // where the TLS port drops what it is sent, signing on waits no longer than
    // this for it.
    static constexpr int kTlsTryMs = 1000;
    // How long a host whose identity is kept may take: it is never left for the
    // plain port on its own, so a slow link is given its time.
    static constexpr int kPinnedTlsTryMs = 10000;

    // Where a connection goes: TLS on tlsPort first (0: no TLS), then, when that
    // fails and plainAllowed, the plain port. host is the name the user gave.
    // pinned: the host's identity is kept, so TLS is waited for longer and a
    // failure is reported (Failure::PinnedUnreachable) instead of going plain.
    struct WayIn {
        QString host;
        QHostAddress address;
        quint16 plainPort = 0;
        quint16 tlsPort = 0;
        bool plainAllowed = true;
        bool pinned = false;
    };

    // Why the last attempt failed.
    enum class Failure { Unreachable, OnlyPlain, PinnedUnreachable };

    explicit ChatConnection(QObject* parent = nullptr);

    // connected() comes once chat can flow (after the TLS handshake), else connectFailed().
    void open(const WayIn& way);
    // A plain connection, without trying TLS.
    void connectTo(const QHostAddress& address, quint16 port) {
        open({address.toString(), address, port, 0, true});
    }

    // Connects again the way the last open went.
    void reconnect() { open(way_); }
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    const WayIn& wayIn() const { return way_; }
    Failure failure() const { return failure_; }
    // Why the last plain connection did not come: refused, no answer in time, or another error.
    QAbstractSocket::SocketError plainError() const { return plainError_; }
    bool isEncrypted() const { return socket_.isEncrypted(); }
    QSslCertificate peerCertificate() const { return socket_.peerCertificate(); }
    // "TLS 1.3", for telling the user.
    QString securityName() const;

    // Sends one message in one write; false when it cannot be sent. A message
    // without an end marker (a request, a whisper) is followed by a short pause
    // before the next, which waits meanwhile: the server could not tell the two
    // apart if they reached it in one read.
    bool send(const std::string& message);

    static constexpr int kUnmarkedGapMs = 100;

    // What the connection holds unread at most; the rest waits in the system.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;
    // Reads handled before the window gets a turn.
    static constexpr int kReadsPerSlice = 16;

    void holdReading();
    void resumeReading();

    // What has come and not been read yet, in this program's memory.
    qint64 unreadBytes() const { return socket_.bytesAvailable(); }

    // Closes at once, without saying goodbye.
    void abort();

signals:
    void connected();
    void connectFailed();
    // A decoded read; moreComing: it stopped only because the read buffer was full.
    void messageReceived(const std::string& read, bool moreComing);
    void closed();

private:
    void readPending();
    bool write(const std::string& message);
    void sendWaiting();
    void reportClosed();
    void attempt(bool tls);
    void attemptFailed();
    void came();

    QSslSocket socket_;
    WayIn way_;
    bool tryingTls_ = false;
    Failure failure_ = Failure::Unreachable;
    QAbstractSocket::SocketError plainError_ = QAbstractSocket::UnknownSocketError;
    QTimer connectTimer_;
    QTimer gap_;
    QTimer nextSlice_;
    std::deque<std::string> waiting_;
    int holds_ = 0;
    bool reading_ = false;
    bool closedReported_ = false;
    bool wasConnected_ = false; // the connection now being made or used came up
};

} // namespace tessel::client
