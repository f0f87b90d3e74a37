#include "server/core/relay_pacer.h"

#include <QTest>

using namespace tessel::server;
using std::chrono::milliseconds;

class RelayPacerTest : public QObject {
    Q_OBJECT

private slots:
    void linesLeaveInOrderAndSpaced();
    void aLateLineWaitsOnlyItsOwnPause();
    void aFloodIsCutOff();
};

void RelayPacerTest::linesLeaveInOrderAndSpaced() {
    RelayPacer pacer;
    pacer.push("first", milliseconds(0));
    pacer.push("second", milliseconds(100));
    QCOMPARE(pacer.nextDueAt(), std::optional(milliseconds(500)));
    QVERIFY(!pacer.takeDue(milliseconds(499)));
    QCOMPARE(pacer.takeDue(milliseconds(510)).value_or(""), std::string("first"));
    // The second line arrived 100 ms in, but must leave 500 ms after the first did.
    QCOMPARE(pacer.nextDueAt(), std::optional(milliseconds(1010)));
    QVERIFY(!pacer.takeDue(milliseconds(1000)));
    QCOMPARE(pacer.takeDue(milliseconds(1010)).value_or(""), std::string("second"));
    QVERIFY(pacer.empty());
    QVERIFY(!pacer.nextDueAt());
}

void RelayPacerTest::aLateLineWaitsOnlyItsOwnPause() {
    RelayPacer pacer;
    pacer.push("first", milliseconds(0));
    QVERIFY(pacer.takeDue(milliseconds(500)));
    pacer.push("later", milliseconds(5000));
    QCOMPARE(pacer.nextDueAt(), std::optional(milliseconds(5500)));
    pacer.clear();
    QVERIFY(!pacer.takeDue(milliseconds(9999)));
}

void RelayPacerTest::aFloodIsCutOff() {
    RelayPacer pacer;
    for (std::size_t i = 0; i < RelayPacer::kMaxWaiting; ++i) {
        QVERIFY(pacer.push("line " + std::to_string(i), milliseconds(0)));
    }
    QVERIFY(!pacer.push("one too many", milliseconds(0)));
    QCOMPARE(pacer.waiting(), RelayPacer::kMaxWaiting);
    QCOMPARE(pacer.takeDue(milliseconds(500)).value_or(""), std::string("line 0"));
    QVERIFY(pacer.push("room again", milliseconds(600)));
}

QTEST_APPLESS_MAIN(RelayPacerTest)
#include "tst_relay_pacer.moc"
