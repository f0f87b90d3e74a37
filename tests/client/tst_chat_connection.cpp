// The client's connection under a server that sends more than the user reads:
// while reading is held nothing piles up in the client, and afterwards the
// backlog is read a slice at a time with the window getting its turns; and
// messages that pile up reach the session whole, whatever their kind.

#include "client/session/chat_connection.h"
#include "protocol/message_split.h"
#include "protocol/wire.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using tessel::client::ChatConnection;

namespace {

// Connects connection to a server of the test's own; the server's side of it,
// or null when it did not come up.
QTcpSocket* connectThrough(QTcpServer& server, ChatConnection& connection) {
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        return nullptr;
    }
    QSignalSpy connected(&connection, &ChatConnection::connected);
    connection.connectTo(QHostAddress::LocalHost, server.serverPort());
    if (!connected.wait(5000) ||
        !(server.hasPendingConnections() || server.waitForNewConnection(5000))) {
        return nullptr;
    }
    return server.nextPendingConnection();
}

} // namespace

class ChatConnectionTest : public QObject {
    Q_OBJECT

private slots:
    void aHeldConnectionLeavesTheFloodInTheSystem();
    void messagesPiledUpPast512ByteBoundariesArriveWhole();
};

void ChatConnectionTest::messagesPiledUpPast512ByteBoundariesArriveWhole() {
    QTcpServer server;
    ChatConnection connection;
    QTcpSocket* peer = connectThrough(server, connection);
    QVERIFY(peer != nullptr);

    // The kinds without an end marker, each long enough to cross a boundary.
    const std::vector<std::string> kinds = {
        "<vexhost> message: " + std::string(60, 'h') + "  ",
        "<WHISP><TO:Bob><FROM: Ann>;<Ann> " + std::string(150, 'w'),
        "<ONLINE?Cyrus>Bob<YES>",
        "<GETROOMS:Bob(3)><3 >< ;R1=The Lobby;R2=Games;R3=" + std::string(30, 'r') + ";>",
        "<CURROOM:The Lobby><Ann> " + std::string(90, 'x') + "  <END>",
    };
    std::vector<std::string> sent;
    std::string all;
    for (int round = 0; round < 12; ++round) {
        for (const auto& message : kinds) {
            sent.push_back(message);
            all += message;
        }
    }
    QVERIFY(all.size() > 8 * 512);
    std::vector<std::string> received;
    tessel::protocol::MessageReader reader;
    connect(&connection, &ChatConnection::messageReceived, this,
            [&](const std::string& read, bool moreComing) {
                for (auto& message : reader.feed(read, moreComing)) {
                    received.push_back(std::move(message));
                }
            });
    connection.holdReading();
    peer->write(QByteArray::fromStdString(tessel::protocol::encodeWire(all)));
    QTest::qWait(200);
    connection.resumeReading();
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), sent.size(), 5000);
    QCOMPARE(received, sent);
}

void ChatConnectionTest::aHeldConnectionLeavesTheFloodInTheSystem() {
    QTcpServer server;
    ChatConnection connection;
    QTcpSocket* peer = connectThrough(server, connection);
    QVERIFY(peer != nullptr);

    int reads = 0;
    qint64 received = 0;
    int turnsBetween = 0;
    connect(&connection, &ChatConnection::messageReceived, this,
            [&](const std::string& read, bool) {
                ++reads;
                received += static_cast<qint64>(read.size());
            });
    connection.holdReading();
    // 4 MB of room lines while a box is open.
    const QByteArray line = QByteArray::fromStdString(tessel::protocol::encodeWire(
        "<CURROOM:The Lobby><Anne> " + std::string(480, 'x') + "  <END>"));
    const int sent = 4 * 1024 * 1024 / line.size();
    for (int i = 0; i < sent; ++i) {
        peer->write(line);
    }
    QTest::qWait(500);
    QCOMPARE(reads, 0);
    QVERIFY2(connection.unreadBytes() <= ChatConnection::kReadBufferBytes,
             qPrintable(QString::number(connection.unreadBytes())));
    QVERIFY(peer->bytesToWrite() > 0);

    // Once the box closes, everything arrives, and the event loop runs in between.
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] { ++turnsBetween; });
    turns.start(0);
    connection.resumeReading();
    QTRY_COMPARE_WITH_TIMEOUT(received, qint64{sent} * line.size(), 20000);
    QVERIFY(turnsBetween > reads / ChatConnection::kReadsPerSlice / 2);
}

QTEST_GUILESS_MAIN(ChatConnectionTest)
#include "tst_chat_connection.moc"
