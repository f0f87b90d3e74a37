// Deadline timers wake at their moment and never before it, on Qt's own loop
// and (built with TESSEL_TEST_ON_EPOLL) on the daemon's epoll loop.

#include "platform/deadline_timer.h"
#include "platform/server_tuning.h"

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <vector>

using tessel::platform::DeadlineTimer;
using Clock = DeadlineTimer::Clock;
using std::chrono::microseconds;

class TestDeadlineTimer : public QObject {
    Q_OBJECT

private slots:
    void firesAtItsMomentAndNeverBefore_data();
    void firesAtItsMomentAndNeverBefore();
    void aNewMomentTakesThePlaceOfTheOld();
    void aStoppedTimerStaysQuiet_data();
    void aStoppedTimerStaysQuiet();
};

void TestDeadlineTimer::firesAtItsMomentAndNeverBefore_data() {
    QTest::addColumn<qint64>("aheadUs");
    QTest::newRow("a moment that has passed") << qint64(-3000);
    QTest::newRow("now") << qint64(0);
    QTest::newRow("a fraction of a millisecond ahead") << qint64(137);
    QTest::newRow("between two milliseconds") << qint64(1500);
    QTest::newRow("ten and a quarter milliseconds ahead") << qint64(10250);
}

void TestDeadlineTimer::firesAtItsMomentAndNeverBefore() {
    QFETCH(qint64, aheadUs);
    std::vector<Clock::time_point> fired;
    DeadlineTimer timer([&] { fired.push_back(Clock::now()); });
    // Several times over: a timer that rounds its moment down fires early only
    // when the moment lies late in a millisecond.
    for (int round = 0; round < 8; ++round) {
        fired.clear();
        const Clock::time_point due = Clock::now() + microseconds(aheadUs + round * 111);
        timer.startAt(due);
        QVERIFY(timer.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(fired.size(), std::size_t(1), 1000);
        QVERIFY2(
            fired.front() >= due,
            qPrintable(
                QStringLiteral("fired %1 us early")
                    .arg(std::chrono::duration_cast<microseconds>(due - fired.front()).count())));
        QVERIFY(!timer.isActive());
    }
}

void TestDeadlineTimer::aNewMomentTakesThePlaceOfTheOld() {
    std::vector<Clock::time_point> fired;
    DeadlineTimer timer([&] { fired.push_back(Clock::now()); });
    const Clock::time_point start = Clock::now();
    timer.startAt(start + std::chrono::milliseconds(150));
    const Clock::time_point sooner = start + std::chrono::milliseconds(3);
    timer.startAt(sooner);
    QCOMPARE(timer.dueAt(), std::optional<Clock::time_point>(sooner));
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), std::size_t(1), 1000);
    QVERIFY(fired.front() >= sooner);
    QVERIFY(fired.front() < start + std::chrono::milliseconds(150));
    // The first moment was given up: it passes without a call.
    QTest::qWait(250);
    QCOMPARE(fired.size(), std::size_t(1));
}

void TestDeadlineTimer::aStoppedTimerStaysQuiet_data() {
    QTest::addColumn<qint64>("aheadUs");
    QTest::newRow("stopped before its moment") << qint64(2000);
    // Its moment has passed, but the loop has not yet heard of it.
    QTest::newRow("stopped after its moment, before the loop ran") << qint64(-1000);
}

void TestDeadlineTimer::aStoppedTimerStaysQuiet() {
    QFETCH(qint64, aheadUs);
    int fired = 0;
    DeadlineTimer timer([&] { ++fired; });
    timer.startAt(Clock::now() + microseconds(aheadUs));
    QThread::usleep(200);
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(30);
    QCOMPARE(fired, 0);
}

int main(int argc, char** argv) {
#ifdef TESSEL_TEST_ON_EPOLL
    if (!tessel::platform::useScalableLoopForMainThread()) {
        return 1; // the tests below would run on Qt's own loop
    }
#endif
    QCoreApplication app(argc, argv);
    TestDeadlineTimer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deadline_timer.moc"
