#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <string>

namespace tessel::client {

// The client's one connection to the chat server. One read of at most 512
// bytes is one message; reading can be held while the user answers a box, and
// what arrives meanwhile waits in the connection.
class ChatConnection : public QObject {
    Q_OBJECT

public:
    static constexpr int kConnectTimeoutMs = 15000;

    explicit ChatConnection(QObject* parent = nullptr);

    void connectTo(const QHostAddress& address, quint16 port);

    // Connects again to where the last connectTo went.
    void reconnect() { connectTo(address_, port_); }
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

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
    void messageReceived(const std::string& message);
    void closed();

private:
    void readPending();
    bool write(const std::string& message);
    void sendWaiting();
    void reportClosed();

    QTcpSocket socket_;
    QHostAddress address_;
    quint16 port_ = 0;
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
