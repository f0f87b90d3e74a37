/*
 * Checks two stateful helpers. ReconnectPlan answers each session end or failed attempt with the
 * wait before the next reconnect attempt, or with none; held and stop reset or halt it.
 * NotificationPolicy decides whether one effect deserves a notification, giving back the sender
 * and a cut text. It uses the session's nickname, whether the window is active, and a time point
 * passed in by the caller. Both keep state across calls, so the tests drive one object through a
 * sequence of calls.
 */
#include "client/session/notification_policy.h"
#include "client/session/reconnect_plan.h"

#include <QTest>

using namespace tessel::client;
using namespace std::chrono_literals;

class ReconnectAndNotifyTest : public QObject {
    Q_OBJECT

private slots:
    void reconnectSchedule_data();
    void reconnectSchedule();
    void whatNotifies_data();
    void whatNotifies();
    void oneNotificationPerSenderEveryTenSeconds();
};

void ReconnectAndNotifyTest::reconnectSchedule_data() {
    // Steps: "lost", "kicked", "full" (the server refused for now), "refused" (for
    // good), "lost-off" (option unchecked), "fail", "held" (back and held), "stop".
    // Each step's wait in seconds, or -1 when no attempt follows.
    QTest::addColumn<QStringList>("steps");
    // One entry per step. Steps that return no wait, such as held and stop, are recorded as -1.
    QTest::addColumn<QList<int>>("waits");
    // The wait doubles from 2 s: 2, 4, 8, 16, and then 32 is capped to 30, which is kept from then
    // on.
    QTest::newRow("backs off to 30 s and stays there")
        << QStringList{"lost", "fail", "fail", "fail", "fail", "fail", "fail"}
        << QList<int>{2, 4, 8, 16, 30, 30, 30};
    QTest::newRow("a kick is final") << QStringList{"kicked", "fail"} << QList<int>{-1, -1};
    QTest::newRow("unchecked, the client stays disconnected")
        << QStringList{"lost-off", "fail"} << QList<int>{-1, -1};
    QTest::newRow("exit stops the retries")
        << QStringList{"lost", "fail", "stop", "fail"} << QList<int>{2, 4, -1, -1};
    // held resets the schedule, so the next loss waits 2 s again, not 16.
    QTest::newRow("back and held, the next loss starts afresh")
        << QStringList{"lost", "fail", "fail", "held", "lost", "fail"}
        << QList<int>{2, 4, 8, -1, 2, 4};
    // A full server counts like a failed attempt. The waits run 2, 4, 8, 16, then the fail gives
    // 30 and the next full stays at 30.
    QTest::newRow("a full Lobby keeps the schedule")
        << QStringList{"lost", "full", "full", "full", "fail", "full"}
        << QList<int>{2, 4, 8, 16, 30, 30};
    // A loss during a run also counts as the next step, giving 2, 4, 8 rather than starting at 2
    // each time.
    QTest::newRow("taken and dropped at once keeps the schedule")
        << QStringList{"lost", "lost", "lost"} << QList<int>{2, 4, 8};
    // After a final end, a failed attempt also returns no wait.
    QTest::newRow("a refused nickname is final")
        << QStringList{"lost", "refused", "fail"} << QList<int>{2, -1, -1};
}

void ReconnectAndNotifyTest::reconnectSchedule() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, waits);
    const QMap<QString, SessionEnd> ends = {{"lost", SessionEnd::Lost},
                                            {"lost-off", SessionEnd::Lost},
                                            {"kicked", SessionEnd::Kicked},
                                            {"full", SessionEnd::RefusedForNow},
                                            {"refused", SessionEnd::RefusedForGood}};
    ReconnectPlan plan;
    QList<int> seen;
    for (const QString& step : steps) {
        std::optional<ReconnectPlan::Seconds> wait;
        if (ends.contains(step)) {
            // The second argument is the reconnect option; only "lost-off" passes false.
            wait = plan.sessionEnded(ends[step], step != "lost-off");
        } else if (step == "fail") {
            wait = plan.attemptFailed();
        } else if (step == "held") {
            // Neither held nor stop returns a wait, so the -1 for these steps comes from wait
            // staying empty.
            plan.held();
        } else {
            plan.stop();
        }
        // Seconds is a std::chrono duration, and count() gives the wait in whole seconds.
        seen << (wait ? static_cast<int>(wait->count()) : -1);
    }
    QCOMPARE(seen, waits);
}

void ReconnectAndNotifyTest::whatNotifies_data() {
    QTest::addColumn<QString>("kind"); // "whisper" or "line"
    QTest::addColumn<QString>("speaker");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("shown"); // "sender: text", empty for nothing
    QTest::newRow("a whisper") << "whisper"
                               << "Anne"
                               << "are you there?" << false << "Anne: are you there?";
    // An active window suppresses any notification.
    QTest::newRow("a whisper while the window is active") << "whisper"
                                                          << "Anne"
                                                          << "are you there?" << true << "";
    // Our own whisper coming back never notifies us.
    QTest::newRow("one's own whisper coming back") << "whisper"
                                                   << "Bob"
                                                   << "hi" << false << "";
    // A line notifies only when it names the nickname as a whole word, ignoring case: "bob,"
    // matches, but "Bobby" and "JimBob" do not.
    QTest::newRow("a line naming me") << "line"
                                      << "Anne"
                                      << "bob, lunch?" << false << "Anne: bob, lunch?";
    QTest::newRow("a line naming Bobby") << "line"
                                         << "Anne"
                                         << "Bobby, lunch?" << false << "";
    QTest::newRow("a line naming JimBob") << "line"
                                          << "Anne"
                                          << "ask JimBob" << false << "";
    QTest::newRow("a line without my name") << "line"
                                            << "Anne"
                                            << "lunch?" << false << "";
    QTest::newRow("my own line") << "line"
                                 << "Bob"
                                 << "I am Bob" << false << "";
    // Texts are cut to 100 characters: 150 x's give 100.
    QTest::newRow("a long whisper is cut")
        << "whisper"
        << "Anne" << QString(150, 'x') << false << "Anne: " + QString(100, 'x');
}

void ReconnectAndNotifyTest::whatNotifies() {
    QFETCH(QString, kind);
    QFETCH(QString, speaker);
    QFETCH(QString, text);
    QFETCH(bool, active);
    QFETCH(QString, shown);
    NotificationPolicy policy;
    SessionState session{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    // The sender comes from Said, not from the whisper's title, which names Anne in every row; the
    // own-whisper row passes speaker Bob.
    const effects::Said said{speaker.toStdString(), text.toStdString()};
    effects::Effect effect;
    if (kind == "whisper") {
        effect = effects::Whisper{"Private Message [Anne]", "<Anne> " + said.text, "Anne", said};
    } else {
        effects::AppendLine append;
        append.line = "<" + said.speaker + "> " + said.text;
        append.said = said;
        effect = append;
    }
    // Takes the clock time from the caller, so the rate-limit test below can use a fixed clock.
    const auto note = policy.consider(effect, session, active, NotificationPolicy::Clock::now());
    QCOMPARE(note ? QString::fromStdString(note->sender + ": " + note->text) : QString(), shown);
}

void ReconnectAndNotifyTest::oneNotificationPerSenderEveryTenSeconds() {
    NotificationPolicy policy;
    SessionState session{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    const auto from = [](const char* sender) {
        return effects::Whisper{"", "<" + std::string(sender) + "> hi", sender, {sender, "hi"}};
    };
    // A default time point is the clock's epoch; only the differences from it matter.
    const NotificationPolicy::Clock::time_point start{};
    QVERIFY(policy.consider(from("Anne"), session, false, start));
    // The same sender within 10 s is refused, and names are compared ignoring case.
    QVERIFY(!policy.consider(from("Anne"), session, false, start + 9s));
    // Letter case makes nobody someone else.
    QVERIFY(!policy.consider(from("ANNE"), session, false, start + 9s));
    QVERIFY(!policy.consider(from("aNnE"), session, false, start + 9s));
    // Another sender within that window is allowed.
    QVERIFY(policy.consider(from("Cyrus"), session, false, start + 9s));
    // At exactly 10 s Anne is allowed again. The refused calls at 9 s therefore did not restart
    // her window, which would have pushed it to 19 s.
    QVERIFY(policy.consider(from("Anne"), session, false, start + 10s));
    // A host message is nobody's line and never notifies.
    effects::AppendLine host;
    // The AppendLine's said field stays unset, and it is refused even though its text names Bob.
    host.line = "<vexhost> message: Bob, the server restarts soon  ";
    QVERIFY(!policy.consider(host, session, false, start + 60s));
}

QTEST_APPLESS_MAIN(ReconnectAndNotifyTest)
#include "tst_reconnect_and_notify.moc"
