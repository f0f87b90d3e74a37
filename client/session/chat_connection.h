#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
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
    bool isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // Sends one message in one write; false when it was not sent.
    bool send(const std::string& message);

    void holdReading();
    void resumeReading();

    // Closes at once, without saying goodbye.
    void abort();

signals:
    void connected();
    void connectFailed();
    void messageReceived(const std::string& message);
    void closed();

private:
    void readPending();
    void reportClosed();

    QTcpSocket socket_;
    QTimer connectTimer_;
    int holds_ = 0;
    bool reading_ = false;
    bool closedReported_ = false;
};

} // namespace tessel::client
