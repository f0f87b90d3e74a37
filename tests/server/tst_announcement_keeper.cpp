/*
 * Checks AnnouncementKeeper, which is given a ServiceAnnouncer, a function that builds the current
 * announcement, and a minimum gap between updates. RecordingAnnouncer turns each announce,
 * updateTxt and withdraw call into a line of text, so whole call histories can be compared. The
 * tests drive start, changed and stop with real waits and check which calls reach the announcer
 * and when.
 */
#include "server/service/announcement_keeper.h"

#include <QSignalSpy>
#include <QTest>

using tessel::platform::ServiceAnnouncement;
using tessel::server::AnnouncementKeeper;

namespace {

// Records what would have gone to the network.
class RecordingAnnouncer : public tessel::platform::ServiceAnnouncer {
public:
    void announce(const ServiceAnnouncement& service) override {
        calls << "announce " + text(service);
    }
    void updateTxt(const ServiceAnnouncement& service) override {
        calls << "update " + text(service);
    }
    void withdraw() override { calls << "withdraw"; }

    // Formats name, type, port and the TXT entries in brackets, for example "x _tessel._tcp 1
    // [users=1]".
    static QString text(const ServiceAnnouncement& service) {
        QStringList txt;
        for (const QByteArray& entry : service.txt) {
            txt << QString::fromUtf8(entry);
        }
        return QStringLiteral("%1 %2 %3 [%4]")
            .arg(service.name, service.type)
            .arg(service.port)
            .arg(txt.join(' '));
    }

    QStringList calls;
};

} // namespace

class AnnouncementKeeperTest : public QObject {
    Q_OBJECT

private slots:
    void announcesUpdatesAtMostOncePerGapAndWithdraws();
    void nothingIsSentBeforeTheStartOrAfterTheStop();
};

void AnnouncementKeeperTest::announcesUpdatesAtMostOncePerGapAndWithdraws() {
    RecordingAnnouncer announcer;
    int users = 0;
    // The builder reads users by reference, so each announcement reflects the value at the moment
    // the keeper calls it, not when changed() was called.
    AnnouncementKeeper keeper(
        announcer,
        [&] {
            return ServiceAnnouncement{"Tessel Chat on box",
                                       "_tessel._tcp",
                                       6387,
                                       {"version=6.5", "users=" + QByteArray::number(users)}};
        },
        std::chrono::milliseconds(300));
    keeper.start();
    QCOMPARE(announcer.calls, QStringList{"announce Tessel Chat on box _tessel._tcp 6387 "
                                          "[version=6.5 users=0]"});

    // A burst of sign-ons within the gap is told once, when the gap is over, as it stands then.
    for (users = 1; users <= 5; ++users) {
        keeper.changed();
    }
    // The loop leaves users at 6. Setting it back to 5 lets the delayed update show 5, which
    // proves the announcement is rebuilt when the gap ends.
    users = 5;
    QCOMPARE(announcer.calls.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(announcer.calls.size(), 2, 2000);
    QCOMPARE(announcer.calls.last(),
             "update Tessel Chat on box _tessel._tcp 6387 [version=6.5 users=5]");

    // A change that changes nothing in the announcement sends nothing.
    QTest::qWait(350);
    // The first wait outlasts the 300 ms gap. With users still 5, the rebuilt announcement equals
    // the last one sent, so no update is expected.
    keeper.changed();
    QTest::qWait(350);
    QCOMPARE(announcer.calls.size(), 2);

    // Long after the last update, a change goes out at once.
    users = 4;
    // Far more than the gap has passed since the last update, so the update is checked immediately
    // with no waiting.
    keeper.changed();
    QCOMPARE(announcer.calls.last(),
             "update Tessel Chat on box _tessel._tcp 6387 [version=6.5 users=4]");

    keeper.stop();
    QCOMPARE(announcer.calls.last(), QStringLiteral("withdraw"));
}

void AnnouncementKeeperTest::nothingIsSentBeforeTheStartOrAfterTheStop() {
    RecordingAnnouncer announcer;
    int users = 0;
    AnnouncementKeeper keeper(
        announcer,
        [&] {
            return ServiceAnnouncement{
                "x", "_tessel._tcp", 1, {"users=" + QByteArray::number(users)}};
        },
        std::chrono::milliseconds(100));
    users = 1;
    // Calls to changed() and stop() before start() reach the announcer not at all.
    keeper.changed();
    keeper.stop();
    QVERIFY(announcer.calls.isEmpty());
    keeper.start();
    users = 2;
    keeper.changed(); // within the gap: waits
    // Stopping while an update is pending cancels it. After 250 ms, over twice the 100 ms gap,
    // only the announce with users=1 and the withdraw have been sent.
    keeper.stop();
    QTest::qWait(250);
    QCOMPARE(announcer.calls, (QStringList{"announce x _tessel._tcp 1 [users=1]", "withdraw"}));
}

QTEST_GUILESS_MAIN(AnnouncementKeeperTest)
#include "tst_announcement_keeper.moc"
