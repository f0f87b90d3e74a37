/*
 * Plays one page for the benchmark. The constructor starts connecting and queues the upgrade
 * request at once, and waitOpen pumps the socket until the 101 reply has been seen. Before the
 * reply header is complete, read only gathers bytes. After it, each complete server text frame is
 * scanned for marks and added to the received text.
 */
#include "bench/web_bench_peer.h"

#include "tests/support/web_socket_frames.h"

#include <QRegularExpression>

WebBenchPeer::WebBenchPeer(quint16 port, const QElapsedTimer& clock) : clock_(clock) {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(&socket_, &QTcpSocket::readyRead, this, &WebBenchPeer::read);
    socket_.connectToHost(QHostAddress::LocalHost, port);
    socket_.write(pageUpgradeRequest(port));
}

bool WebBenchPeer::waitOpen() {
    QElapsedTimer waited;
    waited.start();
    // Gives up after five seconds or once the socket drops. waitForReadyRead lets readyRead fire,
    // which runs read and may set open_.
    while (!open_ && waited.elapsed() < 5000 &&
           socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.waitForReadyRead(100);
    }
    return open_;
}

void WebBenchPeer::send(const QByteArray& json) {
    socket_.write(clientFrame(0x1, json));
    socket_.flush();
}

void WebBenchPeer::close() {
    socket_.disconnectFromHost();
}

qint64 WebBenchPeer::arrivalOf(int mark) const {
    const auto found = arrivals_.find(mark);
    return found == arrivals_.end() ? -1 : found->second;
}

void WebBenchPeer::read() {
    // Taken before parsing, so every mark in this batch gets the moment its bytes were read.
    const qint64 now = clock_.nsecsElapsed();
    buffer_ += socket_.readAll();
    if (!open_) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        open_ = buffer_.startsWith("HTTP/1.1 101");
        buffer_.remove(0, end + 4);
    }
    static const QRegularExpression kMark(QStringLiteral("m(\\d+)x"));
    for (const QByteArray& text : takeServerTextFrames(buffer_)) {
        auto marks = kMark.globalMatch(QString::fromUtf8(text));
        while (marks.hasNext()) {
            // emplace keeps the first arrival: a second "m12x" leaves mark 12's time unchanged.
            arrivals_.emplace(marks.next().captured(1).toInt(), now);
        }
        received_ += text;
    }
    // Only the recent past matters to the waits; keep memory flat over long runs.
    if (received_.size() > 64 * 1024) {
        // For example, at 64 KiB plus one byte the text shrinks to its last 16 KiB.
        received_ = received_.right(16 * 1024);
    }
}
