/*
 * Checks interpretRead and connectionLost. interpretRead turns one raw read into an ordered list
 * of Effect variants, using a SessionState it updates in place and ChatOptions it only reads. Each
 * test builds the session by aggregate initialisation and feeds it one or more reads. It then
 * compares the effects, each rendered as one line of text by describe. Some tests also check
 * session fields the reads changed, such as the nickname, the pending online queries and the
 * pending room. Because the session carries over between reads, a message cut in two, a pending
 * query or a refusal seen before the goodbye can change what a later read produces.
 */
#include "client/session/receive_interpreter.h"

#include <QTest>

using namespace tessel::client;
using namespace tessel::client::effects;

namespace {

// Converts the interpreter's std::string fields for comparison; fromStdString reads the bytes as
// UTF-8.
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// One line per effect, so a table can say what a read must do.
QStringList describe(const std::vector<Effect>& effects) {
    // The result has one entry per effect, in the order interpretRead emitted them, so the tests
    // also check ordering, for example that a log entry comes before its sound.
    QStringList out;
    for (const auto& effect : effects) {
        // std::visit needs a callable for every alternative of Effect. A new alternative therefore
        // needs its own lambda here before this file compiles.
        out << std::visit(
            Overloaded{
                [](const AppendLine& e) {
                    // Builds the prefix from two flags: " unlimited" is added when withLimits is
                    // false, and " scrolled" when scroll is true. A line with both gives "append
                    // unlimited scrolled: ...", which the refusal tests expect.
                    return QString("append%1%2: %3")
                        .arg(e.withLimits ? "" : " unlimited", e.scroll ? " scrolled" : "",
                             text(e.line));
                },
                [](const AppendHistory& e) {
                    // saidAt is printed as QString::arg formats it, so an expected string holds
                    // exactly the number that followed "HISTORY:" in the read.
                    return QString("earlier %1: %2").arg(e.saidAt).arg(text(e.line));
                },
                [](const AskHistory&) { return QString("ask history"); },
                [](const SetChatText& e) { return "view: " + text(e.text); },
                [](const WriteLog& e) { return "log: " + text(e.text); },
                [](const RebuildPeople& e) {
                    QStringList people;
                    for (const auto& m : e.members) {
                        // Renders each member as nickname/number. "U1=Bob(3 )" in a read appears
                        // as "Bob/3", which shows that the space inside the brackets is not part
                        // of characterNumber.
                        people << text(m.nickname) + "/" + QString::number(m.characterNumber);
                    }
                    return "people: " + people.join(",");
                },
                [](const RemovePeople& e) { return "remove: " + text(e.name); },
                [](const ListRooms& e) {
                    QStringList rooms;
                    for (const auto& r : e.rooms) {
                        rooms << text(r);
                    }
                    return "rooms: " + rooms.join(",");
                },
                [](const Whisper& e) { return text(e.title) + ": " + text(e.line); },
                [](const SetInputEnabled& e) {
                    return QString(e.enabled ? "input on" : "input off");
                },
                [](const ShowBox& e) { return "box " + text(e.caption) + ": " + text(e.text); },
                [](const NicknameAssigned& e) { return "nickname: " + text(e.nickname); },
                [](const PlaySound& e) { return "sound: " + text(e.name); },
                [](const PlayWaveFile& e) { return "wave: " + text(e.path); },
                [](const PauseReading& e) { return "pause: " + QString::number(e.milliseconds); },
                [](const EndSession& e) {
                    // Only Lost falls out of the switch, so a plain "end" in an expected list
                    // means a lost connection. The other reasons carry their own suffix.
                    switch (e.why) {
                    case SessionEnd::Kicked:
                        return QString("end: kicked");
                    case SessionEnd::RefusedForNow:
                        return QString("end: refused for now");
                    case SessionEnd::RefusedForGood:
                        return QString("end: refused for good");
                    case SessionEnd::Lost:
                        break;
                    }
                    return QString("end");
                },
            },
            effect);
    }
    return out;
}

} // namespace

class ReceiveInterpreterTest : public QObject {
    Q_OBJECT

private slots:
    void readsDoWhatTheyMean_data();
    void readsDoWhatTheyMean();
    void duplicateNameChangesTheNickname_data();
    void duplicateNameChangesTheNickname();
    void onlineAnswersOnlyForQueriesSent_data();
    void onlineAnswersOnlyForQueriesSent();
    void aStormOfAnswersOpensOneBoxPerQuery();
    void aRoomChangeEndsOnlyOnItsOwnNotice_data();
    void aRoomChangeEndsOnlyOnItsOwnNotice();
    void optionsChooseSoundsColourAndLog();
    void aLostConnectionEndsTheSession();
    void aRefusalStaysReadableAfterTheGoodbye_data();
    void aRefusalStaysReadableAfterTheGoodbye();
    void messagesAreReadWholeAcrossReads_data();
    void messagesAreReadWholeAcrossReads();
};

// Each row seeds the session's nickname and current room and gives one raw read. It then lists the
// effects that read must produce, in order; an empty list means the read must be ignored entirely.
void ReceiveInterpreterTest::readsDoWhatTheyMean_data() {
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("effects");
    const QString lobby = "The Lobby";
    // A bare closing notice is logged in its raw form, with its trailing spaces. Then comes the
    // DISCONNECT sound, the view replaced by a fixed text, and an end for reason Lost.
    QTest::newRow("closing notice")
        << "Bob" << lobby << "<Vorovaz> connection closed.  "
        << QStringList{"log: <Vorovaz> connection closed.  ", "sound: DISCONNECT",
                       "view: <vexhost> connection closed.", "end"};
    // Everything between a room tag and <END> is the body of a chat line. A notice quoted there,
    // even in capitals, is appended and beeped like any other line and ends nothing.
    QTest::newRow("closing text inside an action is chat")
        << "Bob" << lobby << "<CURROOM:The Lobby><vexhost> Al <VEXHOST> CONNECTION CLOSED. <END>"
        << QStringList{"append scrolled: <vexhost> Al <VEXHOST> CONNECTION CLOSED. ",
                       "sound: BEEP"};
    // A closing notice that follows a complete line still ends the session. The line's effects
    // come first, in the order the two messages appear in the read.
    QTest::newRow("closing notice behind a line")
        << "Bob" << lobby << "<CURROOM:The Lobby><Al> bye  <END><Vorovaz> connection closed.  "
        << QStringList{"append scrolled: <Al> bye  ",         "sound: BEEP",
                       "log: <Vorovaz> connection closed.  ", "sound: DISCONNECT",
                       "view: <vexhost> connection closed.",  "end"};
    // Names are matched ignoring letter case: the nickname "john" matches "John" in the notice.
    // The read is then treated as our own kick, ending with reason Kicked and with no remove
    // effect.
    QTest::newRow("own kick") << "john" << lobby << "<vexhost> John has been kicked."
                              << QStringList{
                                     "log: <vexhost> John has been kicked.", "sound: DISCONNECT",
                                     "view: <vexhost> you have been kicked.", "end: kicked"};
    // Names are compared whole, so Johnny's kick is someone else's departure. It is logged, the
    // person is removed, and the notice is appended without scrolling.
    QTest::newRow("kick of Johnny is not John's")
        << "John" << lobby << "<vexhost> Johnny has been kicked."
        << QStringList{"log: <vexhost> Johnny has been kicked.", "remove: Johnny",
                       "append: <vexhost> Johnny has been kicked."};
    QTest::newRow("disconnect") << "Al" << lobby << "<vexhost> Bob has disconnected."
                                << QStringList{"log: <vexhost> Bob has disconnected.",
                                               "remove: Bob",
                                               "append: <vexhost> Bob has disconnected."};
    QTest::newRow("kick notice inside an action is chat")
        << "Ann" << lobby << "<CURROOM:The Lobby><vexhost> Eve Ann has been kicked.. <END>"
        << QStringList{"append scrolled: <vexhost> Eve Ann has been kicked.. ", "sound: BEEP"};
    QTest::newRow("disconnect notice inside an action is chat")
        << "Ann" << lobby << "<CURROOM:The Lobby><vexhost> Eve X has disconnected.. <END>"
        << QStringList{"append scrolled: <vexhost> Eve X has disconnected.. ", "sound: BEEP"};
    // "ADDN>" only starts a member list when it comes in its own tag position. Inside a line it is
    // text, and the "lol" in the line picks the LOL sound instead of BEEP.
    QTest::newRow("member list tag inside a line is chat")
        << "Ann" << lobby << "<CURROOM:The Lobby><Eve> ADDN> lol  <END>"
        << QStringList{"append scrolled: <Eve> ADDN> lol  ", "sound: LOL"};
    QTest::newRow("whisper inside an action is chat")
        << "Bob" << lobby
        << "<CURROOM:The Lobby><vexhost> Eve <WHISP><TO:Bob><FROM: Alice>;<Alice> hi. <END>"
        << QStringList{"append scrolled: <vexhost> Eve <WHISP><TO:Bob><FROM: Alice>;<Alice> hi. ",
                       "sound: BEEP"};
    QTest::newRow("online query inside an action is chat")
        << "Bob" << lobby << "<CURROOM:The Lobby><vexhost> Eve <ONLINE? Bob. <END>"
        << QStringList{"append scrolled: <vexhost> Eve <ONLINE? Bob. ", "sound: BEEP"};
    QTest::newRow("rename inside a line is chat")
        << "Bob" << lobby << "<CURROOM:The Lobby><Eve> <ERR-DUPENAME> Evil(3 )  <END>"
        << QStringList{"append scrolled: <Eve> <ERR-DUPENAME> Evil(3 )  ", "sound: BEEP"};
    // A host message outside any room segment is appended without scrolling and with the BEEP
    // sound. Its trailing spaces are kept in the line.
    QTest::newRow("host message") << "Bob" << lobby << "<vexhost> message: hello  "
                                  << QStringList{"append: <vexhost> message: hello  ",
                                                 "sound: BEEP"};
    // GETROOMS names the user who asked. Only when that name is the session's nickname does the
    // reply pause reading for 1000 ms and then list the rooms in the order given. For anyone else
    // the reply produces nothing.
    QTest::newRow("own room list")
        << "Bob" << lobby << "<GETROOMS:Bob(3)><2 >< ;R1=The Lobby;R2=Games;>"
        << QStringList{"pause: 1000", "rooms: The Lobby,Games"};
    QTest::newRow("room list of another user holds nothing up")
        << "Cy" << lobby << "<GETROOMS:Bob(3)><1 >< ;R1=The Lobby;>" << QStringList{};
    // The whisper title names the other party. For a whisper received it is the sender (Bob to Ann
    // gives "[Bob]"); for our own whisper coming back it is the recipient ("[Ann]"). In both cases
    // the log entry, holding the raw read, comes after the sound.
    QTest::newRow("whisper to me") << "Ann" << lobby << "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
                                   << QStringList{"Private Message [Bob]: <Bob> hi", "sound: PSST",
                                                  "log: <WHISP><TO:Ann><FROM: Bob>;<Bob> hi"};
    QTest::newRow("own whisper back")
        << "Bob" << lobby << "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
        << QStringList{"Private Message [Ann]: <Bob> hi", "sound: PSST",
                       "log: <WHISP><TO:Ann><FROM: Bob>;<Bob> hi"};
    // Whispers are dropped entirely, with no log entry, in three cases. The first is when neither
    // end of the whisper is us.
    QTest::newRow("whisper between others")
        << "Cy" << lobby << "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi" << QStringList{};
    // The second is when the whisper only looks addressed to us: the name is compared whole, so
    // Bobby is not Bob.
    QTest::newRow("Bobby's whisper is not Bob's")
        << "Bob" << lobby << "<WHISP><TO:Bobby><FROM: Al>;<Al> hi" << QStringList{};
    // The third is when the FROM name and the name in the angle brackets before the text disagree.
    QTest::newRow("a whisper naming its sender twice differently is nobody's")
        << "Bob" << lobby << "<WHISP><TO:Bob><FROM: Alice>;<Eve> hi" << QStringList{};
    // The count "<2 >" and the U entries give the people list in the order listed.
    QTest::newRow("member list") << "Bob" << lobby
                                 << "<CURROOM:The Lobby><ADDN><2 >< ;U1=Bob(3 );U2=Alice(12);><END>"
                                 << QStringList{"people: Bob/3,Alice/12"};
    // A reply can hold segments for several rooms. Only the segment whose room matches the
    // session's current room produces effects; with room C nothing matches and the whole read
    // yields no effects.
    QTest::newRow("room change reply, my segment")
        << "Bob"
        << "B"
        << "<CURROOM:A><ADDN><1 >< ;U1=Al(5 );><END><CURROOM:B><ADDN><1 >< ;U1=Bob(3 );><END>"
        << QStringList{"people: Bob/3"};
    QTest::newRow("room change reply, other rooms")
        << "Cy"
        << "C"
        << "<CURROOM:A><ADDN><1 >< ;U1=Al(5 );><END><CURROOM:B><ADDN><1 >< ;U1=Bob(3 );><END>"
        << QStringList{};
    // An empty room tag carrying a HISTORY offer asks for history. This comes after the member
    // list that precedes it in the same read.
    QTest::newRow("history offer, after the member list")
        << "Bob" << lobby
        << "<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob(3 );><END><CURROOM:><HISTORY> offered<END>"
        << QStringList{"people: Bob/3", "ask history"};
    // A HISTORY:<number> segment becomes an AppendHistory whose saidAt is that number. The row
    // checks that such lines get no sound and no log entry, unlike the live lines elsewhere in
    // this table.
    QTest::newRow("earlier lines of my room, never sounded or logged")
        << "Bob" << lobby
        << "<CURROOM:The Lobby><HISTORY:1765700000><Al> lol  <END>"
           "<CURROOM:The Lobby><HISTORY:1765700060><vexhost> Al waves. <END>"
        << QStringList{"earlier 1765700000: <Al> lol  ",
                       "earlier 1765700060: <vexhost> Al waves. "};
    // History lines of another room are dropped, like the live lines of another room.
    QTest::newRow("earlier lines of another room")
        << "Bob" << lobby << "<CURROOM:Games><HISTORY:5><Al> hi<END>" << QStringList{};
    // A choke found in history is not acted on: it produces no input change and no box, and it is
    // not shown either.
    QTest::newRow("an earlier order is not obeyed")
        << "Bob" << lobby << "<CURROOM:The Lobby><HISTORY:5><vexhost> Bob has been choked. <END>"
        << QStringList{};
    // The room name is compared ignoring letter case: the session's room "the lobby" matches "The
    // Lobby".
    QTest::newRow("chat line in my room, any case")
        << "Al"
        << "the lobby"
        << "<CURROOM:The Lobby><Bob> lol  <END>"
        << QStringList{"append scrolled: <Bob> lol  ", "sound: LOL"};
    // "lol" is found anywhere in the text, even inside a word, and then LOL replaces BEEP.
    QTest::newRow("laughter inside a word")
        << "Al" << lobby << "<CURROOM:The Lobby><Bob> lollipop  <END>"
        << QStringList{"append scrolled: <Bob> lollipop  ", "sound: LOL"};
    // Each complete segment of a read that holds several is handled in order, each with its own
    // append and sound.
    QTest::newRow("every line of a merged read")
        << "Al" << lobby << "<CURROOM:The Lobby><Bob> one  <END><CURROOM:The Lobby><Bob> two  <END>"
        << QStringList{"append scrolled: <Bob> one  ", "sound: BEEP",
                       "append scrolled: <Bob> two  ", "sound: BEEP"};
    QTest::newRow("line for another room") << "Al"
                                           << "Games"
                                           << "<CURROOM:The Lobby><Bob> hi  <END>" << QStringList{};
    // A segment with no <END> produces nothing from this read. It is not appended cut short.
    QTest::newRow("line without its end marker is not shown cut")
        << "Al" << lobby << "<CURROOM:The Lobby><Bob> hi" << QStringList{};
    // A sound notice is appended without limits and without scrolling, and gets no BEEP. The path
    // between "played: " and the trailing spaces is sent to PlayWaveFile.
    QTest::newRow("sound notice")
        << "Al" << lobby << "<CURROOM:The Lobby><vexhost> wav being played: C:\\snd\\a.wav  <END>"
        << QStringList{"append unlimited: <vexhost> wav being played: C:\\snd\\a.wav  ",
                       "wave: C:\\snd\\a.wav"};
    // A host choke naming the session's nickname turns input off and opens a box. The line itself
    // is not appended.
    QTest::newRow("choke") << "Bob" << lobby
                           << "<CURROOM:The Lobby><vexhost> Bob has been choked. <END>"
                           << QStringList{
                                  "input off",
                                  "box you have been choked: you have been choked by an "
                                  "anonymous user!\nyou can no longer participate in chat-you "
                                  "are a spectator."};
    QTest::newRow("choke of JimBob does not reach Bob")
        << "Bob" << lobby << "<CURROOM:The Lobby><vexhost> JimBob has been choked. <END>"
        << QStringList{"append scrolled: <vexhost> JimBob has been choked. ", "sound: BEEP"};
    // A second choke in the same read turns input off again, but only the first opens a box.
    QTest::newRow("two chokes in one read open one box")
        << "Bob" << lobby
        << "<CURROOM:The Lobby><vexhost> Bob has been choked. <END>"
           "<CURROOM:The Lobby><vexhost> Bob has been choked. <END>"
        << QStringList{"input off",
                       "box you have been choked: you have been choked by an anonymous "
                       "user!\nyou can no longer participate in chat-you are a spectator.",
                       "input off"};
    // A choke is only obeyed from the host. The same words in a user's line are chat, and "lol" in
    // the line picks the LOL sound.
    QTest::newRow("a user saying so chokes nobody")
        << "Bob" << lobby << "<CURROOM:The Lobby><Al> lol Bob has been choked.  <END>"
        << QStringList{"append scrolled: <Al> lol Bob has been choked.  ", "sound: LOL"};
    // The names are compared whole in both directions: JimBob's choke does not reach Bob, and
    // Bob's choke does not reach Bobby.
    QTest::newRow("choke of Bob does not reach Bobby")
        << "Bobby" << lobby << "<CURROOM:The Lobby><vexhost> Bob has been choked. <END>"
        << QStringList{"append scrolled: <vexhost> Bob has been choked. ", "sound: BEEP"};
    // An unchoke naming us only turns input back on; no box opens and no line is appended.
    QTest::newRow("unchoke") << "Bob" << lobby
                             << "<CURROOM:The Lobby><vexhost> Bob has been unchoked. <END>"
                             << QStringList{"input on"};
    // A read that matches no message shape produces no effects at all.
    QTest::newRow("junk") << "Bob" << lobby << "\x01\x02 nothing here" << QStringList{};
}

void ReceiveInterpreterTest::readsDoWhatTheyMean() {
    QFETCH(QString, nickname);
    QFETCH(QString, room);
    QFETCH(QString, read);
    QFETCH(QStringList, effects);
    // The braces follow SessionState's field order. The fourth position is the pending room and
    // the fifth the pending online queries, as later tests fill them; the bool stays false in this
    // table.
    SessionState session{
        nickname.toStdString(), "3", room.toStdString(), {}, {}, false, {}, {}, {}};
    // This table uses default ChatOptions. Its expected log entries, LOL sounds and BEEP sounds
    // show that logging, the laughter sound and the incoming beep are on by default.
    QCOMPARE(describe(interpretRead(read.toStdString(), session, ChatOptions{})), effects);
}

// The name before "(" in a duplicate-name reply replaces the session's nickname and is reported
// with a NicknameAssigned effect.
void ReceiveInterpreterTest::duplicateNameChangesTheNickname_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QStringList>("effects");
    QTest::newRow("with a tag") << "<ERR-DUPENAME> Bob2(3 )"
                                << "Bob2" << QStringList{"nickname: Bob2"};
    // A member list in the same read is still handled after the rename.
    QTest::newRow("followed by the member list")
        << "<ERR-DUPENAME> Bob2(3 )<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob2(3 );><END>"
        << "Bob2" << QStringList{"nickname: Bob2", "people: Bob2/3"};
    // When there is no bracketed tag, nothing is taken as the name. The nickname becomes empty and
    // the effect carries an empty name.
    QTest::newRow("without a tag") << "<ERR-DUPENAME> Bob2"
                                   << "" << QStringList{"nickname: "};
}

void ReceiveInterpreterTest::duplicateNameChangesTheNickname() {
    QFETCH(QString, read);
    QFETCH(QString, nickname);
    QFETCH(QStringList, effects);
    SessionState session{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    QCOMPARE(describe(interpretRead(read.toStdString(), session, ChatOptions{})), effects);
    // Checks that interpretRead changed the session's nickname in place, not only that it reported
    // the change.
    QCOMPARE(text(session.nickname), nickname);
}

// The asked column seeds the pending online queries, and stillAsked is what must remain pending
// afterwards. An answer reads "<ONLINE?name>asker<YES|NO>".
void ReceiveInterpreterTest::onlineAnswersOnlyForQueriesSent_data() {
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("effects");
    QTest::addColumn<QStringList>("stillAsked");
    const QString sorrySnowy = "box Tessel Chat 6.5: Sorry, Snowy is not connected to Tessel Chat.";
    // "Snowy" contains "no", but only the <YES> or <NO> tag decides the answer. The matched query
    // is removed once it is answered.
    QTest::newRow("no inside a name is still yes")
        << QStringList{"Snowy"} << "<ONLINE?Snowy>Bob<YES>"
        << QStringList{"box Tessel Chat 6.5: Snowy is currently connected to Tessel Chat."}
        << QStringList{};
    QTest::newRow("no") << QStringList{"Snowy"} << "<ONLINE?Snowy>Bob<NO>"
                        << QStringList{sorrySnowy} << QStringList{};
    // The queried name is matched whole and ignoring case: "snowy" answers "Snowy" but leaves "Al"
    // pending. The box text spells the name as the answer does, not as it was asked.
    QTest::newRow("names compared whole, letter case ignored")
        << QStringList{"Snowy", "Al"} << "<ONLINE?snowy>bob<NO>"
        << QStringList{"box Tessel Chat 6.5: Sorry, snowy is not connected to Tessel Chat."}
        << QStringList{"Al"};
    // An answer about our own nickname still removes the query but opens no box.
    QTest::newRow("about oneself, letter case ignored")
        << QStringList{"bOB"} << "<ONLINE?bOB>Bob<YES>" << QStringList{} << QStringList{};
    // An answer for a name that was never asked produces nothing.
    QTest::newRow("answer to a query not sent")
        << QStringList{} << "<ONLINE?Alice>Bob<YES>" << QStringList{} << QStringList{};
    // The asker is compared whole with our nickname. An answer for Bobby leaves our query to Alice
    // pending.
    QTest::newRow("answer for another asker") << QStringList{"Alice"} << "<ONLINE?Alice>Bobby<YES>"
                                              << QStringList{} << QStringList{"Alice"};
    // An answer with neither <YES> nor <NO> is not used, and the query stays pending.
    QTest::newRow("answer without yes or no")
        << QStringList{"Alice"} << "<ONLINE?Alice>Bob" << QStringList{} << QStringList{"Alice"};
}

void ReceiveInterpreterTest::onlineAnswersOnlyForQueriesSent() {
    QFETCH(QStringList, asked);
    QFETCH(QString, read);
    QFETCH(QStringList, effects);
    QFETCH(QStringList, stillAsked);
    SessionState session{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    for (const auto& name : asked) {
        session.pendingOnlineQueries.push_back(name.toStdString());
    }
    QCOMPARE(describe(interpretRead(read.toStdString(), session, ChatOptions{})), effects);
    QStringList remaining;
    for (const auto& name : session.pendingOnlineQueries) {
        remaining << text(name);
    }
    QCOMPARE(remaining, stillAsked);
}

// Fifty identical answers to one pending query give one box. The first answer removes the query,
// so the other 49 find nothing pending and are ignored.
void ReceiveInterpreterTest::aStormOfAnswersOpensOneBoxPerQuery() {
    SessionState session{"Bob", "3", "The Lobby", {}, {"Snowy"}, false, {}, {}, {}};
    int boxes = 0;
    for (int i = 0; i < 50; ++i) {
        for (const auto& effect : interpretRead("<ONLINE?Snowy>Bob<NO>", session, ChatOptions{})) {
            boxes += std::holds_alternative<ShowBox>(effect) ? 1 : 0;
        }
    }
    QCOMPARE(boxes, 1);
}

// The session waits to move to "Games". The stillWaiting column says whether that wait must
// survive the read.
void ReceiveInterpreterTest::aRoomChangeEndsOnlyOnItsOwnNotice_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<bool>("stillWaiting");
    // A host message naming the awaited room whole, ignoring case ("games"), as full or as refused
    // ends the wait.
    QTest::newRow("the room is full") << "<vexhost> message: games is full.  " << false;
    QTest::newRow("the name is refused")
        << "<vexhost> message: The room name Games is not allowed.  " << false;
    // This notice ends the wait even though its sentence goes on to name other rooms.
    QTest::newRow("the name only looks like a room's")
        << "<vexhost> message: The room name Games is too like the room Gamés; you are still in "
           "The Lobby.  "
        << false;
    // A notice that requests went unanswered also ends the wait, since the move may be one of the
    // requests that was dropped.
    QTest::newRow("requests went unanswered")
        << "<vexhost> message: You are sending requests too fast; some of them were not "
           "answered.  "
        << false;
    // The rows from here keep the wait: Gamesroom only contains the awaited name, an empty host
    // message names nothing, and a user's line is never a server notice.
    QTest::newRow("another room is full") << "<vexhost> message: Gamesroom is full.  " << true;
    QTest::newRow("another room's name is refused")
        << "<vexhost> message: The room name Gamesroom is not allowed.  " << true;
    QTest::newRow("a host message with no text") << "<vexhost> message:" << true;
    QTest::newRow("a user's line saying so")
        << "<CURROOM:The Lobby><Eve> Games is full.  <END>" << true;
}

void ReceiveInterpreterTest::aRoomChangeEndsOnlyOnItsOwnNotice() {
    QFETCH(QString, read);
    QFETCH(bool, stillWaiting);
    SessionState session{"Bob", "3", "The Lobby", std::string("Games"), {}, false, {}, {}, {}};
    interpretRead(read.toStdString(), session, ChatOptions{});
    QCOMPARE(session.pendingRoom.has_value(), stillWaiting);
    // The current room never changes here, whether the wait ends or not. Only a notice from these
    // rows reaches interpretRead, never a member list for the new room.
    QCOMPARE(session.currentRoom, std::string("The Lobby"));
}

// Turning off the laughter sound and the incoming beep leaves a line with no sound, even for
// "haha". The chosen colour is carried on the AppendLine, and its log flag follows logChat.
void ReceiveInterpreterTest::optionsChooseSoundsColourAndLog() {
    SessionState session{"Al", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    ChatOptions options;
    options.laughterSound = false;
    options.incomingBeep = false;
    options.colour = IncomingColour::Green;
    auto effects = interpretRead("<CURROOM:The Lobby><Bob> haha  <END>", session, options);
    QCOMPARE(describe(effects), QStringList{"append scrolled: <Bob> haha  "});
    const auto& line = std::get<AppendLine>(effects.front());
    QVERIFY(line.log);
    QCOMPARE(line.colour, IncomingColour::Green);

    // With logChat off, the disconnect produces no WriteLog effect and the appended line's log
    // flag is false. The remove still comes before the append.
    options.logChat = false;
    effects = interpretRead("<vexhost> Bob has disconnected.", session, options);
    QCOMPARE(describe(effects),
             (QStringList{"remove: Bob", "append: <vexhost> Bob has disconnected."}));
    QVERIFY(!std::get<AppendLine>(effects.back()).log);
}

// connectionLost needs no read or session. It gives the same closing effects as a closing notice,
// except the log entry.
void ReceiveInterpreterTest::aLostConnectionEndsTheSession() {
    QCOMPARE(describe(connectionLost()),
             (QStringList{"sound: DISCONNECT", "view: <vexhost> connection closed.", "end"}));
}

// Only the effects of the last read are compared. This checks that a refusal seen before the
// goodbye, in the same read or an earlier one, is shown again when the goodbye comes.
void ReceiveInterpreterTest::aRefusalStaysReadableAfterTheGoodbye_data() {
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("lastEffects");
    const QString goodbye = "<Vorovaz> connection closed.  ";
    const QString full = "<vexhost> message: The Lobby is full, please try again later.  ";
    const QString refused = "<vexhost> message: The nickname Bobby is not allowed.  ";
    const QStringList closing = {"sound: DISCONNECT", "view: <vexhost> connection closed."};
    // The host message first gets its usual append and BEEP. After the closing effects it is
    // appended again, unlimited and scrolled, without "message: " and its trailing spaces. The
    // session then ends for now, because the room is full.
    QTest::newRow("the Lobby is full, in one read")
        << QStringList{full + goodbye}
        << QStringList{"append: <vexhost> message: The Lobby is full, please try again later.  ",
                       "sound: BEEP"} +
               closing +
               QStringList{"append unlimited scrolled: <vexhost> The Lobby is full, please try "
                           "again later.",
                           "end: refused for now"};
    // The refusal arrives in the first read and the goodbye in the second. The refused nickname
    // ends the session for good, and the notice is repeated after the closing effects.
    QTest::newRow("a refused nickname, in two reads")
        << QStringList{refused, goodbye}
        << closing + QStringList{"append unlimited scrolled: <vexhost> The nickname Bobby is "
                                 "not allowed.",
                                 "end: refused for good"};
    // Once a member list has been seen, a later host message is not taken as a refusal, and the
    // goodbye ends with a plain "end".
    QTest::newRow("a host message once signed on is no refusal")
        << QStringList{"<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob(3 );><END>",
                       "<vexhost> message: server restarts now  ", goodbye}
        << closing + QStringList{"end"};
}

void ReceiveInterpreterTest::aRefusalStaysReadableAfterTheGoodbye() {
    QFETCH(QStringList, reads);
    QFETCH(QStringList, lastEffects);
    SessionState session{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    ChatOptions options;
    // Logging is off so the expected lists hold no WriteLog entries.
    options.logChat = false;
    std::vector<Effect> effects;
    for (const auto& read : reads) {
        effects = interpretRead(read.toStdString(), session, options);
    }
    QCOMPARE(describe(effects), lastEffects);
}

// Each row splits messages over several reads. The session must hold an unfinished message and
// complete it with the next read, and the effects of all reads are concatenated.
void ReceiveInterpreterTest::messagesAreReadWholeAcrossReads_data() {
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("effects"); // of every read, one after the other
    const QString list = "<CURROOM:The Lobby><ADDN><2 >< ;U1=Bob(3 );U2=Al(5 );><END>";
    const QString line = "<CURROOM:The Lobby><Al> hi  <END>";
    // left(40) cuts the member list in the middle. Its second half arrives with a complete line,
    // and both are handled once the list is whole.
    QTest::newRow("a member list cut in two")
        << QStringList{list.left(40), list.mid(40) + line}
        << QStringList{"people: Bob/3,Al/5", "append scrolled: <Al> hi  ", "sound: BEEP"};
    // "<CURR" is exactly line.left(5), so the two pieces join back into the whole line.
    QTest::newRow("cut inside the first tag")
        << QStringList{"<CURR", line.mid(5)}
        << QStringList{"append scrolled: <Al> hi  ", "sound: BEEP"};
    // right(3) is "ND>", so the first read ends partway through the <END> marker and yields
    // nothing on its own.
    QTest::newRow("cut inside the end marker")
        << QStringList{line.left(line.size() - 3), line.right(3)}
        << QStringList{"append scrolled: <Al> hi  ", "sound: BEEP"};
    // A whisper has no end marker of its own. Its text stops where the next room tag begins, so
    // "psst" is not followed by the room line.
    QTest::newRow("a whisper merged with a room line")
        << QStringList{"<WHISP><TO:Bob><FROM: Al>;<Al> psst" + line}
        << QStringList{"Private Message [Al]: <Al> psst", "sound: PSST",
                       "append scrolled: <Al> hi  ", "sound: BEEP"};
    QTest::newRow("a disconnect notice merged with a room line")
        << QStringList{"<vexhost> Cy has disconnected." + line}
        << QStringList{"remove: Cy", "append: <vexhost> Cy has disconnected.",
                       "append scrolled: <Al> hi  ", "sound: BEEP"};
    // A 5000-character body with no <END> is discarded rather than shown cut, and the complete
    // line in the next read is still shown.
    QTest::newRow("a line that never ends is dropped, not shown cut")
        << QStringList{"<CURROOM:The Lobby><Al> " + QString(5000, 'x'), line}
        << QStringList{"append scrolled: <Al> hi  ", "sound: BEEP"};
}

void ReceiveInterpreterTest::messagesAreReadWholeAcrossReads() {
    QFETCH(QStringList, reads);
    QFETCH(QStringList, effects);
    // This table sets the sixth field, a bool, to true; every other test in this file leaves it
    // false.
    SessionState session{"Bob", "3", "The Lobby", {}, {}, true, {}, {}, {}};
    ChatOptions options;
    options.logChat = false;
    QStringList seen;
    for (const auto& read : reads) {
        // The effects of each read are appended to the list, so an incomplete first read adds
        // nothing to the comparison.
        seen << describe(interpretRead(read.toStdString(), session, options));
    }
    QCOMPARE(seen, effects);
}

QTEST_APPLESS_MAIN(ReceiveInterpreterTest)
#include "tst_receive_interpreter.moc"
