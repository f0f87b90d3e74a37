#include "client/session/dice_roller.h"
#include "client/session/outgoing_line.h"

#include <QSet>
#include <QTest>

using namespace tessel::client;

class OutgoingLineTest : public QObject {
    Q_OBJECT

private slots:
    void typedTextBecomesItsMessage_data();
    void typedTextBecomesItsMessage();
    void emptyInputDoesNothing();
    void beepFollowsItsOption();
    void longTextIsCutTo255Bytes();
    void rollsSentInTheSameSecondMatch();
};

void OutgoingLineTest::typedTextBecomesItsMessage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<QString>("sent"); // empty: nothing is sent
    const QString room = "<CURROOM:The Lobby>";
    QTest::newRow("action") << "/me waves" << false << room + "<vexhost> Bob waves. <END>";
    QTest::newRow("command in any case")
        << "/ME waves" << false << room + "<vexhost> Bob waves. <END>";
    QTest::newRow("command later in the area")
        << "hi /me x" << false << room + "<vexhost> Bob me x. <END>";
    QTest::newRow("/me is tested before /slap")
        << "/slap /me" << false << room + "<vexhost> Bob p /me. <END>";
    QTest::newRow("empty action") << "/me" << false << room + "<vexhost> Bob . <END>";
    QTest::newRow("command past the area is plain")
        << "say it: /me" << false << room + "<Bob> say it: /me  <END>";
    QTest::newRow("slap") << "/slap Alice" << false
                          << room + "<vexhost> Bob viciously slaps Alice across the face. <END>";
    QTest::newRow("yell") << "/yell hello" << false
                          << room + "<vexhost> Bob yells \"hello\". <END>";
    QTest::newRow("roll ignores the rest") << "/roll high" << false
                                           << room + "<vexhost> Bob rolled a 4 and a 2 for a "
                                                     "total of 6. <END>";
    QTest::newRow("sound") << "/wav C:\\snd\\a.wav" << false
                           << room + "<vexhost> wav being played: C:\\snd\\a.wav  <END>";
    QTest::newRow("tag in another case is refused") << "welcome to: the party" << false << "";
    QTest::newRow("room tag refused") << "<curroom:x>" << false << "";
    QTest::newRow("tags are allowed in command arguments")
        << "/me <ADDN>" << false << room + "<vexhost> Bob <ADDN>. <END>";
    QTest::newRow("plain") << "hello" << false << room + "<Bob> hello  <END>";
    QTest::newRow("simulation") << "hello" << true << room + "<Bob> ::hello:: <END>";
}

void OutgoingLineTest::typedTextBecomesItsMessage() {
    QFETCH(QString, typed);
    QFETCH(bool, simulation);
    QFETCH(QString, sent);
    ChatOptions options;
    options.simulationChat = simulation;
    int rolls = 0;
    const auto line = composeOutgoingLine(typed.toStdString(), {"Bob", "3", "The Lobby"}, options,
                                          [&rolls] { return ++rolls == 1 ? 4 : 2; });
    QCOMPARE(QString::fromStdString(line.message.value_or("")), sent);
    QVERIFY(line.clearInput);
}

void OutgoingLineTest::emptyInputDoesNothing() {
    const auto line = composeOutgoingLine("", {"Bob", "3", "The Lobby"}, {}, [] { return 1; });
    QVERIFY(!line.message);
    QVERIFY(!line.clearInput);
    QVERIFY(!line.beep);
}

void OutgoingLineTest::beepFollowsItsOption() {
    ChatOptions options;
    options.incomingBeep = false;
    QVERIFY(!composeOutgoingLine("hi", {"Bob", "3", "The Lobby"}, options, [] { return 1; }).beep);
    options.incomingBeep = true;
    // A refused line beeps and clears like a sent one.
    const auto refused =
        composeOutgoingLine("FROM: me", {"Bob", "3", "The Lobby"}, options, [] { return 1; });
    QVERIFY(refused.beep && refused.clearInput && !refused.message);
}

void OutgoingLineTest::longTextIsCutTo255Bytes() {
    const std::string typed(300, 'x');
    const auto line = composeOutgoingLine(typed, {"Bob", "3", "The Lobby"}, {}, [] { return 1; });
    QCOMPARE(line.message.value_or(""),
             "<CURROOM:The Lobby><Bob> " + std::string(255, 'x') + "  <END>");
}

void OutgoingLineTest::rollsSentInTheSameSecondMatch() {
    std::time_t now = 1000;
    DiceRoller dice([&now] { return now; });
    const auto rollLine = [&dice] {
        dice.seedFromClock();
        return composeOutgoingLine("/roll", {"Bob", "3", "The Lobby"}, {},
                                   [&dice] { return dice.roll(); })
            .message.value_or("");
    };
    const std::string first = rollLine();
    QCOMPARE(rollLine(), first);
    QSet<std::string> seen;
    for (now = 2000; now < 2040; ++now) {
        const std::string line = rollLine();
        seen.insert(line);
        const auto a = line.find("rolled a ") + 9;
        const int die1 = line[a] - '0';
        const int die2 = line[a + 8] - '0';
        QVERIFY(die1 >= 1 && die1 <= 6 && die2 >= 1 && die2 <= 6);
        QVERIFY(line.find("total of " + std::to_string(die1 + die2) + ".") != std::string::npos);
    }
    QVERIFY(seen.size() > 5);
}

QTEST_APPLESS_MAIN(OutgoingLineTest)
#include "tst_outgoing_line.moc"
