#include "server/net/outbox.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using tessel::server::Connection;
using tessel::server::Outbox;

namespace {

constexpr int kWait = 5000;

// A connection that records what it is handed, and whose write finds the peer
// gone on the chosen attempt, as a socket's write finds a reset connection.
class FakeConnection : public Connection {
public:
    FakeConnection(int failingWrite, QList<QByteArray>& writes)
        : writes_(writes), failingWrite_(failingWrite) {}

    Kind kind() const override { return Kind::Plain; }
    QHostAddress peerAddress() const override { return QHostAddress::LocalHost; }
    bool isReady() const override { return true; }
    bool isOpen() const override { return !wasClosed(); }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray read(qint64) override { return {}; }
    void send(const QByteArray& bytes) override {
        writes_ << bytes;
        if (writes_.size() == failingWrite_) {
            markClosed();
        }
    }
    qint64 unsentBytes() const override { return 0; }
    void close() override { markClosed(); }
    void abort() override { markClosed(); }

private:
    QList<QByteArray>& writes_;
    int failingWrite_;
};

} // namespace

// The one way out: whatever a write finds, the outbox stays sound.
class OutboxTest : public QObject {
    Q_OBJECT

private slots:
    void aConnectionFoundGoneWhileWrittenToIsLetGo_data();
    void aConnectionFoundGoneWhileWrittenToIsLetGo();
};

void OutboxTest::aConnectionFoundGoneWhileWrittenToIsLetGo_data() {
    QTest::addColumn<bool>("hasSlot");
    QTest::newRow("a slot's spaced messages") << true;
    QTest::newRow("a goodbye to a connection without a slot") << false;
}

void OutboxTest::aConnectionFoundGoneWhileWrittenToIsLetGo() {
    QFETCH(bool, hasSlot);
    Outbox outbox(Outbox::Clock::now());
    outbox.setSpacing(std::chrono::milliseconds(5));
    QSignalSpy released(&outbox, &Outbox::released);
    QSignalSpy peerClosed(&outbox, &Outbox::peerClosed);
    // The second write finds the peer gone; a third message waits behind it.
    QList<QByteArray> writes;
    auto* connection = new FakeConnection(2, writes);
    QPointer<FakeConnection> watched = connection;
    const std::vector<QByteArray> messages{"first", "second", "third"};
    if (hasSlot) {
        outbox.open(3, connection);
        for (const auto& bytes : messages) {
            outbox.send(3, bytes);
        }
    } else {
        outbox.leave(*connection, messages);
    }

    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), kWait);
    QTest::qWait(50);
    QCOMPARE(writes, (QList<QByteArray>{"first", "second"}));
    QCOMPARE(released.size(), hasSlot ? 1 : 0);
    QCOMPARE(peerClosed.size(), hasSlot ? 1 : 0);
    if (hasSlot) {
        QCOMPARE(released.at(0).at(0).toInt(), 3);
        QVERIFY(!outbox.isHeld(3));
        QCOMPARE(outbox.owed(3), 0);
        // The slot takes a new connection, which gets only what is sent to it.
        QList<QByteArray> nextWrites;
        outbox.open(3, new FakeConnection(0, nextWrites));
        outbox.send(3, "fourth");
        QCOMPARE(nextWrites, QList<QByteArray>{"fourth"});
    }
}

QTEST_GUILESS_MAIN(OutboxTest)
#include "tst_outbox.moc"
