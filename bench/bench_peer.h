#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <map>

// A chat peer for the benchmark: a bare socket that notes when each numbered
// mark ("m123x") first reaches it, on a clock the whole benchmark shares.
class BenchPeer : public QObject {
public:
    BenchPeer(quint16 port, const QElapsedTimer& clock);

    bool waitConnected();
    void send(const QByteArray& text);
    void close();

    // Everything received so far, decoded.
    const QByteArray& received() const { return received_; }

    // Nanoseconds on the shared clock when mark first arrived, or -1.
    qint64 arrivalOf(int mark) const;

    QTcpSocket& socket() { return socket_; }

private:
    void read();

    const QElapsedTimer& clock_;
    QTcpSocket socket_;
    QByteArray received_;
    std::map<int, qint64> arrivals_;
};
