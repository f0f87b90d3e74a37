#include "server/core/relay_pacer.h"

#include <QTest>

using namespace tessel::server;
using std::chrono::milliseconds;

namespace {

PendingRelay line(int slot, std::string text) {
    return PendingRelay{std::move(text), slot};
}

std::string takeText(RelayPacer& pacer, milliseconds now) {
    const auto relay = pacer.takeDue(now);
    return relay ? relay->message : std::string("(none)");
}

} // namespace

class RelayPacerTest : public QObject {
    Q_OBJECT

private slots:
    void aConnectionsLinesLeaveInOrderAndSpaced();
    void connectionsNeverWaitForEachOther();
    void aFloodIsCappedPerConnectionAndToldOncePerBurst();
    void aThrownOutUsersLinesNeverLeaveAndTheOthersKeepTheirTurn();
};

void RelayPacerTest::aConnectionsLinesLeaveInOrderAndSpaced() {
    RelayPacer pacer;
    pacer.push(line(1, "first"), milliseconds(0));
    pacer.push(line(1, "second"), milliseconds(100));
    QCOMPARE(pacer.nextDueAt(), std::optional<RelayPacer::Time>(milliseconds(500)));
    QCOMPARE(takeText(pacer, milliseconds(499)), std::string("(none)"));
    QCOMPARE(takeText(pacer, milliseconds(510)), std::string("first"));
    // The second line arrived 100 ms in, but must leave 500 ms after the first did.
    QCOMPARE(pacer.nextDueAt(), std::optional<RelayPacer::Time>(milliseconds(1010)));
    QCOMPARE(takeText(pacer, milliseconds(1000)), std::string("(none)"));
    QCOMPARE(takeText(pacer, milliseconds(1010)), std::string("second"));
    QVERIFY(pacer.empty());
    QVERIFY(!pacer.nextDueAt());

    // A line long after the last one waits only its own pause.
    pacer.push(line(1, "later"), milliseconds(5000));
    QCOMPARE(pacer.nextDueAt(), std::optional<RelayPacer::Time>(milliseconds(5500)));
}

void RelayPacerTest::connectionsNeverWaitForEachOther() {
    RelayPacer pacer;
    pacer.push(line(1, "bob 1"), milliseconds(0));
    pacer.push(line(1, "bob 2"), milliseconds(10));
    pacer.push(line(2, "ann 1"), milliseconds(20));
    pacer.push(line(1, "bob 3"), milliseconds(30));
    pacer.push(line(2, "ann 2"), milliseconds(40));
    QCOMPARE(takeText(pacer, milliseconds(500)), std::string("bob 1"));
    // Ann's line is due 500 ms after it arrived, whatever Bob sent just before.
    QCOMPARE(takeText(pacer, milliseconds(520)), std::string("ann 1"));
    QCOMPARE(takeText(pacer, milliseconds(999)), std::string("(none)"));
    QCOMPARE(takeText(pacer, milliseconds(1000)), std::string("bob 2"));
    QCOMPARE(takeText(pacer, milliseconds(1020)), std::string("ann 2"));
    QCOMPARE(takeText(pacer, milliseconds(1500)), std::string("bob 3"));
    QVERIFY(pacer.empty());
}

void RelayPacerTest::aFloodIsCappedPerConnectionAndToldOncePerBurst() {
    RelayPacer pacer;
    for (std::size_t i = 0; i < RelayPacer::kMaxWaitingPerConnection; ++i) {
        QCOMPARE(pacer.push(line(1, "flood " + std::to_string(i)), milliseconds(0)),
                 RelayPacer::Pushed::Waiting);
    }
    QCOMPARE(pacer.push(line(1, "too many"), milliseconds(1)),
             RelayPacer::Pushed::DroppedFirstTime);
    QCOMPARE(pacer.push(line(1, "still too many"), milliseconds(2)), RelayPacer::Pushed::Dropped);
    QCOMPARE(pacer.waitingFrom(1), RelayPacer::kMaxWaitingPerConnection);

    // A quiet user is not held up by the flood.
    QCOMPARE(pacer.push(line(2, "quiet"), milliseconds(3)), RelayPacer::Pushed::Waiting);
    QCOMPARE(takeText(pacer, milliseconds(500)), std::string("flood 0"));
    QCOMPARE(takeText(pacer, milliseconds(503)), std::string("quiet"));

    // Room for one more line; a drop in the same burst is not told again.
    QCOMPARE(pacer.push(line(1, "fits"), milliseconds(600)), RelayPacer::Pushed::Waiting);
    QCOMPARE(pacer.push(line(1, "dropped"), milliseconds(601)), RelayPacer::Pushed::Dropped);

    // The burst is reported once, with its count, when the queue has emptied.
    QVERIFY(pacer.takeEndedBursts().empty());
    for (int i = 1; i <= 20 && !pacer.empty(); ++i) {
        pacer.takeDue(milliseconds(500 + 500 * i));
    }
    QVERIFY(pacer.empty());
    const auto bursts = pacer.takeEndedBursts();
    QCOMPARE(bursts.size(), std::size_t{1});
    QCOMPARE(bursts[0].slot, 1);
    QCOMPARE(bursts[0].dropped, std::size_t{3});
    QVERIFY(pacer.takeEndedBursts().empty());

    // Once the queue has emptied, a new burst is told again.
    for (std::size_t i = 0; i < RelayPacer::kMaxWaitingPerConnection; ++i) {
        pacer.push(line(1, "again"), milliseconds(20000));
    }
    QCOMPARE(pacer.push(line(1, "told"), milliseconds(20000)),
             RelayPacer::Pushed::DroppedFirstTime);

    // A thrown-out user's lines go unsaid, and its burst ends there.
    pacer.forget(1);
    QVERIFY(pacer.empty());
    QCOMPARE(pacer.takeEndedBursts().size(), std::size_t{1});
}

void RelayPacerTest::aThrownOutUsersLinesNeverLeaveAndTheOthersKeepTheirTurn() {
    RelayPacer pacer;
    pacer.push(line(3, "three"), milliseconds(0));
    pacer.push(line(2, "two"), milliseconds(0));
    pacer.push(line(1, "one"), milliseconds(0));
    pacer.push(line(2, "two again"), milliseconds(20));
    QCOMPARE(pacer.nextDueAt(), std::optional<RelayPacer::Time>(milliseconds(500)));
    pacer.forget(2);
    QCOMPARE(pacer.waitingFrom(2), std::size_t(0));
    // Due at the same moment, the lower slot goes first.
    QCOMPARE(takeText(pacer, milliseconds(600)), std::string("one"));
    QCOMPARE(takeText(pacer, milliseconds(600)), std::string("three"));
    QCOMPARE(takeText(pacer, milliseconds(5000)), std::string("(none)"));
    QCOMPARE(pacer.nextDueAt(), std::nullopt);
    // The slot's next user starts afresh.
    pacer.push(line(2, "newcomer"), milliseconds(6000));
    QCOMPARE(takeText(pacer, milliseconds(6500)), std::string("newcomer"));
}

QTEST_APPLESS_MAIN(RelayPacerTest)
#include "tst_relay_pacer.moc"
