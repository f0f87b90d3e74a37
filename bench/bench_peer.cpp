/*
 * Connects a benchmark peer to a loopback port, plain or over TLS, and notes the shared clock's
 * nanoseconds at the first read that holds each mark of the form m<digits>x. Both send and read
 * pass bytes through the wire encoding unless raw is set. The decoded text is kept in a trimmed
 * buffer for the waits to search.
 */
#include "bench/bench_peer.h"

#include "protocol/wire.h"

#include <QRegularExpression>

BenchPeer::BenchPeer(quint16 port, const QElapsedTimer& clock, bool tls)
    : clock_(clock), tls_(tls) {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&socket_, &QTcpSocket::readyRead, this, &BenchPeer::read);
    if (tls) {
        socket_.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    } else {
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
}

bool BenchPeer::waitConnected() {
    return tls_ ? socket_.waitForEncrypted(5000) : socket_.waitForConnected(5000);
}

void BenchPeer::send(const QByteArray& text) {
    socket_.write(
        raw_ ? text : QByteArray::fromStdString(tessel::protocol::encodeWire(text.toStdString())));
    socket_.flush();
}

void BenchPeer::close() {
    socket_.disconnectFromHost();
}

qint64 BenchPeer::arrivalOf(int mark) const {
    const auto found = arrivals_.find(mark);
    return found == arrivals_.end() ? -1 : found->second;
}

void BenchPeer::read() {
    // The stamp is taken before readAll, so decoding and matching add nothing to the arrival time.
    const qint64 now = clock_.nsecsElapsed();
    const QByteArray bytes = socket_.readAll();
    const QByteArray text =
        raw_ ? bytes : QByteArray::fromStdString(tessel::protocol::decodeWire(bytes.toStdString()));
    static const QRegularExpression kMark(QStringLiteral("m(\\d+)x"));
    auto marks = kMark.globalMatch(QString::fromLatin1(text));
    while (marks.hasNext()) {
        // emplace leaves an existing key alone, so a mark seen twice keeps its first arrival.
        arrivals_.emplace(marks.next().captured(1).toInt(), now);
    }
    // Only the recent past matters to the waits; keep memory flat over long runs.
    received_ += text;
    // Past 64 KiB only the newest 16 KiB stay; for example, 70,000 bytes drop to 16,384.
    if (received_.size() > 64 * 1024) {
        received_ = received_.right(16 * 1024);
    }
}
