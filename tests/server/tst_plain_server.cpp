#include "server/net/plain_server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

using tessel::server::PlainServer;
using tessel::server::sendNow;

// The plain port's sockets are unbuffered and written straight to the system:
// what the system cannot take at once must still arrive, whole and in order.
class PlainServerTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aSmallMessageGoesStraightToTheSystem();
    void whatTheSystemCannotTakeWaitsAndArrivesInOrder();
    void aClosedPeerIsNoticed();

private:
    PlainServer server_;
    std::unique_ptr<QTcpSocket> peer_;
    QTcpSocket* served_ = nullptr;
};

void PlainServerTest::init() {
    server_.close();
    QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
    peer_ = std::make_unique<QTcpSocket>();
    peer_->connectToHost(QHostAddress::LocalHost, server_.serverPort());
    QVERIFY(peer_->waitForConnected(5000));
    QTRY_VERIFY(server_.hasPendingConnections());
    served_ = server_.nextPendingConnection();
    QVERIFY(served_->openMode() & QIODevice::Unbuffered);
}

void PlainServerTest::aSmallMessageGoesStraightToTheSystem() {
    sendNow(*served_, "<CURROOM:The Lobby><Ann> hi  <END>", true);
    // Nothing waits in the socket: the system has it already.
    QCOMPARE(served_->bytesToWrite(), qint64(0));
    QTRY_VERIFY(peer_->bytesAvailable() >= 34);
    QCOMPARE(peer_->readAll(), QByteArray("<CURROOM:The Lobby><Ann> hi  <END>"));
}

void PlainServerTest::whatTheSystemCannotTakeWaitsAndArrivesInOrder() {
    // Far more than the system's buffers hold while the peer reads nothing.
    QByteArray expected;
    bool waited = false;
    for (int i = 0; i < 20000; ++i) {
        const QByteArray message = "<CURROOM:The Lobby><Ann> line " +
                                   QByteArray::number(i).rightJustified(6, '0') +
                                   QByteArray(400, 'x') + "  <END>";
        sendNow(*served_, message, true);
        expected += message;
        waited = waited || served_->bytesToWrite() > 0;
    }
    QVERIFY2(waited, "the system took everything; the test sent too little");
    QByteArray received;
    QTRY_VERIFY_WITH_TIMEOUT((received += peer_->readAll()).size() >= expected.size(), 20000);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void PlainServerTest::aClosedPeerIsNoticed() {
    QSignalSpy disconnected(served_, &QTcpSocket::disconnected);
    peer_->close();
    QTRY_COMPARE(disconnected.count(), 1);
    // Writing to it afterwards is harmless.
    sendNow(*served_, "late", true);
}

QTEST_MAIN(PlainServerTest)
#include "tst_plain_server.moc"
