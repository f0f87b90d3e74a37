/*
 * Checks how a typed chat line becomes what the client sends. composeOutgoingLine takes the text,
 * the session (nickname Bob in room The Lobby), the chat options and a dice function. It returns
 * an optional protocol message plus flags for clearing the input, beeping, a refusal text, and
 * whisper or join requests. whyNotSent checks an already parsed client message against the same
 * session, and characterNumberToSend normalizes a stored character number. DiceRoller supplies
 * clock-seeded dice for /roll; because dice come in as a function, each test pins them with a
 * counting lambda, a constant or a roller on a clock the test controls.
 */
#include "client/session/dice_roller.h"
#include "client/session/outgoing_line.h"
#include "protocol/messages.h"

#include <QSet>
#include <QTest>

using namespace tessel::client;

class OutgoingLineTest : public QObject {
    Q_OBJECT

private slots:
    void typedTextBecomesItsMessage_data();
    void typedTextBecomesItsMessage();
    void onlyOwnWellFormedLinesLeave_data();
    void onlyOwnWellFormedLinesLeave();
    void theCharacterNumberSentIsOneToTwenty_data();
    void theCharacterNumberSentIsOneToTwenty();
    void diceDifferFromOneStartToTheNext();
    void emptyInputDoesNothing();
    void beepFollowsItsOption();
    void aRefusedLineIsToldAndKept_data();
    void aRefusedLineIsToldAndKept();
    void longTextIsRefusedNeverCut_data();
    void longTextIsRefusedNeverCut();
    void slashCommandsAskForWhispersAndRooms_data();
    void slashCommandsAskForWhispersAndRooms();
    void rollsSentInTheSameSecondMatch();
};

void OutgoingLineTest::typedTextBecomesItsMessage_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("simulation");
    QTest::addColumn<QString>("sent"); // empty: nothing is sent
    // Every sent line starts with the current room's tag, built from the session's room name.
    const QString room = "<CURROOM:The Lobby>";
    // Actions come out as a <vexhost> line that names the speaker and ends with a full stop and
    // one space before <END>. Plain chat ends with two spaces before <END>.
    QTest::newRow("action") << "/me waves" << false << room + "<vexhost> Bob waves. <END>";
    QTest::newRow("command in any case")
        << "/ME waves" << false << room + "<vexhost> Bob waves. <END>";
    // The action text is the typed line from its fifth character on, wherever /me was found: "hi
    // /me x" gives "me x", and "/slap /me" gives "p /me" because /me is matched first.
    QTest::newRow("command later in the area")
        << "hi /me x" << false << room + "<vexhost> Bob me x. <END>";
    QTest::newRow("/me is tested before /slap")
        << "/slap /me" << false << room + "<vexhost> Bob p /me. <END>";
    // With nothing after /me the action text is empty, which leaves "Bob ." in the message.
    QTest::newRow("empty action") << "/me" << false << room + "<vexhost> Bob . <END>";
    // Here /me starts at index 8, past the stretch where commands are looked for, so the line goes
    // out as plain chat.
    QTest::newRow("command past the area is plain")
        << "say it: /me" << false << room + "<Bob> say it: /me  <END>";
    QTest::newRow("slap") << "/slap Alice" << false
                          << room + "<vexhost> Bob viciously slaps Alice across the face. <END>";
    QTest::newRow("yell") << "/yell hello" << false
                          << room + "<vexhost> Bob yells \"hello\". <END>";
    // The test's roll function returns 4 on its first call and 2 on every later one. The expected
    // line therefore shows the two dice drawn in that order and summed: 4 + 2 = 6.
    QTest::newRow("roll ignores the rest") << "/roll high" << false
                                           << room + "<vexhost> Bob rolled a 4 and a 2 for a "
                                                     "total of 6. <END>";
    // The path is sent as typed, backslashes included.
    QTest::newRow("sound") << "/wav C:\\snd\\a.wav" << false
                           << room + "<vexhost> wav being played: C:\\snd\\a.wav  <END>";
    // Refused rows expect no message at all. Matching ignores letter case, as the lower-case room
    // tag and <end> rows show.
    QTest::newRow("tag in another case is refused") << "welcome to: the party" << false << "";
    QTest::newRow("room tag refused") << "<curroom:x>" << false << "";
    QTest::newRow("a tag in an action is refused") << "/me <ADDN>" << false << "";
    QTest::newRow("a tag in a slap is refused") << "/slap <vexhost>" << false << "";
    QTest::newRow("a tag in a yell is refused") << "/yell <end>" << false << "";
    QTest::newRow("a tag in a sound is refused") << "/wav <WHISP>.wav" << false << "";
    // Kick and disconnect notices are refused inside an action, yet the same words typed as plain
    // chat go out after the speaker's own <Bob> tag.
    QTest::newRow("a kick notice in an action is refused")
        << "/me Ann has been kicked." << false << "";
    QTest::newRow("a disconnect notice in an action is refused")
        << "/me X has disconnected." << false << "";
    QTest::newRow("a closing notice as a line is refused")
        << "<Vorovaz> connection closed" << false << "";
    QTest::newRow("a kick notice as a plain line is chat")
        << "Ann has been kicked." << false << room + "<Bob> Ann has been kicked.  <END>";
    QTest::newRow("plain") << "hello" << false << room + "<Bob> hello  <END>";
    // Simulation chat wraps the text in double colons and puts one space before <END> instead of
    // two.
    QTest::newRow("simulation") << "hello" << true << room + "<Bob> ::hello:: <END>";
    // A doubled slash drops one slash and sends the rest as plain chat, even when it reads like a
    // command.
    QTest::newRow("a slash said as it is")
        << "//me and /usr/bin" << false << room + "<Bob> /me and /usr/bin  <END>";
    // A slash followed by an unknown word is refused rather than sent, while a slash followed by a
    // blank counts as ordinary text.
    QTest::newRow("an unknown command is refused") << "/dance wildly" << false << "";
    QTest::newRow("a slash alone is a line") << "/ hmm" << false << room + "<Bob> / hmm  <END>";
}

void OutgoingLineTest::typedTextBecomesItsMessage() {
    QFETCH(QString, typed);
    QFETCH(bool, simulation);
    QFETCH(QString, sent);
    ChatOptions options;
    options.simulationChat = simulation;
    int rolls = 0;
    const auto line = composeOutgoingLine(typed.toStdString(),
                                          {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}},
                                          options, [&rolls] { return ++rolls == 1 ? 4 : 2; });
    QCOMPARE(QString::fromStdString(line.message.value_or("")), sent);
    // A refused line stays in the input line, to be mended.
    QCOMPARE(line.clearInput, !sent.isEmpty());
    // The refusal text is empty exactly when a message went out, so every refused row must also
    // carry an explanation.
    QCOMPARE(line.refusal.empty(), !sent.isEmpty());
}

void OutgoingLineTest::onlyOwnWellFormedLinesLeave_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("told");
    const QString notSent = "your line was not sent: ";
    // An empty expected reason means whyNotSent returns nothing and the message may leave.
    QTest::newRow("own room line") << "<CURROOM:The Lobby><Bob> hi  <END>"
                                   << "";
    // The room in <CURROOM:...> and the speaker tag must match the session's room and nickname.
    QTest::newRow("another room") << "<CURROOM:Games><Bob> hi  <END>"
                                  << notSent + "it names the room Games, but you are in The Lobby";
    QTest::newRow("another speaker")
        << "<CURROOM:The Lobby><Ann> hi  <END>" << notSent + "it speaks as Ann, not as you";
    // The away form <Bob[Away]> counts as the speaker's own tag, and the text after it is still
    // checked for tags.
    QTest::newRow("own away line") << "<CURROOM:The Lobby><Bob[Away]> out <END>"
                                   << "";
    QTest::newRow("away text with a tag")
        << "<CURROOM:The Lobby><Bob[Away]> <LOGIN> <END>" << notSent + "it holds the tag <LOGIN>";
    QTest::newRow("own whisper") << "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
                                 << "";
    // The server passes these words on; only a typed line keeps them out.
    QTest::newRow("whisper saying reply to: me") << "<WHISP><TO:Ann><FROM: Bob>;<Bob> reply to: me"
                                                 << "";
    // Whispers are not checked for words such as reply to:, but a line break anywhere still stops
    // them.
    QTest::newRow("whisper with a line break")
        << "<WHISP><TO:Ann><FROM: Bob>;<Bob> a\nb" << notSent + "it holds a line break";
    // A request such as <ONLINE?...> is accepted as it is.
    QTest::newRow("request") << "<ONLINE?Ann>Bob"
                             << "";
    // Without its closing <END> a room line is not whole and is refused.
    QTest::newRow("broken room line")
        << "<CURROOM:The Lobby><Bob> hi" << notSent + "it is not a whole chat line";
}

void OutgoingLineTest::onlyOwnWellFormedLinesLeave() {
    QFETCH(QString, message);
    QFETCH(QString, told);
    // whyNotSent works on the parsed message rather than the raw text, so the parser's reading of
    // each row decides which check applies.
    const auto why = whyNotSent(tessel::protocol::parseClientMessage(message.toStdString()),
                                {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}});
    QCOMPARE(QString::fromStdString(why.value_or("")), told);
}

void OutgoingLineTest::theCharacterNumberSentIsOneToTwenty_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("sent");
    QTest::newRow("1") << "1"
                       << "1";
    QTest::newRow("20") << "20"
                        << "20";
    // An empty value, a value outside 1 to 20 or one that is not a number falls back to 1.
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("0") << "0"
                       << "1";
    QTest::newRow("21") << "21"
                        << "1";
    QTest::newRow("three digits") << "123"
                                  << "1";
    // A leading zero is dropped, so "07" is sent as "7".
    QTest::newRow("leading zero") << "07"
                                  << "7";
    QTest::newRow("not a number") << "x"
                                  << "1";
}

void OutgoingLineTest::theCharacterNumberSentIsOneToTwenty() {
    QFETCH(QString, stored);
    QFETCH(QString, sent);
    QCOMPARE(QString::fromStdString(characterNumberToSend(stored.toStdString())), sent);
}

void OutgoingLineTest::diceDifferFromOneStartToTheNext() {
    // The menu's roll comes before any line was typed: the start seeds the dice.
    const auto firstRolls = [](std::time_t startedAt) {
        // Each roller's clock returns one fixed second, so the start time is the only thing that
        // differs between runs.
        DiceRoller dice([startedAt] { return startedAt; });
        QList<int> rolls;
        for (int i = 0; i < 8; ++i) {
            rolls << dice.roll();
        }
        return rolls;
    };
    // Starts one second apart, and starts about an hour apart, both give different sequences of
    // eight rolls.
    QVERIFY(firstRolls(1'765'000'000) != firstRolls(1'765'000'001));
    QVERIFY(firstRolls(1'765'000'001) != firstRolls(1'765'003'600));
    // Within one second the dice stay what they are, seeded again or not.
    DiceRoller again([] { return std::time_t{1'765'000'000}; });
    // Reseeding within the same second restarts the sequence the constructor began, so these eight
    // rolls equal a fresh roller's.
    again.seedFromClock();
    QList<int> rolls;
    for (int i = 0; i < 8; ++i) {
        rolls << again.roll();
    }
    QCOMPARE(rolls, firstRolls(1'765'000'000));
}

void OutgoingLineTest::emptyInputDoesNothing() {
    const auto line = composeOutgoingLine("", {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}},
                                          {}, [] { return 1; });
    // Empty input sends nothing, and it neither clears the input nor beeps.
    QVERIFY(!line.message);
    QVERIFY(!line.clearInput);
    QVERIFY(!line.beep);
}

void OutgoingLineTest::beepFollowsItsOption() {
    ChatOptions options;
    options.incomingBeep = false;
    // With the option off, a sent line does not beep; with it on, the next call's line does.
    QVERIFY(!composeOutgoingLine("hi", {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}},
                                 options, [] { return 1; })
                 .beep);
    // {.incomingBeep = true} is a C++20 designated initializer, leaving every other ChatOptions
    // member at its default.
    QVERIFY(composeOutgoingLine("hi", {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}},
                                {.incomingBeep = true}, [] { return 1; })
                .beep);
}

void OutgoingLineTest::aRefusedLineIsToldAndKept_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("told");
    // FROM: is refused even without angle brackets around it.
    QTest::newRow("FROM: in a typed line") << "FROM: me"
                                           << "The Lobby"
                                           << "your line was not sent: it holds FROM:";
    QTest::newRow("an end tag in an action") << "/me waves <END>"
                                             << "The Lobby"
                                             << "your line was not sent: it holds the tag <END>";
    // Control characters such as a tab are refused rather than stripped.
    QTest::newRow("a tab") << "a\tb"
                           << "The Lobby"
                           << "your line was not sent: it holds a control character";
    // Written out, the line would name the room "Ga": every reader would take it
    // for a line of another room.
    QTest::newRow("an unknown command")
        << "/dance wildly"
        << "The Lobby"
        << "your line was not sent: /dance is no command: /me, /slap, /yell, /roll, /wav, /msg "
           "NAME, /join ROOM; start the line with // to say it as it is";
    QTest::newRow("/msg without words") << "/msg Ann"
                                        << "The Lobby"
                                        << "your line was not sent: whisper what to whom? /msg "
                                           "NAME text";
    QTest::newRow("/join without a room") << "/join  "
                                          << "The Lobby"
                                          << "your line was not sent: enter which room? /join "
                                             "ROOM";
    // 1,024 characters is one past the limit, and the refusal names 1023 as the longest line
    // allowed.
    QTest::newRow("1,024 characters") << QString(1024, 'x') << "The Lobby"
                                      << "your line was not sent: it is longer than 1023 "
                                         "characters";
    // The check runs on the composed line, so a bad room name refuses even a harmless text like
    // "hi".
    QTest::newRow("a room whose name reads as another")
        << "hi"
        << "Ga>mes"
        << "your line was not sent: it is not a whole chat line";
}

void OutgoingLineTest::aRefusedLineIsToldAndKept() {
    QFETCH(QString, typed);
    QFETCH(QString, room);
    QFETCH(QString, told);
    // The beep option is on here, so the later check shows that a refused line never beeps.
    const auto refused = composeOutgoingLine(
        typed.toStdString(), {"Bob", "3", room.toStdString(), {}, {}, false, {}, {}, {}},
        {.incomingBeep = true}, [] { return 1; });
    QVERIFY(!refused.message);
    QCOMPARE(QString::fromStdString(refused.refusal), told);
    QVERIFY(!refused.clearInput);
    QVERIFY(!refused.beep);
}

void OutgoingLineTest::longTextIsRefusedNeverCut_data() {
    // QByteArray lets the rows hold raw UTF-8 bytes, which toStdString passes on unchanged.
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<bool>("sent");
    QTest::newRow("1,023 characters go whole") << QByteArray(1023, 'x') << true;
    QTest::newRow("1,100 characters are refused") << QByteArray(1100, 'x') << false;
    // Characters count, not bytes: 1,023 Cyrillic letters are 2,046 bytes.
    QTest::newRow("1,023 Cyrillic letters go whole")
        << QByteArray("\xD0\x96").repeated(1023) << true;
    QTest::newRow("1,024 Cyrillic letters are refused")
        << QByteArray("\xD0\x96").repeated(1024) << false;
}

void OutgoingLineTest::longTextIsRefusedNeverCut() {
    QFETCH(QByteArray, typed);
    QFETCH(bool, sent);
    const auto line = composeOutgoingLine(typed.toStdString(),
                                          {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}}, {},
                                          [] { return 1; });
    // A sent line holds the whole text between the speaker tag and the closing marker, with
    // nothing trimmed.
    QCOMPARE(line.message.value_or(""),
             sent ? "<CURROOM:The Lobby><Bob> " + typed.toStdString() + "  <END>" : std::string());
    QCOMPARE(line.clearInput, sent);
}

void OutgoingLineTest::slashCommandsAskForWhispersAndRooms_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whisperTo");
    QTest::addColumn<QString>("whisperText");
    QTest::addColumn<QString>("joinRoom");
    QTest::newRow("/msg") << "/msg Ann is this private?"
                          << "Ann"
                          << "is this private?"
                          << "";
    // The command word ignores case, and runs of blanks around the name and the text are dropped.
    QTest::newRow("/MSG with blanks") << "/MSG  Ann   hi there "
                                      << "Ann"
                                      << "hi there"
                                      << "";
    QTest::newRow("/join") << "/join Games"
                           << ""
                           << ""
                           << "Games";
    // Everything after /join and its blank is the room name, inner spaces included.
    QTest::newRow("/join a room of two words") << "/join Coffee Corner"
                                               << ""
                                               << ""
                                               << "Coffee Corner";
    // /msgs asks for nothing: with no whisper, no join and no message, the input is kept.
    QTest::newRow("/msgs is no /msg") << "/msgs x y"
                                      << ""
                                      << ""
                                      << "";
}

void OutgoingLineTest::slashCommandsAskForWhispersAndRooms() {
    QFETCH(QString, typed);
    QFETCH(QString, whisperTo);
    QFETCH(QString, whisperText);
    QFETCH(QString, joinRoom);
    const auto line = composeOutgoingLine(typed.toStdString(),
                                          {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}}, {},
                                          [] { return 1; });
    QCOMPARE(QString::fromStdString(line.whisperTo), whisperTo);
    QCOMPARE(QString::fromStdString(line.whisperText), whisperText);
    QCOMPARE(QString::fromStdString(line.joinRoom), joinRoom);
    // Asked for, nothing goes as a line: not to the room, nor cut.
    QVERIFY(!line.message);
    // The input is cleared only when a whisper or a join was asked for.
    QCOMPARE(line.clearInput, !whisperTo.isEmpty() || !joinRoom.isEmpty());
}

void OutgoingLineTest::rollsSentInTheSameSecondMatch() {
    // The test owns the clock through now, so it decides when two rolls share a second.
    std::time_t now = 1000;
    DiceRoller dice([&now] { return now; });
    const auto rollLine = [&dice] {
        // Reseeding before each line makes every /roll within the same second draw the same dice.
        dice.seedFromClock();
        return composeOutgoingLine("/roll", {"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}},
                                   {}, [&dice] { return dice.roll(); })
            .message.value_or("");
    };
    const std::string first = rollLine();
    QCOMPARE(rollLine(), first);
    QSet<std::string> seen;
    for (now = 2000; now < 2040; ++now) {
        const std::string line = rollLine();
        seen.insert(line);
        // 9 is the length of "rolled a ", so a points at the first die. In "4 and a 2" the second
        // digit sits 8 characters later. Each die is read as one character, which holds for values
        // 1 to 6.
        const auto a = line.find("rolled a ") + 9;
        const int die1 = line[a] - '0';
        const int die2 = line[a + 8] - '0';
        QVERIFY(die1 >= 1 && die1 <= 6 && die2 >= 1 && die2 <= 6);
        QVERIFY(line.find("total of " + std::to_string(die1 + die2) + ".") != std::string::npos);
    }
    // Over 40 different seconds more than five distinct lines must appear, so the dice must change
    // with the clock.
    QVERIFY(seen.size() > 5);
}

QTEST_APPLESS_MAIN(OutgoingLineTest)
#include "tst_outgoing_line.moc"
