/*
 * Drives ChatRouter through scripted connection opens, closes and reads, then checks what each
 * call returns: deliveries to send, pending relays, refusals and slots to close. It also checks
 * the user, room and member lists that ServerState exposes. ScriptedServer turns script strings
 * into router calls and keeps only the last result, and the helpers flatten results into string
 * lists that QCOMPARE can show. Chat lines and whispers come back as PendingRelay values and reach
 * receivers only through relay(). Paced requests wait until answerHeld() is called at a later
 * time.
 */
#include "protocol/limits.h"
#include "protocol/list_parsers.h"
#include "protocol/message_fields.h"
#include "protocol/message_split.h"
#include "server/core/chat_router.h"

#include <QTest>
#include <algorithm>

using namespace tessel::server;

namespace {

// Copies any iterable of std::string into a QStringList in the same order. Empty entries stay as
// empty strings, so a free slot in userList() shows as "" at its index.
template <class Lines> QStringList lines(const Lines& table) {
    QStringList out;
    for (const auto& line : table) {
        out << QString::fromStdString(line);
    }
    return out;
}

// Flattens the deliveries into "slot:message" strings. A delivery addressed to kEverySlot is shown
// as "*", so a broadcast member list reads "*:<CURROOM:...", and a reply to slot 2 reads "2:...".
QStringList deliveries(const RouteResult& result) {
    QStringList out;
    for (const auto& d : result.deliveries) {
        // The slot prefix is joined on before the message, so two deliveries of the same text to
        // different slots stay distinct in the list.
        out << (d.slot == kEverySlot ? QStringLiteral("*") : QString::number(d.slot)) + ":" +
                   QString::fromStdString(d.message);
    }
    return out;
}

// The refusals of a result, as the log first writes them.
QStringList refusals(const RouteResult& result) {
    // Only slot and reason are formatted here; the separate told text, which the sender hears, is
    // checked in readsAreJoinedIntoWholeMessages instead.
    QStringList out;
    for (const auto& refusal : result.refusals) {
        out << QString("refused a message from slot %1: %2")
                   .arg(refusal.slot)
                   .arg(QString::fromStdString(refusal.reason));
    }
    return out;
}

// Plays a script against a router. Steps: "+address" opens a connection,
// "-N" closes slot N, "N>text" is text from slot N. Each step comes a second
// after the one before. The result of the last step is kept.
class ScriptedServer {
public:
    // start() is needed before any connection is opened; stopSaysGoodbyeAndStartBeginsAfresh shows
    // it sets up The Lobby again.
    ScriptedServer() { router.start(); }

    // Each step replaces last, so a script's earlier results are thrown away and only its final
    // step is checked.
    void run(const QStringList& steps) {
        for (const auto& step : steps) {
            if (step.startsWith('+')) {
                // connectionOpened returns an admission holding a slot and a result; only the
                // result is kept, and tests that need the slot call the router directly.
                last = router.connectionOpened(step.mid(1).toStdString()).result;
            } else if (step.startsWith('-')) {
                // "-7" gives mid(1) "7", so slot 7 is closed.
                last = router.connectionClosed(step.mid(1).toInt());
            } else {
                // Only the first '>' separates slot from text, so "12><NEWROOM:Games>X" gives slot
                // 12 and the read "<NEWROOM:Games>X", which keeps all later brackets intact.
                const auto arrow = step.indexOf('>');
                const int slot = step.left(arrow).toInt();
                const std::string read = step.mid(arrow + 1).toStdString();
                // The clock moves only on reads; opening and closing a connection take no time in
                // the script.
                now += std::chrono::seconds(1);
                last = router.readReceived(slot, read, now);
            }
        }
    }

    // Connections are opened from different addresses so that the per-address limit never refuses
    // them; the router hands out slots from 1 upward, so connect(3) leaves slots 1 to 3 open.
    void connect(int count) {
        for (int i = 0; i < count; ++i) {
            run({"+10.0.0." + QString::number(i + 1)});
        }
    }

    // The router under test; tests reach it directly for calls that scripts have no step for.
    ChatRouter router;
    // Result of the most recent step, overwritten by every step in run().
    RouteResult last;
    // Starts at the clock's zero and grows by one second for each scripted read.
    ChatRouter::Time now{};
};

} // namespace

// QTest runs each private slot as a test; a slot ending in _data fills a table whose rows run its
// partner once each.
class ChatRouterTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void everyLoginIsAcceptedOrRefusedInWords_data();
    void everyLoginIsAcceptedOrRefusedInWords();
    void relayDecisions_data();
    void relayDecisions();
    void codePageTextIsText_data();
    void codePageTextIsText();
    void theExitTrickHoldsNoMoreThanItsShare();
    void requestsArePacedPerConnection();
    void linesWaitBehindARoomChangeThatWaits();
    void oneAddressHoldsAtMostItsShareOfSlots();
    void aWhisperGoesOnlyToTheConnectionsItWasMeantFor_data();
    void aWhisperGoesOnlyToTheConnectionsItWasMeantFor();
    void theOperatorChokesIntoTheUsersRoom();
    void relaysReachTheirReceivers_data();
    void relaysReachTheirReceivers();
    void aReadHoldingSeveralMessages_data();
    void aReadHoldingSeveralMessages();
    void readsAreJoinedIntoWholeMessages_data();
    void readsAreJoinedIntoWholeMessages();
    void duplicateNicknamesGetAGeneratedOne_data();
    void duplicateNicknamesGetAGeneratedOne();
    void tenthLobbyMemberWidensTheCount();
    void loginIntoAFullLobbyIsRefusedInWords();
    void fortyNinePeopleSpreadOverRoomsAreAllListed();
    void aMoveIntoAFullRoomIsRefusedToTheMoverAlone();
    void aRoomChangeReplyTooLongForOneMessageGoesOutAsTwo();
    void theOldestEmptyUserRoomMakesWayWhenTheListIsFull();
    void noRoomIsMadeWhenNoneCanGiveWay();
    void namesThatBreakMessagesAreRefused_data();
    void namesThatBreakMessagesAreRefused();
    void aConnectionThatNeverSignsOnIsClosed();
    void slotsAreReusedAndTheFiftiethConnectionRefused();
    void stopSaysGoodbyeAndStartBeginsAfresh();
};

// Columns: the script, the deliveries of its last step, then userList per slot, roomList, and
// memberStrings per room. A member string starts with a blank and lists nicknames in the order
// they joined, each followed by ';'.
void ChatRouterTest::requests_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QStringList>("members");

    // Two signed-on users at slots 1 and 2, both in The Lobby; three adds a third user at slot 3.
    const QStringList two = {"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Bobby(3 )", "2><LOGIN> Alan(5 )"};
    const QStringList three = two + QStringList{"+3.3.3.3", "3><LOGIN> Cyrus(7 )"};

    // A login broadcasts the Lobby's member list; the count is written in two characters, so one
    // member shows as "<1 >".
    QTest::newRow("first login")
        << QStringList{"+1.1.1.1", "1><LOGIN> Bobby(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Bobby(3 );><END>"}
        << QStringList{"Bobby(3 )"} << QStringList{"The Lobby"} << QStringList{" Bobby(3 );"};
    QTest::newRow("login tag is case-insensitive")
        << QStringList{"+1.1.1.1", "1><login> Bobby(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Bobby(3 );><END>"}
        << QStringList{"Bobby(3 )"} << QStringList{"The Lobby"} << QStringList{" Bobby(3 );"};
    // The broadcast lists members by slot (U1 is slot 1), while memberStrings keeps join order, so
    // the two orders differ here.
    QTest::newRow("logins out of order keep their slots")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Alan(5 )", "1><LOGIN> Bobby(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><2 >< ;U1=Bobby(3 );U2=Alan(5 );><END>"}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Alan(5 );Bobby(3 );"};
    // The reply goes to the asker alone and repeats the request's tag exactly as it arrived, lower
    // case and all, before the count and the R-numbered room list.
    QTest::newRow("room list echoes the request")
        << two + QStringList{"1><NEWROOM:Games>Bobby(3 )", "1><getrooms:Bobby(3)>"}
        << QStringList{"1:<getrooms:Bobby(3)><2 >< ;R1=The Lobby;R2=Games;>"}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Alan(5 );", " Bobby(3 );"};
    // One broadcast carries two member lists: first the room that was left, then the room that was
    // entered.
    QTest::newRow("new room") << two + QStringList{"1><NEWROOM:Games>Bobby(3 )"}
                              << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Alan(5 );><END>"
                                             "<CURROOM:Games><ADDN><1 >< ;U1=Bobby(3 );><END>"}
                              << QStringList{"Bobby(3 )", "Alan(5 )"}
                              << QStringList{"The Lobby", "Games"}
                              << QStringList{" Alan(5 );", " Bobby(3 );"};
    // Games lists slot 1 before slot 3 although slot 3 joined first; memberStrings shows the join
    // order, with the later joiner first.
    QTest::newRow("members listed in user-list order")
        << three + QStringList{"3><NEWROOM:Games>Cyrus(7 )", "1><NEWROOM:Games>Bobby(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Alan(5 );><END>"
                       "<CURROOM:Games><ADDN><2 >< ;U1=Bobby(3 );U2=Cyrus(7 );><END>"}
        << QStringList{"Bobby(3 )", "Alan(5 )", "Cyrus(7 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Alan(5 );", " Cyrus(7 );Bobby(3 );"};
    // Room names are matched without regard to letter case, but the CURROOM tag repeats the
    // request's spelling; roomList keeps the room's own name, and the empty Games stays in the
    // list.
    QTest::newRow("target named as the request named it")
        << two + QStringList{"1><NEWROOM:Games>Bobby(3 )", "1><NEWROOM:the LOBBY>Bobby(3 )"}
        << QStringList{"*:<CURROOM:Games><ADDN><0 >< ;><END>"
                       "<CURROOM:the LOBBY><ADDN><2 >< ;U1=Bobby(3 );U2=Alan(5 );><END>"}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Alan(5 );Bobby(3 );", ""};
    // Two blanks instead of one make a near match, which is refused with a notice to the mover
    // alone; the notice names both rooms and the room the mover is still in.
    QTest::newRow("a name that only looks like a room's is refused in words")
        << two + QStringList{"1><NEWROOM:Games>Bobby(3 )", "1><NEWROOM:The  Lobby>Bobby(3 )"}
        << QStringList{"1:<vexhost> message: The room name The  Lobby is too like the room The "
                       "Lobby; you are still in Games.  "}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Alan(5 );", " Bobby(3 );"};
    // "r00" is not a prefix match of "R000", so a third room is made; the Lobby, now empty, is
    // listed with "<0 >".
    QTest::newRow("a room is found by its whole name")
        << two + QStringList{"1><NEWROOM:R000>Bobby(3 )", "2><NEWROOM:r00>Alan(5 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><0 >< ;><END>"
                       "<CURROOM:r00><ADDN><1 >< ;U1=Alan(5 );><END>"}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby", "R000", "r00"}
        << QStringList{"", " Bobby(3 );", " Alan(5 );"};
    // Moving into one's own room still sends both lists: the room without the mover, then with the
    // mover, who now comes last in join order.
    QTest::newRow("moving into the room one is in")
        << two + QStringList{"1><NEWROOM:The Lobby>Bobby(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Alan(5 );><END>"
                       "<CURROOM:The Lobby><ADDN><2 >< ;U1=Bobby(3 );U2=Alan(5 );><END>"}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Alan(5 );Bobby(3 );"};
    // The nickname after the room tag must be the sender's own; naming another user changes
    // nothing and sends nothing.
    QTest::newRow("nobody moves someone else")
        << two + QStringList{"2><NEWROOM:Games>Bobby(3 )"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
    // Without the '>' after the room name the request is not acted on.
    QTest::newRow("room change without its delimiter")
        << two + QStringList{"1><NEWROOM:Games"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
    // The reply repeats the request and adds <YES> or <NO>; the query matches a whole nickname,
    // letter case ignored, without its bracketed field.
    QTest::newRow("online by whole name, letter case ignored")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?aLiCe>Bobby"}
        << QStringList{"1:<ONLINE?aLiCe>Bobby<YES>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online: part of a name is not the name")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?Ali>Bobby"}
        << QStringList{"1:<ONLINE?Ali>Bobby<NO>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online: the character field is not the name")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?12>Bobby"}
        << QStringList{"1:<ONLINE?12>Bobby<NO>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online no") << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)",
                                              "1><ONLINE?Zedd>Alice"}
                               << QStringList{"1:<ONLINE?Zedd>Alice<NO>"}
                               << QStringList{"Alice(12)"} << QStringList{"The Lobby"}
                               << QStringList{" Alice(12);"};
    // The slot never signed on, so userList and memberStrings show one empty entry and the query
    // gets no reply.
    QTest::newRow("online query without its delimiter")
        << QStringList{"+1.1.1.1", "1><ONLINE?Zedd"} << QStringList{} << QStringList{""}
        << QStringList{"The Lobby"} << QStringList{""};
    // Exit broadcasts the nickname without its field, frees the slot's entry in userList and takes
    // the user out of the Lobby.
    QTest::newRow("exit") << two + QStringList{"1><EXIT> Bobby(3 )"}
                          << QStringList{"*:<vexhost> Bobby has disconnected."}
                          << QStringList{"", "Alan(5 )"} << QStringList{"The Lobby"}
                          << QStringList{" Alan(5 );"};
    // Exit naming another user's tag is ignored, like a move of someone else.
    QTest::newRow("nobody signs someone else off")
        << two + QStringList{"2><EXIT> Bobby(3 )"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
    // The exit tag must be the sender's whole user tag; a prefix of it does nothing.
    QTest::newRow("exit with a short tag")
        << two + QStringList{"1><EXIT> Bo"} << QStringList{} << QStringList{"Bobby(3 )", "Alan(5 )"}
        << QStringList{"The Lobby"} << QStringList{" Bobby(3 );Alan(5 );"};
    // The tag is matched whole, so exiting as "Alan(5 )" leaves the user "Halan(5 )" signed on at
    // slot 1.
    QTest::newRow("Alan is not found inside Halan")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Halan(5 )", "2><LOGIN> Alan(5 )",
                       "2><EXIT> Alan(5 )"}
        << QStringList{"*:<vexhost> Alan has disconnected."} << QStringList{"Halan(5 )", ""}
        << QStringList{"The Lobby"} << QStringList{" Halan(5 );"};
    // Closing a signed-on connection sends the same notice an exit would.
    QTest::newRow("closing without an exit counts as one")
        << two + QStringList{"-1"} << QStringList{"*:<vexhost> Bobby has disconnected."}
        << QStringList{"", "Alan(5 )"} << QStringList{"The Lobby"} << QStringList{" Alan(5 );"};
    // A line starting with CURROOM is chat: it becomes a pending relay, not a delivery, so sent is
    // empty and the EXIT inside it signs nobody off.
    QTest::newRow("tag inside a chat line is chat")
        << two + QStringList{"1><CURROOM:The Lobby><Bobby> <EXIT> Alan(5 )  <END>"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
    // A kick tag from a user's connection has no effect and gets no reply.
    QTest::newRow("kick request from a user")
        << two + QStringList{"2><kick> Bobby"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
    // Text with no bracketed tag yields no delivery and leaves the state as it was.
    QTest::newRow("junk is dropped")
        << two + QStringList{"2>\x01\x02 no brackets"} << QStringList{}
        << QStringList{"Bobby(3 )", "Alan(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bobby(3 );Alan(5 );"};
}

// closed says whether slot 1 is in slotsToClose. A refused login always brings two deliveries to
// slot 1: the notice naming the nickname, then the closing message.
void ChatRouterTest::everyLoginIsAcceptedOrRefusedInWords_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("users");

    const QString closing = "1:<Vorovaz> connection closed.  ";
    const auto refused = [&](const QString& name) {
        return QStringList{"1:<vexhost> message: The nickname " + name + " is not allowed.  ",
                           closing};
    };
    // The character field may be empty or hold two characters, one digit with a blank or two
    // digits; three digits are refused below.
    QTest::newRow("empty character field")
        << QStringList{"+1.1.1.1", "1><LOGIN> Cyrus()"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Cyrus();><END>"} << false
        << QStringList{"Cyrus()"};
    QTest::newRow("one digit")
        << QStringList{"+1.1.1.1", "1><LOGIN> Cyrus(7 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Cyrus(7 );><END>"} << false
        << QStringList{"Cyrus(7 )"};
    QTest::newRow("two digits")
        << QStringList{"+1.1.1.1", "1><LOGIN> Cyrus(17)"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Cyrus(17);><END>"} << false
        << QStringList{"Cyrus(17)"};
    // The second login is taken as a duplicate without regard to letter case. The newcomer keeps
    // its own spelling with "2" before the field, and is listed first because it holds slot 1.
    QTest::newRow("empty field, the name taken")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Cyrus(3 )", "1><LOGIN> cyrus()"}
        << QStringList{"1:<ERR-DUPENAME> cyrus2()",
                       "*:<CURROOM:The Lobby><ADDN><2 >< ;U1=cyrus2();U2=Cyrus(3 );><END>"}
        << false << QStringList{"cyrus2()", "Cyrus(3 )"};
    QTest::newRow("three digits") << QStringList{"+1.1.1.1", "1><LOGIN> Cyrus(123)"}
                                  << refused("Cyrus(123)") << true << QStringList{""};
    QTest::newRow("no character field") << QStringList{"+1.1.1.1", "1><LOGIN> Cyrus"}
                                        << refused("Cyrus") << true << QStringList{""};
    QTest::newRow("nothing after the tag")
        << QStringList{"+1.1.1.1", "1><LOGIN> "} << refused("") << true << QStringList{""};
    QTest::newRow("refused nickname") << QStringList{"+1.1.1.1", "1><LOGIN> Bobby;x(3 )"}
                                      << refused("Bobby;x") << true << QStringList{""};
    // A Cyrillic capital that looks like a Latin letter makes the name count as taken, so it is
    // renamed rather than admitted as a new name.
    QTest::newRow("a look-alike of a signed-on name, Cyrillic")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Alice(3 )", "1><LOGIN> \u0410LICE(4 )"}
        << QStringList{"1:<ERR-DUPENAME> \u0410LICE2(4 )",
                       "*:<CURROOM:The Lobby><ADDN><2 >< ;U1=\u0410LICE2(4 );U2=Alice(3 );><END>"}
        << false << QStringList{"\u0410LICE2(4 )", "Alice(3 )"};
    QTest::newRow("a look-alike of a signed-on name, l for I")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Ilse(3 )", "1><LOGIN> lIse(4 )"}
        << QStringList{"1:<ERR-DUPENAME> lIse2(4 )",
                       "*:<CURROOM:The Lobby><ADDN><2 >< ;U1=lIse2(4 );U2=Ilse(3 );><END>"}
        << false << QStringList{"lIse2(4 )", "Ilse(3 )"};
    // An invisible character inside a nickname refuses the login outright instead of renaming it.
    QTest::newRow("a zero-width space in the name")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice\u200b(3 )"} << refused("Alice\u200b") << true
        << QStringList{""};
    // A second login on a connection already signed on is refused and the connection closed, but
    // the first login stays in userList.
    QTest::newRow("second login on a signed-on connection")
        << QStringList{"+1.1.1.1", "1><LOGIN> Bobby(3 )", "1><LOGIN> Zedd(4 )"} << refused("Zedd")
        << true << QStringList{"Bobby(3 )"};
}

// Every row checks the last step's deliveries, whether slot 1 is to close, and the user list
// afterwards.
void ChatRouterTest::everyLoginIsAcceptedOrRefusedInWords() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, sent);
    QFETCH(bool, closed);
    QFETCH(QStringList, users);
    ScriptedServer server;
    server.run(script);
    QCOMPARE(deliveries(server.last), sent);
    // slotsToClose must be exactly {1} or empty, so closing any other slot would fail the row.
    QCOMPARE(server.last.slotsToClose, closed ? std::vector<int>{1} : std::vector<int>{});
    QCOMPARE(lines(server.router.state().userList()), users);
}

// Compares the four state views after the script, besides the last step's deliveries, so a wrong
// state is caught even when the deliveries match.
void ChatRouterTest::requests() {
    QFETCH(QStringList, script);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, users);
    QFETCH(QStringList, rooms);
    QFETCH(QStringList, members);
    ScriptedServer server;
    server.run(script);
    QCOMPARE(deliveries(server.last), sent);
    QCOMPARE(lines(server.router.state().userList()), users);
    QCOMPARE(lines(server.router.state().roomList()), rooms);
    QCOMPARE(lines(server.router.state().memberStrings()), members);
}

// Bobby signs on at slot 1 and Anne at slot 2, both in The Lobby; Cyrus signs on at
// slot 3 and goes to Games; slot 4 never signs on.
const QStringList kFourConnections = {"+1.1.1.1",
                                      "+2.2.2.2",
                                      "+3.3.3.3",
                                      "+4.4.4.4",
                                      "1><LOGIN> Bobby(3 )",
                                      "2><LOGIN> Anne(5 )",
                                      "3><LOGIN> Cyrus(7 )",
                                      "3><NEWROOM:Games>Cyrus(7 )"};

// Each row is one read sent after kFourConnections; refusal is the text refusals() makes, or empty
// when the read should become a single relay.
void ChatRouterTest::relayDecisions_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("refusal"); // empty when the line is relayed

    const QString lobby = "<CURROOM:The Lobby>";
    // A room line is "<CURROOM:room><nick> text <END>"; room and nickname must be the sender's,
    // letter case ignored.
    QTest::newRow("room line") << "1>" + lobby + "<Bobby> hi  <END>"
                               << "";
    QTest::newRow("letter case of room and name ignored")
        << "1><curroom:the lobby><BOBBY> hi  <end>"
        << "";
    QTest::newRow("simulation room line") << "1>" + lobby + "<Bobby> ::hi:: <END>"
                                          << "";
    // "[Away]" after the nickname still counts as the sender speaking.
    QTest::newRow("away line") << "1>" + lobby + "<Bobby[Away]> back soon <END>"
                               << "";
    // Actions, dice and sound notices come under the host tag, and the first word of an action
    // must be the sender's nickname.
    QTest::newRow("action") << "1>" + lobby + "<vexhost> Bobby waves. <END>"
                            << "";
    QTest::newRow("dice") << "1>" + lobby +
                                 "<vexhost> Bobby rolled a 2 and a 5 for a total of 7. <END>"
                          << "";
    QTest::newRow("sound notice") << "1>" + lobby + "<vexhost> wav being played: tada.wav  <END>"
                                  << "";
    // Three refusal reasons: line breaks, other control characters and invisible characters.
    const QString control = "refused a message from slot 1: holds a control character";
    const QString lineBreak = "refused a message from slot 1: holds a line break";
    const QString invisible = "refused a message from slot 1: holds an invisible character";
    // Line feed, carriage return, U+0085 and U+2028 all count as line breaks; escape, tab and bell
    // count as control characters.
    QTest::newRow("a line feed forging a second line")
        << "1>" + lobby + "<Bobby> not me\n<Anne> I am leaving now  <END>" << lineBreak;
    QTest::newRow("a carriage return") << "1>" + lobby + "<Bobby> a\rb  <END>" << lineBreak;
    QTest::newRow("an escape sequence") << "1>" + lobby + "<Bobby> \x1b[2J  <END>" << control;
    QTest::newRow("a tab") << "1>" + lobby + "<Bobby> a\tb  <END>" << control;
    QTest::newRow("a C1 control") << "1>" + lobby + "<Bobby> a\u0085b  <END>" << lineBreak;
    QTest::newRow("a line separator") << "1>" + lobby + "<Bobby> a\u2028b  <END>" << lineBreak;
    // Zero-width space, soft hyphen, bidirectional overrides and isolates, a byte-order mark and a
    // joiner between plain letters are refused as invisible.
    QTest::newRow("a zero-width space faking the host")
        << "1>" + lobby + "<Bobby> <vex\u200bhost> message: hi  <END>" << invisible;
    QTest::newRow("a soft hyphen") << "1>" + lobby + "<Bobby> ho\u00adst  <END>" << invisible;
    QTest::newRow("a right-to-left override")
        << "1>" + lobby + "<Bobby> \u202egnp.exe  <END>" << invisible;
    QTest::newRow("a bidirectional isolate")
        << "1>" + lobby + "<Bobby> \u2066x  <END>" << invisible;
    QTest::newRow("a byte-order mark in a whisper")
        << "1><WHISP><TO:Anne><FROM: Bobby>;<Bobby> \ufeffhi" << invisible;
    QTest::newRow("a joiner between plain letters")
        << "1>" + lobby + "<Bobby> Al\u200dice  <END>" << invisible;
    // Joiners and selectors inside emoji, the non-joiner in Persian and tag letters in a flag are
    // accepted, so whether such a character is invisible depends on what surrounds it.
    QTest::newRow("Cyrillic look-alikes are plain text")
        << "1>" + lobby + "<Bobby> \u0410lice says hi  <END>"
        << "";
    QTest::newRow("emoji with joiners and selectors")
        << "1>" + lobby +
               "<Bobby> \u2764\ufe0f \U0001F468\u200D\U0001F469\u200D\U0001F467 1\ufe0f\u20e3  "
               "<END>"
        << "";
    QTest::newRow("Persian with its non-joiner")
        << "1>" + lobby + "<Bobby> \u0645\u06cc\u200c\u062e\u0648\u0627\u0647\u0645  <END>"
        << "";
    QTest::newRow("a flag written with tag letters")
        << "1>" + lobby +
               "<Bobby> \U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F  "
               "<END>"
        << "";
    QTest::newRow("an action under a control")
        << "1>" + lobby + "<vexhost> Bobby wa\x07ves. <END>" << control;
    QTest::newRow("a sound named with a line break")
        << "1>" + lobby + "<vexhost> wav being played: a\nb.wav  <END>" << lineBreak;
    // Choke and unchoke notices are refused in any line, a plain one included; below, kick,
    // disconnect and closing phrases are refused only inside host-tagged actions and sound
    // notices.
    QTest::newRow("only the operator chokes")
        << "1>" + lobby + "<vexhost> Bobby Anne has been choked.. <END>"
        << "refused a message from slot 1: holds the operator's notice \"has been choked.\"";
    QTest::newRow("only the operator unchokes")
        << "1>" + lobby + "<Bobby> lol Anne has been unchoked.  <END>"
        << "refused a message from slot 1: holds the operator's notice \"has been unchoked.\"";
    // The same kick phrase typed in a plain line is accepted as ordinary chat.
    QTest::newRow("server phrase in a plain line is chat")
        << "1>" + lobby + "<Bobby> Anne has been kicked.  <END>"
        << "";
    QTest::newRow("whisper") << "1><WHISP><TO:Anne><FROM: Bobby>;<Bobby> hi"
                             << "";
    QTest::newRow("Games line from its member") << "3><CURROOM:Games><Cyrus> hi  <END>"
                                                << "";

    // Speaking as another signed-on user is refused with that nickname, in a plain line, an
    // action, an away line or a whisper.
    QTest::newRow("under another nickname") << "1>" + lobby + "<Anne> hi  <END>"
                                            << "refused a message from slot 1: speaks as Anne";
    QTest::newRow("action under another nickname")
        << "1>" + lobby + "<vexhost> Anne waves. <END>"
        << "refused a message from slot 1: speaks as Anne";
    QTest::newRow("away line under another nickname")
        << "1>" + lobby + "<Anne[Away]> gone <END>"
        << "refused a message from slot 1: speaks as Anne";
    QTest::newRow("whisper from another") << "1><WHISP><TO:Bobby><FROM: Anne>;<Anne> hi"
                                          << "refused a message from slot 1: speaks as Anne";
    // A prefix of the sender's nickname counts as another name, not a match.
    QTest::newRow("name inside a name") << "1>" + lobby + "<Bobb> hi  <END>"
                                        << "refused a message from slot 1: speaks as Bobb";
    // Slot 4 is open but never signed on, so anything it sends is refused.
    QTest::newRow("never signed on") << "4>" + lobby + "<Deedee> hi  <END>"
                                     << "refused a message from slot 4: the connection has not "
                                        "signed on";
    // The room tag must name the sender's current room, and Bobby is in The Lobby.
    QTest::newRow("another room")
        << "1><CURROOM:Games><Bobby> hi  <END>"
        << "refused a message from slot 1: names room Games, not the sender's room";
    // Protocol tags inside the text are refused and named in the refusal; the ERR-DUPENAME row
    // shows the tag is found in any letter case but reported in capitals.
    QTest::newRow("closing notice in a line")
        << "1>" + lobby + "<Bobby> <Vorovaz> connection closed  <END>"
        << "refused a message from slot 1: holds the tag <Vorovaz>";
    QTest::newRow("member list tag") << "1>" + lobby + "<Bobby> ADDN> lol  <END>"
                                     << "refused a message from slot 1: holds the tag ADDN>";
    QTest::newRow("forged whisper in an action")
        << "1>" + lobby + "<vexhost> Bobby <WHISP><TO:Anne><FROM: Cyrus>;<Cyrus> x. <END>"
        << "refused a message from slot 1: holds the tag <WHISP>";
    QTest::newRow("online query in an action")
        << "1>" + lobby + "<vexhost> Bobby <ONLINE? Anne. <END>"
        << "refused a message from slot 1: holds the tag <ONLINE?";
    QTest::newRow("rename in a line")
        << "1>" + lobby + "<Bobby> <err-dupename> Evil(3 )  <END>"
        << "refused a message from slot 1: holds the tag <ERR-DUPENAME>";
    QTest::newRow("end tag inside the text")
        << "1>" + lobby + "<Bobby> a <END> b  <END>"
        << "refused a message from slot 1: holds the tag <END>";
    QTest::newRow("whisper holding a tag")
        << "1><WHISP><TO:Anne><FROM: Bobby>;<Bobby> see <TO:Anne>"
        << "refused a message from slot 1: holds the tag <TO:";
    QTest::newRow("kick phrase in an action")
        << "1>" + lobby + "<vexhost> Bobby Anne has been kicked.. <END>"
        << "refused a message from slot 1: holds the server's notice \"has been kicked.\"";
    QTest::newRow("disconnect phrase in an action")
        << "1>" + lobby + "<vexhost> Bobby X has disconnected.. <END>"
        << "refused a message from slot 1: holds the server's notice \"has disconnected.\"";
    QTest::newRow("closing phrase in a sound notice")
        << "1>" + lobby + "<vexhost> wav being played: connection closed  <END>"
        << "refused a message from slot 1: holds the server's notice \"connection closed\"";
    // The bound counts characters, not bytes: 1023 two-byte UTF-8 letters, 2046 bytes, pass, while
    // 1024 ASCII letters are refused.
    QTest::newRow("a typed line at the longest")
        << "1>" + lobby + "<Bobby> " + QString(1023, QChar(0x00e9)) + "  <END>"
        << "";
    QTest::newRow("a typed line one character past it")
        << "1>" + lobby + "<Bobby> " + QString(1024, 'a') + "  <END>"
        << "refused a message from slot 1: longer than 1023 characters";
    QTest::newRow("a whisper past it")
        << "1><WHISP><TO:Anne><FROM: Bobby>;<Bobby> " + QString(1100, 'a')
        << "refused a message from slot 1: longer than 1023 characters";
    // A read with one tag and text is neither a room line nor a whisper.
    QTest::newRow("one bracket pair")
        << "1><Bobby> hi"
        << "refused a message from slot 1: not a chat line or whisper";
}

// A relay decision never sends a delivery by itself; an accepted read becomes exactly one relay
// carrying the read unchanged.
void ChatRouterTest::relayDecisions() {
    QFETCH(QString, step);
    QFETCH(QString, refusal);
    ScriptedServer server;
    server.run(kFourConnections);
    server.run({step});
    QVERIFY(server.last.deliveries.empty());
    if (refusal.isEmpty()) {
        QCOMPARE(refusals(server.last).join(""), QString());
        QCOMPARE(server.last.relays.size(), std::size_t{1});
        // step.mid(2) drops the "N>" script prefix, leaving the bytes the router read.
        QCOMPARE(QString::fromStdString(server.last.relays[0].message), step.mid(2));
        // left(1) reads the slot digit, enough because every row sends from slots 1 to 4.
        QCOMPARE(server.last.relays[0].fromSlot, step.left(1).toInt());
    } else {
        QVERIFY(server.last.relays.empty());
        QCOMPARE(refusals(server.last), QStringList{refusal});
    }
}

// Each row is put into a room line as raw bytes; bytes that are not valid UTF-8 are still judged
// as text and relayed unchanged.
void ChatRouterTest::codePageTextIsText_data() {
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Windows-1252 letters")
        << QByteArray("J\xfcrgen sagt gr\xfc\xdf Gott, \x80 5") << "";
    // "päť, Ťažký" in code page 1250.
    QTest::newRow("Czech in 1250") << QByteArray("p\xe4\x9d, \x8d"
                                                 "a\x9e"
                                                 "k\xfd")
                                   << "";
    // Ђ, Ќ and Џ of code page 1251, from its range that 1252 leaves empty.
    QTest::newRow("Serbian and Macedonian in 1251") << QByteArray("\x80\x8d\x8f \xe4\xe0") << "";
    // The bare byte is accepted here, while the UTF-8 soft hyphen is refused as invisible in
    // relayDecisions.
    QTest::newRow("a soft hyphen in a line") << QByteArray("ho\xadst") << "";
    QTest::newRow("a control byte")
        << QByteArray("a\x1b\xfc") << "refused a message from slot 1: holds a control character";
    QTest::newRow("a line break") << QByteArray("a\n\xfc")
                                  << "refused a message from slot 1: holds a line break";
}

// Calls readReceived directly so the read is passed as raw bytes with no QString conversion.
void ChatRouterTest::codePageTextIsText() {
    QFETCH(QByteArray, said);
    QFETCH(QString, refusal);
    ScriptedServer server;
    server.run(kFourConnections);
    const std::string read = "<CURROOM:The Lobby><Bobby> " + said.toStdString() + "  <END>";
    const auto result = server.router.readReceived(1, read, ChatRouter::Time{});
    QCOMPARE(refusals(result), refusal.isEmpty() ? QStringList{} : QStringList{refusal});
    QCOMPARE(result.relays.size(), refusal.isEmpty() ? std::size_t{1} : std::size_t{0});
    // The relay must hold the read byte for byte, so no transcoding happens on the way.
    if (refusal.isEmpty()) {
        QCOMPARE(QByteArray::fromStdString(result.relays[0].message),
                 QByteArray::fromStdString(read));
    }
}

// One address tries 60 times to log in, exit and log in again; at the end no slot may hold a
// signed-on user and the address may hold no more than its share of connections.
void ChatRouterTest::theExitTrickHoldsNoMoreThanItsShare() {
    ChatRouter router;
    router.start();
    // One address signs on, off and on again on every connection it can open.
    for (int attempt = 0; attempt < 60; ++attempt) {
        const auto admission = router.connectionOpened("6.6.6.6");
        // Slot 0 means the connection was refused, here because the address already holds its
        // share.
        if (admission.slot == 0) {
            continue;
        }
        const std::string nick = "Troll" + std::to_string(attempt);
        // The login and exit arrive in one read; ChatRouter::Time counts milliseconds, as the 40
        // ms spacing in linesWaitBehindARoomChangeThatWaits takes it, so attempts are a second
        // apart.
        auto result =
            router.readReceived(admission.slot, "<LOGIN> " + nick + "(1 )<EXIT> " + nick + "(1 )",
                                ChatRouter::Time(attempt * 1000));
        // append gathers both results so that every slot the router asks to close is closed below.
        result.append(router.readReceived(admission.slot, "<LOGIN> " + nick + "(1 )",
                                          ChatRouter::Time(attempt * 1000 + 10)));
        // The listener closes what the router says to close.
        for (const int slot : result.slotsToClose) {
            router.connectionClosed(slot);
        }
    }
    int signedOn = 0;
    // Slots are numbered from 1, so the loop runs 1 to size inclusive through slotAt.
    for (int slot = 1; slot <= static_cast<int>(router.state().connectionSlots.size()); ++slot) {
        const Slot& entry = router.state().slotAt(slot);
        if (!entry.userTag.empty()) {
            ++signedOn;
            QCOMPARE(QString::fromStdString(entry.address), QString("6.6.6.6"));
        }
    }
    QCOMPARE(signedOn, 0);
    QVERIFY(router.state().connectionsFrom("6.6.6.6") <= ChatRouter::kDefaultMaxPerAddress);
}

// Requests from one connection are paced: a burst of five is answered at once, then one every 500
// ms, while other connections are paced separately.
void ChatRouterTest::requestsArePacedPerConnection() {
    ScriptedServer server;
    server.run(kFourConnections);
    const auto ask = [&](int slot, int atMs) {
        const std::string request = slot == 1 ? "<GETROOMS:Bobby(3)>" : "<GETROOMS:Anne(5)>";
        // Each ask returns the deliveries of one read as strings, so an empty list means the
        // request is held or dropped.
        return deliveries(server.router.readReceived(slot, request, ChatRouter::Time(atMs)));
    };
    const QString tooFast = "1:<vexhost> message: You are sending requests too fast; some of them "
                            "were not answered.  ";
    const int start = 100000;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(ask(1, start).size(), 1);
    }
    // Beyond the burst a request waits for its turn, unanswered for now.
    QCOMPARE(ask(1, start), QStringList{});
    QCOMPARE(server.router.nextHeldAt(), std::optional(ChatRouter::Time(start + 500)));
    // Someone else is answered all the while.
    QCOMPARE(ask(2, start + 100).size(), 1);
    // answerHeld answers nothing until the held request's time, here 499 ms is one too early, then
    // one reply, leaving nothing held.
    QCOMPARE(deliveries(server.router.answerHeld(ChatRouter::Time(start + 499))), QStringList{});
    QCOMPARE(deliveries(server.router.answerHeld(ChatRouter::Time(start + 500))).size(), 1);
    QCOMPARE(server.router.nextHeldAt(), std::nullopt);

    // Far past the pace: the waiting ones fill up, the next is dropped with a word,
    // and going on for ten seconds closes the connection.
    for (std::size_t i = 0; i < ChatRouter::kMaxHeld; ++i) {
        QCOMPARE(ask(1, start + 600), QStringList{});
    }
    QCOMPARE(ask(1, start + 600), QStringList{tooFast});
    QCOMPARE(ask(1, start + 700), QStringList{});
    // Asking every 50 ms for about ten seconds, ten times the pace, keeps the connection over the
    // limit; the read at start + 10700 then closes it.
    for (int at = start + 700; at < start + 10600; at += 50) {
        server.router.answerHeld(ChatRouter::Time(at));
        ask(1, at);
    }
    const std::string request = "<GETROOMS:Bobby(3)>";
    server.router.answerHeld(ChatRouter::Time(start + 10700));
    const auto last = server.router.readReceived(1, request, ChatRouter::Time(start + 10700));
    QCOMPARE(last.slotsToClose, std::vector<int>{1});
    QCOMPARE(deliveries(last), QStringList{"1:<Vorovaz> connection closed.  "});
}

// Five moves are answered in the burst and the rest are held; the line naming Room7 arrives before
// the move into Room7 is done, so it waits behind the held moves instead of being refused for
// naming another room.
void ChatRouterTest::linesWaitBehindARoomChangeThatWaits() {
    // An older peer moves seven times, 40 ms apart, and speaks in the last room.
    ScriptedServer server;
    server.run(kFourConnections);
    const int start = 100000;
    RouteResult all;
    for (int i = 1; i <= 7; ++i) {
        const std::string move = "<NEWROOM:Room" + std::to_string(i) + ">Bobby(3 )";
        all.append(server.router.readReceived(1, move, ChatRouter::Time(start + 40 * i)));
    }
    all.append(server.router.readReceived(1, "<CURROOM:Room7><Bobby> made it  <END>",
                                          ChatRouter::Time(start + 300)));
    QVERIFY(all.relays.empty());
    // Answering held requests every 10 ms for 1.7 s lets the last move land and then releases the
    // waiting line as one relay with no refusals.
    for (int at = start + 300; at <= start + 2000; at += 10) {
        all.append(server.router.answerHeld(ChatRouter::Time(at)));
    }
    QVERIFY(all.refusals.empty());
    QCOMPARE(all.relays.size(), std::size_t{1});
    QCOMPARE(all.relays[0].message, std::string("<CURROOM:Room7><Bobby> made it  <END>"));
    // roomOf returns an index into rooms, so the cast picks the room the user ends in.
    QCOMPARE(QString::fromStdString(
                 server.router.state()
                     .rooms[static_cast<std::size_t>(server.router.state().roomOf("Bobby(3 )"))]
                     .name),
             QString("Room7"));
}

// The first kDefaultMaxPerAddress connections from one address are taken; the next is refused with
// two goodbye lines, while another address is still admitted.
void ChatRouterTest::oneAddressHoldsAtMostItsShareOfSlots() {
    ScriptedServer server;
    for (int i = 0; i < ChatRouter::kDefaultMaxPerAddress; ++i) {
        QVERIFY(server.router.connectionOpened("6.6.6.6").slot != 0);
    }
    const auto ninth = server.router.connectionOpened("6.6.6.6");
    QCOMPARE(ninth.slot, 0);
    QCOMPARE(lines(ninth.goodbye),
             (QStringList{"<vexhost> message: Too many connections from your address.  ",
                          "<Vorovaz> connection closed.  "}));
    QVERIFY(server.router.connectionOpened("7.7.7.7").slot != 0);
    // Once one of them has closed, the address may connect again.
    server.run({"-3"});
    QVERIFY(server.router.connectionOpened("6.6.6.6").slot != 0);

    // An IPv6 peer counts by its network, whichever address of it it takes.
    for (int i = 0; i < ChatRouter::kDefaultMaxPerAddress; ++i) {
        const std::string address = "2001:db8::" + std::to_string(i + 1);
        QVERIFY(server.router.connectionOpened(address, "2001:db8::/64").slot != 0);
    }
    const auto rotated = server.router.connectionOpened("2001:db8::99", "2001:db8::/64");
    QCOMPARE(rotated.slot, 0);
    QCOMPARE(QString::fromStdString(rotated.refused),
             QStringLiteral("refused connection from 2001:db8::99: its network 2001:db8::/64 has "
                            "8 connections open already"));
    // A different /64 has its own count and is admitted.
    QVERIFY(server.router.connectionOpened("2001:db8:0:1::1", "2001:db8:0:1::/64").slot != 0);
}

// meanwhile runs between taking a whisper's relay and delivering it; sent lists the deliveries
// relay() then makes, addressee first and sender second.
void ChatRouterTest::aWhisperGoesOnlyToTheConnectionsItWasMeantFor_data() {
    QTest::addColumn<QStringList>("meanwhile"); // steps between the whisper and its relay
    QTest::addColumn<QStringList>("sent");
    const QString whisper = "<WHISP><TO:Anne><FROM: Bobby>;<Bobby> the code is 1234";
    QTest::newRow("both still there")
        << QStringList{} << QStringList{"2:" + whisper, "1:" + whisper};
    // Anne's slot is closed, reopened and signed on as Anne again, yet only the sender gets the
    // whisper: a relay is bound to the connections it was meant for, not to a slot number or a
    // nickname.
    QTest::newRow("the addressee dropped and someone took the name")
        << QStringList{"-2", "+9.9.9.9", "2><LOGIN> Anne(5 )"} << QStringList{"1:" + whisper};
    QTest::newRow("the sender dropped and someone took the slot")
        << QStringList{"-1", "+9.9.9.9", "1><LOGIN> Mallory(5 )"} << QStringList{"2:" + whisper};
}

// The whisper is taken from the result before meanwhile runs, because run() replaces last.
void ChatRouterTest::aWhisperGoesOnlyToTheConnectionsItWasMeantFor() {
    QFETCH(QStringList, meanwhile);
    QFETCH(QStringList, sent);
    ScriptedServer server;
    server.run(kFourConnections);
    server.run({"1><WHISP><TO:Anne><FROM: Bobby>;<Bobby> the code is 1234"});
    QCOMPARE(server.last.relays.size(), std::size_t{1});
    const PendingRelay whisper = server.last.relays[0];
    server.run(meanwhile);
    QCOMPARE(deliveries(server.router.relay(whisper)), sent);
}

// Choke notices go to every slot and name the user's own room, Games for slot 3; a slot that never
// signed on gets nothing.
void ChatRouterTest::theOperatorChokesIntoTheUsersRoom() {
    ScriptedServer server;
    server.run(kFourConnections);
    QCOMPARE(deliveries(server.router.chokeSlot(3, true)),
             QStringList{"*:<CURROOM:Games><vexhost> Cyrus has been choked. <END>"});
    QCOMPARE(deliveries(server.router.chokeSlot(3, false)),
             QStringList{"*:<CURROOM:Games><vexhost> Cyrus has been unchoked. <END>"});
    QVERIFY(server.router.chokeSlot(4, true).deliveries.empty());
}

// shown is what chatViewer records: the relayed message without its leading CURROOM or WHISP tag.
void ChatRouterTest::relaysReachTheirReceivers_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("room line to everybody")
        << "1><CURROOM:The Lobby><Bobby> hi  <END>"
        << QStringList{"*:<CURROOM:The Lobby><Bobby> hi  <END>"} << "<Bobby> hi  <END>";
    // A whisper's addressee is found without regard to letter case and the sender gets a copy
    // after the addressee.
    QTest::newRow("whisper to its addressee and back")
        << "1><WHISP><TO:anne><FROM: Bobby>;<Bobby> hi"
        << QStringList{"2:<WHISP><TO:anne><FROM: Bobby>;<Bobby> hi",
                       "1:<WHISP><TO:anne><FROM: Bobby>;<Bobby> hi"}
        << "<TO:anne><FROM: Bobby>;<Bobby> hi";
    // An unknown addressee leaves only the sender's copy.
    QTest::newRow("whisper to nobody comes back only")
        << "1><WHISP><TO:Annie><FROM: Bobby>;<Bobby> hi"
        << QStringList{"1:<WHISP><TO:Annie><FROM: Bobby>;<Bobby> hi"}
        << "<TO:Annie><FROM: Bobby>;<Bobby> hi";
}

// relay() both sends the line out and records it in chatViewer, which holds one entry per relay
// here.
void ChatRouterTest::relaysReachTheirReceivers() {
    QFETCH(QString, step);
    QFETCH(QStringList, sent);
    QFETCH(QString, shown);
    ScriptedServer server;
    server.run(kFourConnections);
    server.run({step});
    QCOMPARE(server.last.relays.size(), std::size_t{1});
    const auto relayed = server.router.relay(server.last.relays[0]);
    QCOMPARE(deliveries(relayed), sent);
    QCOMPARE(lines(server.router.state().chatViewer), QStringList{shown});
}

// relayed lists the relays, in order, made from a single read, and sent lists the replies to
// requests in the same read.
void ChatRouterTest::aReadHoldingSeveralMessages_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("relayed");
    QTest::addColumn<QStringList>("sent");
    const QString one = "<CURROOM:The Lobby><Bobby> one  <END>";
    const QString two = "<CURROOM:The Lobby><Bobby> two  <END>";
    const QString three = "<CURROOM:The Lobby><vexhost> Bobby waves. <END>";
    QTest::newRow("two lines") << one + two << QStringList{one, two} << QStringList{};
    QTest::newRow("three lines") << one + two + three << QStringList{one, two, three}
                                 << QStringList{};
    QTest::newRow("a line then an online query") << one + "<ONLINE?Anne>Bobby" << QStringList{one}
                                                 << QStringList{"1:<ONLINE?Anne>Bobby<YES>"};
    QTest::newRow("a line then a room change")
        << one + "<NEWROOM:Games>Bobby(3 )" << QStringList{one}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Anne(5 );><END>"
                       "<CURROOM:Games><ADDN><2 >< ;U1=Bobby(3 );U2=Cyrus(7 );><END>"};
    // Without a message boundary the inner <END> is a tag inside the text, so the whole read is
    // refused and nothing is relayed.
    QTest::newRow("no boundary is one message")
        << "<CURROOM:The Lobby><Bobby> one <END> two  <END>" << QStringList{} << QStringList{};
    // A read starting mid-message is refused up to the next boundary, and the whole line after it
    // is still relayed.
    QTest::newRow("the tail of a split message is refused")
        << "> tail  <END>" + one << QStringList{one} << QStringList{};
}

// Each row sends one read from slot 1, Bobby, in The Lobby.
void ChatRouterTest::aReadHoldingSeveralMessages() {
    QFETCH(QString, read);
    QFETCH(QStringList, relayed);
    QFETCH(QStringList, sent);
    ScriptedServer server;
    server.run(kFourConnections);
    server.run({"1>" + read});
    QStringList lines;
    for (const auto& relay : server.last.relays) {
        lines << QString::fromStdString(relay.message);
    }
    QCOMPARE(lines, relayed);
    QCOMPARE(deliveries(server.last), sent);
}

namespace {

// A room line of Bobby's in the Lobby whose text is length characters.
std::string longLine(int length, char letter = 'x') {
    // The prefix is 27 bytes and the end 7, so longLine(1000) is 1034 bytes.
    return "<CURROOM:The Lobby><Bobby> " + std::string(static_cast<std::size_t>(length), letter) +
           "  <END>";
}

// text in writes of size bytes each.
QList<QByteArray> inWrites(const std::string& text, int size) {
    // The text is cut into size-byte pieces with a shorter last piece: 60 bytes in writes of 25
    // gives 25, 25 and 10.
    QList<QByteArray> writes;
    for (std::size_t at = 0; at < text.size(); at += static_cast<std::size_t>(size)) {
        writes << QByteArray::fromStdString(text.substr(at, static_cast<std::size_t>(size)));
    }
    return writes;
}

} // namespace

// Writes arrive gapMs apart from slot 1; relayed lists the relays and told lists the non-empty
// messages refusals told the sender.
void ChatRouterTest::readsAreJoinedIntoWholeMessages_data() {
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QStringList>("relayed");
    QTest::addColumn<QStringList>("told");
    const auto line = QString::fromStdString(longLine(1000));
    const auto whole = QByteArray::fromStdString(longLine(1000));
    QTest::newRow("1,000 characters in one write")
        << QList<QByteArray>{whole} << 0 << QStringList{line} << QStringList{};
    QTest::newRow("1,000 characters in two writes 60 ms apart")
        << QList<QByteArray>{whole.left(300), whole.mid(300)} << 60 << QStringList{line}
        << QStringList{};
    QTest::newRow("1,000 characters in 40 writes of 25 bytes")
        << inWrites(longLine(975), 25) << 10 << QStringList{QString::fromStdString(longLine(975))}
        << QStringList{};
    const std::string first = "<CURROOM:The Lobby><Bobby> first  <END>";
    const std::string second = "<CURROOM:The Lobby><Bobby> second  <END>";
    QTest::newRow("two lines glued, the second cut")
        << QList<QByteArray>{QByteArray::fromStdString(first + second.substr(0, 30)),
                             QByteArray::fromStdString(second.substr(30))}
        << 60 << QStringList{QString::fromStdString(first), QString::fromStdString(second)}
        << QStringList{};
    // A tag cut in the middle of its name is joined with the rest before the read is judged.
    QTest::newRow("a first tag cut in two")
        << QList<QByteArray>{QByteArray("<CURR"), QByteArray::fromStdString(first.substr(5))} << 60
        << QStringList{QString::fromStdString(first)} << QStringList{};
    // A line far past the bound is refused with a told message, and the line after it in the next
    // write still goes through.
    QTest::newRow("past the bound, then a line")
        << (inWrites(longLine(5000), 1000) << QByteArray::fromStdString(first)) << 10
        << QStringList{QString::fromStdString(first)}
        << QStringList{"your line was not sent: it is longer than 1023 characters"};
    // After kUnfinishedLimit the unfinished part is dropped and the sender told that only part of
    // it arrived.
    QTest::newRow("the rest never comes")
        << QList<QByteArray>{whole.left(600)} << 0 << QStringList{}
        << QStringList{"your line was not sent: only part of it arrived"};
}

void ChatRouterTest::readsAreJoinedIntoWholeMessages() {
    QFETCH(QList<QByteArray>, writes);
    QFETCH(int, gapMs);
    QFETCH(QStringList, relayed);
    QFETCH(QStringList, told);
    ScriptedServer server;
    server.run(kFourConnections);
    // Writes start from the script's clock, so they come after the script's reads.
    ChatRouter::Time at = server.now;
    RouteResult all;
    for (const auto& write : writes) {
        at += std::chrono::milliseconds(gapMs);
        all.append(server.router.readReceived(1, write.toStdString(), at));
    }
    // Calling dropStaleUnfinished at the last write plus kUnfinishedLimit flushes any message
    // still unfinished, which the "rest never comes" row depends on.
    all.append(server.router.dropStaleUnfinished(at + ChatRouter::kUnfinishedLimit));
    QStringList lines;
    for (const auto& relay : all.relays) {
        lines << QString::fromStdString(relay.message);
    }
    QCOMPARE(lines, relayed);
    QStringList heard;
    for (const auto& refusal : all.refusals) {
        heard << QString::fromStdString(refusal.told);
    }
    // Refusals that tell the sender nothing carry an empty told text, removed before comparing.
    heard.removeAll(QString());
    QCOMPARE(heard, told);
}

// The renamed user keeps the login's letter case and gets the lowest number not taken; a
// ten-character nickname loses its last letter to make room, "Maximilian" becoming "Maximilia2".
void ChatRouterTest::duplicateNicknamesGetAGeneratedOne_data() {
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("listedAs");
    QTest::newRow("second Bobby") << QStringList{"Bobby(3 )", "bobby(12)"}
                                  << "<ERR-DUPENAME> bobby2(12)"
                                  << "bobby2(12)";
    QTest::newRow("Bobby2 taken too")
        << QStringList{"Bobby(3 )", "Bobby2(4 )", "Bobby(5 )"} << "<ERR-DUPENAME> Bobby3(5 )"
        << "Bobby3(5 )";
    QTest::newRow("ten characters stay ten")
        << QStringList{"Maximilian(1 )", "Maximilian(2 )"} << "<ERR-DUPENAME> Maximilia2(2 )"
        << "Maximilia2(2 )";
}

// Only the last login's result is checked: the duplicate error to the last slot, then a Lobby
// broadcast listing the generated name.
void ChatRouterTest::duplicateNicknamesGetAGeneratedOne() {
    QFETCH(QStringList, logins);
    QFETCH(QString, error);
    QFETCH(QString, listedAs);
    ScriptedServer server;
    server.connect(static_cast<int>(logins.size()));
    for (int i = 0; i < logins.size(); ++i) {
        server.run({QString::number(i + 1) + "><LOGIN> " + logins[i]});
    }
    const QStringList sent = deliveries(server.last);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0], QString::number(logins.size()) + ":" + error);
    QVERIFY(sent[1].startsWith("*:<CURROOM:The Lobby><ADDN>"));
    QVERIFY(sent[1].contains("=" + listedAs + ";"));
    QCOMPARE(lines(server.router.state().userList()).last(), listedAs);
}

// The count field is two characters wide: "<9 >" for nine, "<10>" for ten.
void ChatRouterTest::tenthLobbyMemberWidensTheCount() {
    ScriptedServer server;
    server.connect(10);
    for (int i = 1; i <= 10; ++i) {
        server.run({QString::number(i) + "><LOGIN> User" + QString::number(i) + "(1 )"});
        const QString expected = i < 10 ? QString("<%1 >").arg(i) : QStringLiteral("<10>");
        // "*:<CURROOM:The Lobby><ADDN>" is 27 characters long, so mid(27, 4) picks out the count
        // field of the last delivery.
        QCOMPARE(deliveries(server.last).last().mid(27, 4), expected);
    }
}

// Slot 7 gives "7><LOGIN> Nickname07(12)": a ten-character nickname with a two-digit field.
QString tenCharacterLogin(int slot) {
    return QString("%1><LOGIN> Nickname%2(12)").arg(slot).arg(slot, 2, 10, QChar('0'));
}

// Every member list the server sent names exactly the members its room has, and
// every signed-on user is in exactly one room.
void verifyEveryoneIsListed(const ChatRouter& router, const RouteResult& result) {
    // Only the last step's deliveries are checked, against the state after that step.
    const ServerState& state = router.state();
    for (const auto& delivery : result.deliveries) {
        // A delivery may hold several messages, split at their boundaries; only member lists start
        // with "<CURROOM:" here, since chat goes out through relays.
        for (const auto message : tessel::protocol::splitMessages(delivery.message)) {
            if (!message.starts_with("<CURROOM:")) {
                continue;
            }
            // "<CURROOM:" is 9 characters and the first '>' ends the room name, so
            // "<CURROOM:Games>" gives close 14 and substr(9, 5) "Games".
            const auto close = message.find('>');
            const auto addn = message.find("<ADDN>");
            QVERIFY(addn != std::string_view::npos);
            // Every member list must fit one server message, which is why long replies are split
            // elsewhere.
            QVERIFY(message.size() <= tessel::protocol::kMaxServerMessage);
            const int room = state.roomNamed(message.substr(9, close - 9));
            QVERIFY(room >= 0);
            QStringList listed;
            // The segment runs from <ADDN> to before the trailing "<END>", which is 5 characters
            // long.
            const std::string segment(message.substr(addn, message.size() - addn - 5));
            for (const auto& member : tessel::protocol::parseMemberList(segment)) {
                listed << QString::fromStdString(member.nickname);
            }
            QStringList members;
            // The listed nicknames must match the room's members by slot order, without their
            // fields.
            for (const auto& tag : membersInUserListOrder(
                     state.connectionSlots, state.rooms[static_cast<std::size_t>(room)])) {
                members << QString::fromStdString(tessel::protocol::nicknameOfUserTag(tag));
            }
            QCOMPARE(listed, members);
        }
    }
    // Each signed-on user must appear in exactly one room, once.
    for (const auto& slot : state.connectionSlots) {
        if (!slot.userTag.empty()) {
            const auto rooms =
                std::count_if(state.rooms.begin(), state.rooms.end(), [&](const Room& r) {
                    return std::count(r.memberTags.begin(), r.memberTags.end(), slot.userTag) == 1;
                });
            QCOMPARE(rooms, 1);
        }
    }
}

// 25 ten-character nicknames fill the Lobby's member list; each of those logins brings exactly one
// delivery.
void ChatRouterTest::loginIntoAFullLobbyIsRefusedInWords() {
    // 25 ten-character nicknames fill the Lobby's member list.
    ScriptedServer server;
    server.connect(26);
    for (int i = 1; i <= 25; ++i) {
        server.run({tenCharacterLogin(i)});
        verifyEveryoneIsListed(server.router, server.last);
        QCOMPARE(server.last.deliveries.size(), std::size_t{1});
    }
    // The 26th is told the Lobby is full and its connection closed; its userList entry stays empty
    // and the Lobby's member string leaves it out.
    server.run({tenCharacterLogin(26)});
    QCOMPARE(deliveries(server.last),
             (QStringList{"26:<vexhost> message: The Lobby is full, please try again later.  ",
                          "26:<Vorovaz> connection closed.  "}));
    QCOMPARE(server.last.slotsToClose, std::vector<int>{26});
    QCOMPARE(lines(server.router.state().userList()).at(25), QString());
    QCOMPARE(server.router.state().memberStrings().front().find("Nickname26"), std::string::npos);
}

// kSlotCount users log in and move to "Room i%3": 1 goes to Room 1, 2 to Room 2 and 3 to Room 0,
// which sets the room list's order.
void ChatRouterTest::fortyNinePeopleSpreadOverRoomsAreAllListed() {
    ScriptedServer server;
    server.connect(kSlotCount);
    for (int i = 1; i <= kSlotCount; ++i) {
        server.run({tenCharacterLogin(i)});
        verifyEveryoneIsListed(server.router, server.last);
        QCOMPARE(lines(server.router.state().userList()).at(i - 1),
                 QString("Nickname%1(12)").arg(i, 2, 10, QChar('0')));
        server.run({QString("%1><NEWROOM:Room %2>Nickname%3(12)")
                        .arg(i)
                        .arg(i % 3)
                        .arg(i, 2, 10, QChar('0'))});
        verifyEveryoneIsListed(server.router, server.last);
        QVERIFY(!server.last.deliveries.empty());
    }
    QCOMPARE(lines(server.router.state().roomList()),
             (QStringList{"The Lobby", "Room 1", "Room 2", "Room 0"}));
    // Moving back into the Lobby and on again keeps everyone listed.
    server.run({"1><NEWROOM:The Lobby>Nickname01(12)", "2><NEWROOM:Room 1>Nickname02(12)"});
    verifyEveryoneIsListed(server.router, server.last);
}

// 25 ten-character users fill Games; a 26th in the Lobby asks for "games" and is told alone, with
// the room's own spelling, while every room's members stay as they were.
void ChatRouterTest::aMoveIntoAFullRoomIsRefusedToTheMoverAlone() {
    ScriptedServer server;
    server.connect(26);
    for (int i = 1; i <= 25; ++i) {
        server.run({tenCharacterLogin(i),
                    QString("%1><NEWROOM:Games>Nickname%2(12)").arg(i).arg(i, 2, 10, QChar('0'))});
    }
    server.run({tenCharacterLogin(26)});
    const auto rooms = server.router.state().memberStrings();
    server.run({"26><NEWROOM:games>Nickname26(12)"});
    QCOMPARE(deliveries(server.last), QStringList{"26:<vexhost> message: Games is full.  "});
    QCOMPARE(server.router.state().memberStrings(), rooms);
}

// 20 users stay in the Lobby and 20 move to Games; when user 1 moves, the Lobby list holds 19 and
// Games 21, too long together for one message, so two deliveries go out.
void ChatRouterTest::aRoomChangeReplyTooLongForOneMessageGoesOutAsTwo() {
    ScriptedServer server;
    server.connect(40);
    for (int i = 1; i <= 40; ++i) {
        server.run({tenCharacterLogin(i)});
        if (i > 20) {
            server.run(
                {QString("%1><NEWROOM:Games>Nickname%2(12)").arg(i).arg(i, 2, 10, QChar('0'))});
        }
    }
    server.run({"1><NEWROOM:Games>Nickname01(12)"});
    const QStringList sent = deliveries(server.last);
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent[0].startsWith("*:<CURROOM:The Lobby><ADDN><19><"));
    QVERIFY(sent[1].startsWith("*:<CURROOM:Games><ADDN><21><"));
    verifyEveryoneIsListed(server.router, server.last);
}

// Fills the room list with the operator's rooms, all named as long as the rooms
// the tests make, then takes away room for free more.
void fillRoomList(ScriptedServer& server, int free) {
    RouteResult edits;
    int added = 0;
    while (server.router.addRoom(QString("O%1").arg(++added, 4, 10, QChar('0')).toStdString(),
                                 edits) == ChatRouter::RoomEdit::Done) {
    }
    for (int i = 0; i < free; ++i) {
        server.router.removeRoom(static_cast<int>(server.router.state().rooms.size()) - 1, edits);
    }
}

// With two places, Bobby makes Aaaaa and moves on to Bbbbb; the list is then full and Aaaaa is
// empty.
void ChatRouterTest::theOldestEmptyUserRoomMakesWayWhenTheListIsFull() {
    ScriptedServer server;
    server.run({"+1.1.1.1", "1><LOGIN> Bobby(3 )"});
    fillRoomList(server, 2);
    const auto full = server.router.state().rooms.size();
    server.run({"1><NEWROOM:Aaaaa>Bobby(3 )", "1><NEWROOM:Bbbbb>Bobby(3 )"});
    QCOMPARE(server.router.state().rooms.size(), full + 2);

    // Aaaaa is empty and was made by a user: it gives way to Ccccc.
    server.run({"1><NEWROOM:Ccccc>Bobby(3 )"});
    QVERIFY(deliveries(server.last).first().startsWith("*:<CURROOM:Bbbbb><ADDN><0 >"));
    QStringList rooms = lines(server.router.state().roomList());
    QCOMPARE(static_cast<std::size_t>(rooms.size()), full + 2);
    QVERIFY(!rooms.contains("Aaaaa"));
    QCOMPARE(rooms.mid(rooms.size() - 2), (QStringList{"Bbbbb", "Ccccc"}));

    // Bbbbb gives way next, and every room list reply names every room.
    server.run({"1><NEWROOM:Ddddd>Bobby(3 )", "1><GETROOMS:Bobby(3)>"});
    QVERIFY(!lines(server.router.state().roomList()).contains("Bbbbb"));
    const QString reply = deliveries(server.last).first();
    QVERIFY(reply.endsWith(";R" + QString::number(full + 2) + "=Ddddd;>"));
}

// With one place left, Bobby makes Aaaaa and sits in it; it is the only user-made room, and it is
// the room being left, so Bbbbb cannot be made.
void ChatRouterTest::noRoomIsMadeWhenNoneCanGiveWay() {
    ScriptedServer server;
    server.run({"+1.1.1.1", "1><LOGIN> Bobby(3 )"});
    fillRoomList(server, 1);
    server.run({"1><NEWROOM:Aaaaa>Bobby(3 )"});
    const auto full = server.router.state().rooms.size();
    // The only room a user made is the one being left, so it stays.
    server.run({"1><NEWROOM:Bbbbb>Bobby(3 )"});
    // The refusal names the requested room as full and goes to the mover alone.
    QCOMPARE(deliveries(server.last), QStringList{"1:<vexhost> message: Bbbbb is full.  "});
    QVERIFY(lines(server.router.state().roomList()).contains("Aaaaa"));
    QCOMPARE(server.router.state().rooms.size(), full);
}

// Slot 1 has not signed on and slot 2 is signed on as Bobby. Nickname refusals bring a notice and
// closing to slot 1, and room-name refusals bring one notice to slot 2 with no closing.
void ChatRouterTest::namesThatBreakMessagesAreRefused_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("sent");
    const QString closing = "1:<Vorovaz> connection closed.  ";
    const auto nickname = [&](const QString& name) {
        return QStringList{"1:<vexhost> message: The nickname " + name + " is not allowed.  ",
                           closing};
    };
    QTest::newRow("brackets") << "1><LOGIN> Par(en)x(3 )" << nickname("Par(en)x");
    QTest::newRow("blank") << "1><LOGIN> Bob Smith(3 )" << nickname("Bob Smith");
    QTest::newRow("colon") << "1><LOGIN> Col:on(3 )" << nickname("Col:on");
    // Three letters is too short and 200 too long; TheHost is refused as a restricted word.
    QTest::newRow("too short") << "1><LOGIN> Bob(3 )" << nickname("Bob");
    QTest::newRow("too long") << "1><LOGIN> " + QString(200, 'n') + "(3 )"
                              << nickname(QString(200, 'n'));
    QTest::newRow("control byte") << "1><LOGIN> Bo\x01"
                                     "bby(3 )"
                                  << nickname("Bo\x01"
                                              "bby");
    QTest::newRow("restricted word") << "1><LOGIN> TheHost(3 )" << nickname("TheHost");
    const auto room = [](const QString& name) {
        return QStringList{"2:<vexhost> message: The room name " + name +
                           " is not allowed: a room name must be 1 to 40 bytes long, cannot begin "
                           "or end with a blank and cannot hold <, >, :, ;, =, //, control "
                           "characters or invisible characters.  "};
    };
    // Each of these room names holds a character or pair the room name rule forbids.
    QTest::newRow("room with //") << "2><NEWROOM:a//b>Bobby(3 )" << room("a//b");
    QTest::newRow("room with ;") << "2><NEWROOM:a;U1=x>Bobby(3 )" << room("a;U1=x");
    QTest::newRow("room with =") << "2><NEWROOM:a=b>Bobby(3 )" << room("a=b");
    QTest::newRow("room with :") << "2><NEWROOM:a:b>Bobby(3 )" << room("a:b");
}

// After any refusal the user list still shows slot 1 empty and slot 2 signed on, and no room's
// members change.
void ChatRouterTest::namesThatBreakMessagesAreRefused() {
    QFETCH(QString, step);
    QFETCH(QStringList, sent);
    ScriptedServer server;
    server.run({"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Bobby(3 )"});
    const auto rooms = server.router.state().memberStrings();
    server.run({step});
    QCOMPARE(deliveries(server.last), sent);
    QCOMPARE(lines(server.router.state().userList()), (QStringList{"", "Bobby(3 )"}));
    QCOMPARE(server.router.state().memberStrings(), rooms);
}

// signOnTimedOut closes a slot that never signed on and leaves a signed-on slot alone with no
// deliveries.
void ChatRouterTest::aConnectionThatNeverSignsOnIsClosed() {
    ScriptedServer server;
    server.run({"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Bobby(3 )"});
    const auto late = server.router.signOnTimedOut(1);
    QCOMPARE(deliveries(late), QStringList{"1:<Vorovaz> connection closed.  "});
    QCOMPARE(late.slotsToClose, std::vector<int>{1});
    QVERIFY(server.router.signOnTimedOut(2).deliveries.empty());
}

// ipList has one entry per open slot; with kSlotCount open, the next connection gets slot 0.
void ChatRouterTest::slotsAreReusedAndTheFiftiethConnectionRefused() {
    ScriptedServer server;
    server.connect(kSlotCount);
    QCOMPARE(static_cast<int>(server.router.state().ipList().size()), kSlotCount);

    auto refused = server.router.connectionOpened("9.9.9.9");
    QCOMPARE(refused.slot, 0);

    // An exit alone keeps the slot: its connection is still open.
    server.run({"7><LOGIN> Bobby(3 )", "7><EXIT> Bobby(3 )"});
    QCOMPARE(server.router.connectionOpened("9.9.9.9").slot, 0);

    // Closing slot 7 frees it; the next connection takes slot 7 and its address replaces entry 6
    // of ipList, whose size stays the same.
    server.run({"-7"});
    const auto reused = server.router.connectionOpened("9.9.9.9");
    QCOMPARE(reused.slot, 7);
    QCOMPARE(server.router.state().ipList().at(6), std::string("9.9.9.9"));
    QCOMPARE(static_cast<int>(server.router.state().ipList().size()), kSlotCount);
}

// Slot 2 is closed before stop(), so only slot 1 gets the goodbye and is closed; stop also asks
// for the Disconnect sound and empties the address and room lists.
void ChatRouterTest::stopSaysGoodbyeAndStartBeginsAfresh() {
    ScriptedServer server;
    server.run({"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Bobby(3 )", "1><NEWROOM:Games>Bobby(3 )", "-2"});
    const auto stopped = server.router.stop();
    QCOMPARE(deliveries(stopped), QStringList{"1:<Vorovaz> connection closed.  "});
    QCOMPARE(stopped.slotsToClose, std::vector<int>{1});
    QCOMPARE(stopped.sound, std::optional<ServerSound>(ServerSound::Disconnect));
    QVERIFY(server.router.state().ipList().empty());
    QVERIFY(server.router.state().roomList().empty());

    // start() brings back The Lobby alone and hands out slots from 1 again.
    server.router.start();
    QCOMPARE(lines(server.router.state().roomList()), QStringList{"The Lobby"});
    QCOMPARE(server.router.connectionOpened("3.3.3.3").slot, 1);
}

// Builds main() for the test without creating a QApplication.
QTEST_APPLESS_MAIN(ChatRouterTest)
#include "tst_chat_router.moc"
