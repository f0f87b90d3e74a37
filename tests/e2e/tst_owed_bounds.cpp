// A real server against connections that take nothing of what they are owed:
// each is dropped once it is owed more than the bound (or, closing, at its
// deadline), and five seconds later the server's memory and descriptors are
// back where they were before it came.

#include "tests/support/daemon.h"
#include "tests/support/raw_peer.h"
#include "tests/support/server_process.h"
#include "tests/support/web_socket_peer.h"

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
