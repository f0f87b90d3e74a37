#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSslSocket>
#include <map>

// A chat peer for the benchmark: a bare socket that notes when each numbered
// mark ("m123x") first reaches it, on a clock the whole benchmark shares.
class BenchPeer : public QObject {
public:
    // tls: over the server's TLS port, its own certificate taken as it comes.
    BenchPeer(quint16 port, const QElapsedTimer& clock, bool tls = false);

    bool waitConnected();
    // Sends and reads bytes as they are, for a server of another protocol.
    void setRaw(bool raw) { raw_ = raw; }
    void send(const QByteArray& text);
    void close();

    // Everything received so far, decoded.
    const QByteArray& received() const { return received_; }

    // Nanoseconds on the shared clock when mark first arrived, or -1.
    qint64 arrivalOf(int mark) const;
    // The marks that have arrived, with when.
    const std::map<int, qint64>& arrivals() const { return arrivals_; }

    QSslSocket& socket() { return socket_; }

private:
    void read();

    const QElapsedTimer& clock_;
    bool tls_ = false;
    bool raw_ = false;
    QSslSocket socket_;
    QByteArray received_;
    std::map<int, qint64> arrivals_;
};
