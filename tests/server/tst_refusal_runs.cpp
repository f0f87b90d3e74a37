#include "server/core/refusal_runs.h"

#include <QTest>

using namespace tessel::server;
using std::chrono::milliseconds;

namespace {

QStringList texts(const std::vector<LogEvent>& events) {
    QStringList lines;
    for (const auto& event : events) {
        lines << QString::fromStdString(event.text);
    }
    return lines;
}

} // namespace

class RefusalRunsTest : public QObject {
    Q_OBJECT

private slots:
    void aRunIsLoggedOnceThenCountedWhenQuiet();
    void connectionsAreCountedTheSameWay();
};

void RefusalRunsTest::aRunIsLoggedOnceThenCountedWhenQuiet() {
    RefusalRuns runs;
    const Refusal refusal{3, "holds the tag <END>",
                          "your line was not sent: it holds the tag <END>"};
    const auto first = runs.messageRefused(refusal, milliseconds(0));
    QCOMPARE(texts(first.events),
             QStringList{"refused a message from slot 3: holds the tag <END>"});
    QVERIFY(first.tell);
    for (const int at : {100, 200}) {
        const auto more = runs.messageRefused(refusal, milliseconds(at));
        QVERIFY(more.events.empty());
        QVERIFY(!more.tell);
    }
    // Another slot's run is its own.
    QCOMPARE(runs.messageRefused({4, "speaks as Ann", {}}, milliseconds(250)).events.size(),
             std::size_t{1});
    // Quiet for less than a second: still one run.
    QVERIFY(runs.endQuietRuns(milliseconds(1100)).empty());
    QCOMPARE(texts(runs.endQuietRuns(milliseconds(1250))),
             (QStringList{"refused 2 more messages from slot 3"}));
    // The next refusal starts a new run, logged and told again.
    const auto again = runs.messageRefused(refusal, milliseconds(1300));
    QCOMPARE(again.events.size(), std::size_t{1});
    QVERIFY(again.tell);
    // A connection that goes ends its run at once; nothing counted, nothing said.
    QVERIFY(runs.endSlotRun(3).empty());
    // Refusals naming no slot of the server's are not logged.
    QVERIFY(runs.messageRefused({0, "none", {}}, milliseconds(0)).events.empty());
    QVERIFY(runs.messageRefused({kSlotCount + 1, "none", {}}, milliseconds(0)).events.empty());
}

void RefusalRunsTest::connectionsAreCountedTheSameWay() {
    RefusalRuns runs;
    QCOMPARE(
        texts(runs.connectionRefused("refused connection from 10.0.0.9: banned", milliseconds(0))),
        QStringList{"refused connection from 10.0.0.9: banned"});
    QVERIFY(runs.connectionRefused("refused connection from 10.0.0.9: banned", milliseconds(10))
                .empty());
    // The server stops: what was counted is logged, however recent.
    QCOMPARE(texts(runs.endConnectionRun()), QStringList{"refused 1 more connection"});
    QVERIFY(runs.endConnectionRun().empty());
}

QTEST_APPLESS_MAIN(RefusalRunsTest)
#include "tst_refusal_runs.moc"
