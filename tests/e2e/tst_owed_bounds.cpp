// A real server against connections that take nothing of what they are owed:
// each is dropped once it is owed more than the bound (or, closing, at its
// deadline), and five seconds later the server's memory and descriptors are
// back where they were before it came.

#include "tests/support/raw_peer.h"
#include "tests/support/server_process.h"
#include "tests/support/server_program.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int kWait = 10000;
// How far the server's private memory may stay above idle. AddressSanitizer
// holds back up to 256 MB of what was freed on purpose, and these floods free
// far more than that, so memory is measured in the ordinary build only.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMemoryIsMeasured = false;
#else
constexpr bool kMemoryIsMeasured = true;
#endif
constexpr qint64 kMemoryToleranceKb = 1024;

int openDescriptors(qint64 pid) {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot).size());
}

// A client frame: masked, as every frame from a browser is.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.append(static_cast<char>(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(static_cast<char>(0x80 | payload.size()));
    } else {
        frame.append(static_cast<char>(0x80 | 126));
        frame.append(static_cast<char>(payload.size() >> 8));
        frame.append(static_cast<char>(payload.size() & 0xff));
    }
    const QByteArray mask("\x12\x34\x56\x78", 4);
    frame.append(mask);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        frame.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

// A page's WebSocket over a bare socket, so that it can stop reading.
class RawWebSocket {
public:
    explicit RawWebSocket(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
        socket_.write("GET /chat HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n\r\n");
    }
    bool waitOpen() {
        QByteArray head;
        return QTest::qWaitFor([&] { return (head += socket_.readAll()).contains("\r\n\r\n"); },
                               kWait) &&
               head.startsWith("HTTP/1.1 101");
    }
    void sendText(const QByteArray& json) { socket_.write(clientFrame(0x1, json)); }
    // Reads nothing more: what the server sends piles up on its side.
    void stopReading() { socket_.setReadBufferSize(1); }
    // Pings, as fast as the server takes them, for at most `ms` or until it is dropped.
    void pingFlood(int ms) {
        const QByteArray ping = clientFrame(0x9, QByteArray(125, 'p'));
        QByteArray burst;
        for (int i = 0; i < 500; ++i) {
            burst += ping;
        }
        QElapsedTimer flooding;
        flooding.start();
        while (flooding.elapsed() < ms && isOpen()) {
            if (socket_.bytesToWrite() < 4 * burst.size()) {
                socket_.write(burst);
            }
            QTest::qWait(1);
        }
    }
    bool isOpen() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
};

class Daemon {
public:
    Daemon() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(serverProgram(),
                       {"--headless", "--bind", "127.0.0.1", "--port", "0", "--no-announce",
                        "--message-spacing", "0", "--state-directory", state_.path(),
                        "--control-socket", state_.filePath("control")});
        QByteArray out;
        (void)QTest::qWaitFor(
            [&] {
                out += process_.readAllStandardOutput();
                return out.contains("the operator's controls are kept");
            },
            kWait);
        const QString text = QString::fromUtf8(out);
        plain = QRegularExpression("listening on 127\\.0\\.0\\.1:(\\d+)")
                    .match(text)
                    .captured(1)
                    .toUShort();
        tls = QRegularExpression("listening for TLS on 127\\.0\\.0\\.1:(\\d+)")
                  .match(text)
                  .captured(1)
                  .toUShort();
        web = QRegularExpression("page at http://127\\.0\\.0\\.1:(\\d+)/")
                  .match(text)
                  .captured(1)
                  .toUShort();
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, &process_,
                         [this] { log_ += process_.readAllStandardOutput(); });
    }
    ~Daemon() {
        process_.terminate();
        process_.waitForFinished(kWait);
    }
    qint64 pid() const { return process_.processId(); }
    // Host messages from the operator, each to everyone.
    void say(int times) {
        const QByteArray line = "say " + QByteArray(60, 'x') + '\n';
        for (int i = 0; i < times; ++i) {
            process_.write(line);
        }
    }
    const QByteArray& log() const { return log_; }

    quint16 plain = 0;
    quint16 tls = 0;
    quint16 web = 0;

private:
    QTemporaryDir state_;
    QProcess process_;
    QByteArray log_;
};

const QByteArray kSignOn = R"({"type":"signOn","nickname":"Stuck","character":3})";

} // namespace

class OwedBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void aConnectionThatTakesNothingIsLetGo_data();
    void aConnectionThatTakesNothingIsLetGo();
};

void OwedBoundsTest::aConnectionThatTakesNothingIsLetGo_data() {
    QTest::addColumn<QString>("who");
    QTest::newRow("a WebSocket that never signs on, pinging") << QStringLiteral("ping");
    QTest::newRow("a signed-on WebSocket, pinging") << QStringLiteral("signed-on ping");
    QTest::newRow("a page that signs off with data owed") << QStringLiteral("sign-off");
    QTest::newRow("a TLS peer") << QStringLiteral("tls");
    QTest::newRow("a plain peer") << QStringLiteral("plain");
}

void OwedBoundsTest::aConnectionThatTakesNothingIsLetGo() {
    QFETCH(QString, who);
    Daemon server;
    QVERIFY(server.plain != 0 && server.tls != 0 && server.web != 0);
    QTest::qWait(300);
    const qint64 idleKb = privateKbOf(server.pid());
    const int idleDescriptors = openDescriptors(server.pid());

    // Someone who reads, to show the chat goes on.
    auto reader = std::make_unique<RawPeer>(server.plain);
    QVERIFY(reader->waitConnected());
    reader->send("<LOGIN> Reader(1 )");
    QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("Reader(1 )"), kWait);

    std::function<bool()> stillOpen;
    std::unique_ptr<RawWebSocket> page;
    std::unique_ptr<RawPeer> peer;
    if (who.contains(QStringLiteral("ping")) || who == QStringLiteral("sign-off")) {
        page = std::make_unique<RawWebSocket>(server.web);
        QVERIFY(page->waitOpen());
        if (who != QStringLiteral("ping")) {
            page->sendText(kSignOn);
            QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("Stuck(3 )"), kWait);
        }
        page->stopReading();
        stillOpen = [&page] {
            return page->isOpen();
        };
        if (who == QStringLiteral("sign-off")) {
            // Owed a good deal, though less than the bound, it signs off.
            server.say(2000);
            QTest::qWait(1000);
            page->sendText(R"({"type":"signOff"})");
            QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("Stuck has disconnected."), kWait);
        } else {
            page->pingFlood(8000);
        }
    } else {
        const bool tls = who == QStringLiteral("tls");
        peer = std::make_unique<RawPeer>(tls ? server.tls : server.plain, QHostAddress::LocalHost,
                                         tls ? RawPeer::Security::Tls : RawPeer::Security::Plain);
        QVERIFY(peer->waitConnected());
        peer->send("<LOGIN> Stuck(3 )");
        QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("Stuck(3 )"), kWait);
        // Qt would read for it in the background; with nobody reading and a tiny
        // buffer it stops, like a peer that does not read.
        QObject::disconnect(&peer->socket(), &QTcpSocket::readyRead, nullptr, nullptr);
        peer->socket().setReadBufferSize(16);
        stillOpen = [&peer] {
            return peer->socket().state() == QAbstractSocket::ConnectedState;
        };
        for (int round = 0; round < 40 && stillOpen(); ++round) {
            server.say(5000);
            QTest::qWait(250);
        }
    }
    // Dropped: its descriptor is closed, and the slot it held is free.
    QTRY_VERIFY_WITH_TIMEOUT(openDescriptors(server.pid()) <= idleDescriptors + 1, kWait);
    if (who != QStringLiteral("ping")) {
        QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("Stuck has disconnected."), kWait);
    }
    reader->send("<CURROOM:The Lobby><Reader> still here  <END>");
    QTRY_VERIFY_WITH_TIMEOUT(reader->received().contains("<Reader> still here"), kWait);

    reader.reset();
    page.reset();
    peer.reset();
    QTest::qWait(5000);
    QCOMPARE(openDescriptors(server.pid()), idleDescriptors);
    const qint64 nowKb = privateKbOf(server.pid());
    QVERIFY2(
        !kMemoryIsMeasured || nowKb - idleKb < kMemoryToleranceKb,
        qPrintable(
            QStringLiteral("private memory %1 KB when idle, %2 KB after").arg(idleKb).arg(nowKb)));
}

QTEST_GUILESS_MAIN(OwedBoundsTest)
#include "tst_owed_bounds.moc"
