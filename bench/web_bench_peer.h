#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <map>

// A page for the benchmark: a WebSocket over a bare socket that sends the
// page's JSON requests and notes when each numbered mark ("m123x") first
// reaches it, on the clock the whole benchmark shares.
class WebBenchPeer : public QObject {
public:
    WebBenchPeer(quint16 port, const QElapsedTimer& clock);

    // Whether the upgrade to a WebSocket was answered.
    bool waitOpen();
    // One request, as one text frame.
    void send(const QByteArray& json);
    void close();

    // Every text frame received so far, joined.
    const QByteArray& received() const { return received_; }
    // Nanoseconds on the shared clock when mark first arrived, or -1.
    qint64 arrivalOf(int mark) const;

private:
    void read();

    const QElapsedTimer& clock_;
    QTcpSocket socket_;
    bool open_ = false;
    QByteArray buffer_;
    QByteArray received_;
    std::map<int, qint64> arrivals_;
};
