/*
 * Tests the server's two kinds of connection, plain and TLS, from a real client socket on the
 * loopback address. The first test step builds one TLS context that every TLS server in the run
 * shares. Each test first calls open or openBareTls, which starts a fresh ConnectionServer,
 * connects a client to it and catches the server's side through connectionArrived. The test then
 * drives sending, closing, handshake failures and heavy reads through that server-side connection.
 * The init and cleanup steps give each test a new client and tear down the client before the
 * server.
 */
#include "server/net/connection_server.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using tessel::server::Connection;
using tessel::server::ConnectionServer;
using tessel::server::TlsConnection;
using tessel::server::TlsContext;

// QTest data columns and QFETCH need a registered metatype, so the Kind enum can only serve as the
// "kind" column after this.
Q_DECLARE_METATYPE(Connection::Kind)

// Both kinds of connection the server takes: what is sent arrives whole and in
// order however little the peer reads, a closing connection sends what it
// owes first, and a peer that goes is noticed.
class ConnectionsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aSmallPlainMessageGoesStraightToTheSystem();
    void whatThePeerDoesNotReadYetArrivesInOrder_data();
    void whatThePeerDoesNotReadYetArrivesInOrder();
    void closingSendsWhatIsOwedFirst_data();
    void closingSendsWhatIsOwedFirst();
    void aPeerThatGoesIsNoticed_data();
    void aPeerThatGoesIsNoticed();
    void aPeerThatGoesWhileWrittenToIsNoticed_data();
    void aPeerThatGoesWhileWrittenToIsNoticed();
    void aTlsConnectionIsReadyOnlyAfterItsHandshake();
    void aPeerThatSpeaksNoTlsIsClosed();
    void aTlsFloodIsReadInBoundedTurns();

private:
    // Opens a connection of kind to the server; false when it did not come.
    bool open(Connection::Kind kind);
    // Opens a TCP connection to a TLS server that says nothing; false when none came.
    bool openBareTls(QTcpSocket& bare);
    static void addKinds();

    // Holds the TLS identity files for the whole run and is removed with the test object.
    QTemporaryDir folder_;
    // Made once in initTestCase; open hands it to a server only for TLS rows, and openBareTls
    // always does.
    std::shared_ptr<TlsContext> tls_;
    std::unique_ptr<ConnectionServer> server_;
    std::unique_ptr<QSslSocket> peer_;
    // Becomes null by itself when the server deletes its connection, so tests can wait on isNull
    // to see a connection let go.
    QPointer<Connection> served_;
};

void ConnectionsTest::initTestCase() {
    const auto identity = tessel::server::keptTlsIdentity(folder_.path(), "localhost");
    QVERIFY(std::holds_alternative<tessel::server::TlsIdentity>(identity));
    auto context = TlsContext::make(std::get<tessel::server::TlsIdentity>(identity));
    QVERIFY(std::holds_alternative<std::shared_ptr<TlsContext>>(context));
    tls_ = std::get<std::shared_ptr<TlsContext>>(context);
}

void ConnectionsTest::init() {
    // Clears any pointer left from the previous test, so the waits in open cannot be met by an old
    // connection.
    served_ = nullptr;
    peer_ = std::make_unique<QSslSocket>();
    // The client does not check the server's certificate, so the handshake does not depend on
    // whether the kept identity is trusted.
    peer_->setPeerVerifyMode(QSslSocket::VerifyNone);
}

void ConnectionsTest::cleanup() {
    peer_.reset();
    server_.reset();
}

void ConnectionsTest::addKinds() {
    QTest::addColumn<Connection::Kind>("kind");
    QTest::newRow("plain") << Connection::Kind::Plain;
    QTest::newRow("TLS") << Connection::Kind::Tls;
}

bool ConnectionsTest::open(Connection::Kind kind) {
    const bool tls = kind == Connection::Kind::Tls;
    // A null context gives a plain server; the shared context gives a TLS one.
    server_ = std::make_unique<ConnectionServer>(tls ? tls_ : nullptr);
    connect(server_.get(), &ConnectionServer::connectionArrived, this,
            [this](Connection* connection) { served_ = connection; });
    // Port 0 makes the system pick a free port, read back through serverPort.
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    if (tls) {
        // The server's side of the handshake runs on this thread's loop too.
        peer_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->serverPort());
        if (!QTest::qWaitFor([this] { return peer_->isEncrypted(); }, 5000)) {
            return false;
        }
    } else {
        peer_->connectToHost(QHostAddress::LocalHost, server_->serverPort());
        if (!peer_->waitForConnected(5000)) {
            return false;
        }
    }
    // The connection counts as opened only when the server's side is ready, reports the kind asked
    // for, and sees the loopback address as its peer.
    return QTest::qWaitFor([this] { return served_ && served_->isReady(); }, 5000) &&
           served_->kind() == kind &&
           served_->peerAddress() == QHostAddress(QHostAddress::LocalHost);
}

bool ConnectionsTest::openBareTls(QTcpSocket& bare) {
    server_ = std::make_unique<ConnectionServer>(tls_);
    connect(server_.get(), &ConnectionServer::connectionArrived, this,
            [this](Connection* connection) { served_ = connection; });
    if (!server_->listen(QHostAddress::LocalHost, 0)) {
        return false;
    }
    bare.connectToHost(QHostAddress::LocalHost, server_->serverPort());
    // Waits only until a connection arrives, not until it is ready: a bare TCP client never
    // handshakes, so it would never become ready.
    return bare.waitForConnected(5000) && QTest::qWaitFor([this] { return !served_.isNull(); });
}

void ConnectionsTest::aSmallPlainMessageGoesStraightToTheSystem() {
    QVERIFY(open(Connection::Kind::Plain));
    served_->send("<CURROOM:The Lobby><Ann> hi  <END>");
    // Nothing waits in the connection: the system has it already.
    QCOMPARE(served_->unsentBytes(), qint64(0));
    // The message is 34 bytes long, so this waits until all of it has arrived.
    QTRY_VERIFY(peer_->bytesAvailable() >= 34);
    QCOMPARE(peer_->readAll(), QByteArray("<CURROOM:The Lobby><Ann> hi  <END>"));
}

void ConnectionsTest::whatThePeerDoesNotReadYetArrivesInOrder_data() {
    addKinds();
}

void ConnectionsTest::whatThePeerDoesNotReadYetArrivesInOrder() {
    QFETCH(Connection::Kind, kind);
    // The peer takes little off the system while the test does not read.
    peer_->setReadBufferSize(64 * 1024);
    QVERIFY(open(kind));
    // Far more than the system's buffers hold while the peer reads nothing.
    QByteArray expected;
    bool waited = false;
    // Each message is 30 + 6 + 400 + 7 = 443 bytes, so 20000 of them make 8,860,000 bytes;
    // zero-padding the number, so that 42 becomes 000042, keeps every message the same length.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray message = "<CURROOM:The Lobby><Ann> line " +
                                   QByteArray::number(i).rightJustified(6, '0') +
                                   QByteArray(400, 'x') + "  <END>";
        served_->send(message);
        expected += message;
        if (i % 1000 == 999) {
            // Every 1000 messages the event loop runs, letting the connection push queued bytes
            // while sending goes on.
            QCoreApplication::processEvents();
        }
        // Set once any send leaves bytes queued, which shows the queued path was actually taken.
        waited = waited || served_->unsentBytes() > 0;
    }
    QVERIFY2(waited, "the system took everything; the test sent too little");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += peer_->readAll()).size() >= expected.size(), 20000);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void ConnectionsTest::closingSendsWhatIsOwedFirst_data() {
    addKinds();
}

void ConnectionsTest::closingSendsWhatIsOwedFirst() {
    QFETCH(Connection::Kind, kind);
    QVERIFY(open(kind));
    // 300000 bytes plus an 8-byte marker, far more than one write hands to the system, so close
    // has bytes still owed.
    const QByteArray goodbye = QByteArray(300000, 'g') + "<CLOSED>";
    served_->send(goodbye);
    // The spy is attached before close, so a closed signal emitted during close is not missed.
    QSignalSpy closed(served_.data(), &Connection::closed);
    served_->close();
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += peer_->readAll()).endsWith("<CLOSED>"), 10000);
    QCOMPARE(received, goodbye);
    QTRY_COMPARE(closed.count(), 1);
    // After closing, the connection deletes itself.
    QTRY_VERIFY(served_.isNull());
}

void ConnectionsTest::aPeerThatGoesIsNoticed_data() {
    addKinds();
}

void ConnectionsTest::aPeerThatGoesIsNoticed() {
    QFETCH(Connection::Kind, kind);
    QVERIFY(open(kind));
    int closed = 0;
    bool openWhenClosed = true;
    // The handler runs while the connection still exists, and it records how often closed fired
    // and whether isOpen was already false by then.
    connect(served_.data(), &Connection::closed, this, [&] {
        ++closed;
        openWhenClosed = served_->isOpen();
        // Writing to it now is harmless.
        served_->send("late");
    });
    // The client leaves unread data behind, so the server notices the peer going while input is
    // still pending.
    peer_->write("last words");
    peer_->flush();
    peer_->close();
    // It goes by itself.
    QTRY_VERIFY(served_.isNull());
    QCOMPARE(closed, 1);
    QVERIFY(!openWhenClosed);
}

void ConnectionsTest::aPeerThatGoesWhileWrittenToIsNoticed_data() {
    addKinds();
}

void ConnectionsTest::aPeerThatGoesWhileWrittenToIsNoticed() {
    QFETCH(Connection::Kind, kind);
    QVERIFY(open(kind));
    QSignalSpy closed(served_.data(), &Connection::closed);
    peer_->close();
    // Writing to a connection the peer closed fails, and the connection says so.
    const QByteArray chunk(1024 * 1024, 'w');
    // Sends at most 400 chunks of 1 MiB, 5 ms apart, and stops at the first closed signal, so a
    // second signal would show up in the count.
    for (int i = 0; i < 400 && closed.isEmpty(); ++i) {
        served_->send(chunk);
        QTest::qWait(5);
    }
    QCOMPARE(closed.count(), 1);
}

void ConnectionsTest::aTlsConnectionIsReadyOnlyAfterItsHandshake() {
    // A plain TCP client that never starts the TLS handshake.
    QTcpSocket bare;
    QVERIFY(openBareTls(bare));
    QCOMPARE(served_->kind(), Connection::Kind::Tls);
    QVERIFY(!served_->isReady());
    // What is sent before the handshake waits for it.
    served_->send("<welcome>");
    QSignalSpy ready(served_.data(), &Connection::ready);
    // Dropping the bare client before any handshake must delete the connection without ready ever
    // firing.
    bare.abort();
    QTRY_VERIFY(served_.isNull());
    QCOMPARE(ready.count(), 0);

    // A second client reaches the same server, this time with a handshake, and arrives as a new
    // connection.
    peer_->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server_->serverPort());
    QTRY_VERIFY(served_);
    QSignalSpy readyAgain(served_.data(), &Connection::ready);
    // Only this connection's copy can reach the client, because the first copy went to the aborted
    // connection.
    served_->send("<welcome>");
    QTRY_COMPARE(readyAgain.count(), 1);
    QTRY_VERIFY(peer_->isEncrypted());
    QByteArray received;
    QTRY_VERIFY((received += peer_->readAll()).size() >= 9);
    QCOMPARE(received, QByteArray("<welcome>"));
}

void ConnectionsTest::aPeerThatSpeaksNoTlsIsClosed() {
    QTcpSocket bare;
    QVERIFY(openBareTls(bare));
    QSignalSpy closed(served_.data(), &Connection::closed);
    // 600 bytes that are not a TLS handshake make the server close the connection, which the bare
    // client then sees as disconnected.
    bare.write(QByteArray(600, '<'));
    QTRY_COMPARE(closed.count(), 1);
    QTRY_COMPARE(bare.state(), QAbstractSocket::UnconnectedState);
}

void ConnectionsTest::aTlsFloodIsReadInBoundedTurns() {
    QVERIFY(open(Connection::Kind::Tls));
    QByteArray received;
    qint64 mostAtOnce = 0;
    connect(served_.data(), &Connection::readyRead, this, [&] {
        // Records the largest amount the connection offered in a single readyRead.
        mostAtOnce = std::max(mostAtOnce, served_->bytesAvailable());
        received += served_->read(served_->bytesAvailable());
    });
    const QByteArray flood(4 * 1024 * 1024, 'f');
    peer_->write(flood);
    QTRY_VERIFY_WITH_TIMEOUT(received.size() >= flood.size(), 20000);
    QVERIFY(received == flood);
    // One turn's reading ends within a record of the bound, so others get theirs.
    QVERIFY2(mostAtOnce <= TlsConnection::kReadPerTurn + 16 * 1024,
             QByteArray::number(mostAtOnce).constData());
}

QTEST_MAIN(ConnectionsTest)
#include "tst_connections.moc"
