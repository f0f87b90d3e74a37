#include "server/core/chat_router.h"

#include <QTest>

using namespace tessel::server;

namespace {

QStringList lines(const std::vector<std::string>& table) {
    QStringList out;
    for (const auto& line : table) {
        out << QString::fromStdString(line);
    }
    return out;
}

QStringList deliveries(const RouteResult& result) {
    QStringList out;
    for (const auto& d : result.deliveries) {
        out << (d.slot == kEverySlot ? QStringLiteral("*") : QString::number(d.slot)) + ":" +
                   QString::fromStdString(d.message);
    }
    return out;
}

// Plays a script against a router. Steps: "+address" opens a connection,
// "-N" closes slot N, "N>text" is text from slot N, "LN>text" the same from a
// peer on this machine. The result of the last step is kept.
class ScriptedServer {
public:
    ScriptedServer() { router.start(); }

    void run(const QStringList& steps) {
        for (const auto& step : steps) {
            if (step.startsWith('+')) {
                last = router.connectionOpened(step.mid(1).toStdString()).result;
            } else if (step.startsWith('-')) {
                last = router.connectionClosed(step.mid(1).toInt());
            } else {
                const bool local = step.startsWith('L');
                const auto arrow = step.indexOf('>');
                const int slot = step.mid(local ? 1 : 0, arrow - (local ? 1 : 0)).toInt();
                const std::string read = step.mid(arrow + 1).toStdString();
                last = router.readReceived(slot, read, read.size(), local);
            }
        }
    }

    void connect(int count) {
        for (int i = 0; i < count; ++i) {
            run({"+10.0.0." + QString::number(i + 1)});
        }
    }

    ChatRouter router;
    RouteResult last;
};

} // namespace

class ChatRouterTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void relayDecisions_data();
    void relayDecisions();
    void relaysReachTheirReceivers_data();
    void relaysReachTheirReceivers();
    void aReadHoldingSeveralMessages_data();
    void aReadHoldingSeveralMessages();
    void aFullReadIsNotRelayedWhole();
    void duplicateNicknamesGetAGeneratedOne_data();
    void duplicateNicknamesGetAGeneratedOne();
    void tenthLobbyMemberWidensTheCount();
    void loginIntoAFullLobbyIsRefused();
    void slotsAreReusedAndTheFiftiethConnectionRefused();
    void stopSaysGoodbyeAndStartBeginsAfresh();
};

void ChatRouterTest::requests_data() {
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("users");
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QStringList>("members");

    const QStringList two = {"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Bob(3 )", "2><LOGIN> Al(5 )"};
    const QStringList three = two + QStringList{"+3.3.3.3", "3><LOGIN> Cy(7 )"};

    QTest::newRow("first login")
        << QStringList{"+1.1.1.1", "1><LOGIN> Bob(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob(3 );><END>"}
        << QStringList{"Bob(3 )"} << QStringList{"The Lobby"} << QStringList{" Bob(3 );"};
    QTest::newRow("login tag is case-insensitive")
        << QStringList{"+1.1.1.1", "1><login> Bob(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Bob(3 );><END>"}
        << QStringList{"Bob(3 )"} << QStringList{"The Lobby"} << QStringList{" Bob(3 );"};
    QTest::newRow("logins out of order keep their slots")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "2><LOGIN> Al(5 )", "1><LOGIN> Bob(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><2 >< ;U1=Bob(3 );U2=Al(5 );><END>"}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Al(5 );Bob(3 );"};
    QTest::newRow("second login on a slot is ignored")
        << QStringList{"+1.1.1.1", "1><LOGIN> Bob(3 )", "1><LOGIN> Zed(4 )"} << QStringList{}
        << QStringList{"Bob(3 )"} << QStringList{"The Lobby"} << QStringList{" Bob(3 );"};
    QTest::newRow("room list echoes the request")
        << two + QStringList{"1><NEWROOM:Games>Bob(3 )", "1><getrooms:Bob(3)>"}
        << QStringList{"*:<getrooms:Bob(3)><2 >< ;R1=The Lobby;R2=Games;>"}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Al(5 );", " Bob(3 );"};
    QTest::newRow("new room") << two + QStringList{"1><NEWROOM:Games>Bob(3 )"}
                              << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Al(5 );><END>"
                                             "<CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );><END>"}
                              << QStringList{"Bob(3 )", "Al(5 )"}
                              << QStringList{"The Lobby", "Games"}
                              << QStringList{" Al(5 );", " Bob(3 );"};
    QTest::newRow("members listed in user-list order")
        << three + QStringList{"3><NEWROOM:Games>Cy(7 )", "1><NEWROOM:Games>Bob(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Al(5 );><END>"
                       "<CURROOM:Games><ADDN><2 >< ;U1=Bob(3 );U2=Cy(7 );><END>"}
        << QStringList{"Bob(3 )", "Al(5 )", "Cy(7 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Al(5 );", " Cy(7 );Bob(3 );"};
    QTest::newRow("target named as the request named it")
        << two + QStringList{"1><NEWROOM:Games>Bob(3 )", "1><NEWROOM:the LOBBY>Bob(3 )"}
        << QStringList{"*:<CURROOM:Games><ADDN><0 >< ;><END>"
                       "<CURROOM:the LOBBY><ADDN><2 >< ;U1=Bob(3 );U2=Al(5 );><END>"}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby", "Games"}
        << QStringList{" Al(5 );Bob(3 );", ""};
    QTest::newRow("a room is found by its whole name")
        << two + QStringList{"1><NEWROOM:R000>Bob(3 )", "2><NEWROOM:r00>Al(5 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><0 >< ;><END>"
                       "<CURROOM:r00><ADDN><1 >< ;U1=Al(5 );><END>"}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby", "R000", "r00"}
        << QStringList{"", " Bob(3 );", " Al(5 );"};
    QTest::newRow("moving into the room one is in")
        << two + QStringList{"1><NEWROOM:The Lobby>Bob(3 )"}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Al(5 );><END>"
                       "<CURROOM:The Lobby><ADDN><2 >< ;U1=Bob(3 );U2=Al(5 );><END>"}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Al(5 );Bob(3 );"};
    QTest::newRow("nobody moves someone else")
        << two + QStringList{"2><NEWROOM:Games>Bob(3 )"} << QStringList{}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("room change without its delimiter")
        << two + QStringList{"1><NEWROOM:Games"} << QStringList{}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("online by whole name, letter case ignored")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?aLiCe>Bob"}
        << QStringList{"*:<ONLINE?aLiCe>Bob<YES>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online: part of a name is not the name")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?Al>Bob"}
        << QStringList{"*:<ONLINE?Al>Bob<NO>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online: the character field is not the name")
        << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)", "1><ONLINE?12>Bob"}
        << QStringList{"*:<ONLINE?12>Bob<NO>"} << QStringList{"Alice(12)"}
        << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online no") << QStringList{"+1.1.1.1", "1><LOGIN> Alice(12)",
                                              "1><ONLINE?Zed>Alice"}
                               << QStringList{"*:<ONLINE?Zed>Alice<NO>"} << QStringList{"Alice(12)"}
                               << QStringList{"The Lobby"} << QStringList{" Alice(12);"};
    QTest::newRow("online query without its delimiter")
        << QStringList{"+1.1.1.1", "1><ONLINE?Zed"} << QStringList{} << QStringList{""}
        << QStringList{"The Lobby"} << QStringList{""};
    QTest::newRow("exit") << two + QStringList{"1><EXIT> Bob(3 )"}
                          << QStringList{"*:<vexhost> Bob has disconnected."}
                          << QStringList{"", "Al(5 )"} << QStringList{"The Lobby"}
                          << QStringList{" Al(5 );"};
    QTest::newRow("nobody signs someone else off")
        << two + QStringList{"2><EXIT> Bob(3 )"} << QStringList{}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("exit with a short tag")
        << two + QStringList{"1><EXIT> Bo"} << QStringList{} << QStringList{"Bob(3 )", "Al(5 )"}
        << QStringList{"The Lobby"} << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("Al is not found inside Hal")
        << QStringList{"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Hal(5 )", "2><LOGIN> Al(5 )",
                       "2><EXIT> Al(5 )"}
        << QStringList{"*:<vexhost> Al has disconnected."} << QStringList{"Hal(5 )", ""}
        << QStringList{"The Lobby"} << QStringList{" Hal(5 );"};
    QTest::newRow("closing without an exit counts as one")
        << two + QStringList{"-1"} << QStringList{"*:<vexhost> Bob has disconnected."}
        << QStringList{"", "Al(5 )"} << QStringList{"The Lobby"} << QStringList{" Al(5 );"};
    QTest::newRow("tag inside a chat line is chat")
        << two + QStringList{"1><CURROOM:The Lobby><Bob> <EXIT> Al(5 )  <END>"} << QStringList{}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("kick request from this machine")
        << two + QStringList{"L2><kick> Bob"} << QStringList{"*:<vexhost> Bob has been kicked."}
        << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
        << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("kick request for part of a name")
        << two + QStringList{"L2><kick> Bo"} << QStringList{} << QStringList{"Bob(3 )", "Al(5 )"}
        << QStringList{"The Lobby"} << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("kick request from elsewhere")
        << two + QStringList{"2><kick> Bob"} << QStringList{} << QStringList{"Bob(3 )", "Al(5 )"}
        << QStringList{"The Lobby"} << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("junk is dropped") << two + QStringList{"2>\x01\x02 no brackets"} << QStringList{}
                                     << QStringList{"Bob(3 )", "Al(5 )"} << QStringList{"The Lobby"}
                                     << QStringList{" Bob(3 );Al(5 );"};
    QTest::newRow("malformed login tag")
        << QStringList{"+1.1.1.1", "1><LOGIN> Bob;x(3 )"} << QStringList{} << QStringList{""}
        << QStringList{"The Lobby"} << QStringList{""};
}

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

// Bob signs on at slot 1 and Ann at slot 2, both in The Lobby; Cy signs on at
// slot 3 and goes to Games; slot 4 never signs on.
const QStringList kFourConnections = {
    "+1.1.1.1",          "+2.2.2.2",          "+3.3.3.3",         "+4.4.4.4",
    "1><LOGIN> Bob(3 )", "2><LOGIN> Ann(5 )", "3><LOGIN> Cy(7 )", "3><NEWROOM:Games>Cy(7 )"};

void ChatRouterTest::relayDecisions_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("refusal"); // empty when the line is relayed

    const QString lobby = "<CURROOM:The Lobby>";
    QTest::newRow("room line") << "1>" + lobby + "<Bob> hi  <END>"
                               << "";
    QTest::newRow("letter case of room and name ignored") << "1><curroom:the lobby><BOB> hi  <end>"
                                                          << "";
    QTest::newRow("simulation room line") << "1>" + lobby + "<Bob> ::hi:: <END>"
                                          << "";
    QTest::newRow("away line") << "1>" + lobby + "<Bob[Away]> back soon <END>"
                               << "";
    QTest::newRow("action") << "1>" + lobby + "<vexhost> Bob waves. <END>"
                            << "";
    QTest::newRow("dice") << "1>" + lobby +
                                 "<vexhost> Bob rolled a 2 and a 5 for a total of 7. <END>"
                          << "";
    QTest::newRow("sound notice") << "1>" + lobby + "<vexhost> wav being played: tada.wav  <END>"
                                  << "";
    QTest::newRow("choke text stays chat")
        << "1>" + lobby + "<vexhost> Bob Ann has been choked.. <END>"
        << "";
    QTest::newRow("server phrase in a plain line is chat")
        << "1>" + lobby + "<Bob> Ann has been kicked.  <END>"
        << "";
    QTest::newRow("whisper") << "1><WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
                             << "";
    QTest::newRow("Games line from its member") << "3><CURROOM:Games><Cy> hi  <END>"
                                                << "";

    QTest::newRow("under another nickname") << "1>" + lobby + "<Ann> hi  <END>"
                                            << "refused a message from slot 1: speaks as Ann";
    QTest::newRow("action under another nickname")
        << "1>" + lobby + "<vexhost> Ann waves. <END>"
        << "refused a message from slot 1: speaks as Ann";
    QTest::newRow("away line under another nickname")
        << "1>" + lobby + "<Ann[Away]> gone <END>"
        << "refused a message from slot 1: speaks as Ann";
    QTest::newRow("whisper from another") << "1><WHISP><TO:Bob><FROM: Ann>;<Ann> hi"
                                          << "refused a message from slot 1: speaks as Ann";
    QTest::newRow("name inside a name") << "1>" + lobby + "<Bo> hi  <END>"
                                        << "refused a message from slot 1: speaks as Bo";
    QTest::newRow("never signed on") << "4>" + lobby + "<Dee> hi  <END>"
                                     << "refused a message from slot 4: the connection has not "
                                        "signed on";
    QTest::newRow("another room")
        << "1><CURROOM:Games><Bob> hi  <END>"
        << "refused a message from slot 1: names room Games, not the sender's room";
    QTest::newRow("closing notice in a line")
        << "1>" + lobby + "<Bob> <Vorovaz> connection closed  <END>"
        << "refused a message from slot 1: holds the tag <Vorovaz>";
    QTest::newRow("member list tag") << "1>" + lobby + "<Bob> ADDN> lol  <END>"
                                     << "refused a message from slot 1: holds the tag ADDN>";
    QTest::newRow("forged whisper in an action")
        << "1>" + lobby + "<vexhost> Bob <WHISP><TO:Ann><FROM: Cy>;<Cy> x. <END>"
        << "refused a message from slot 1: holds the tag <WHISP>";
    QTest::newRow("online query in an action")
        << "1>" + lobby + "<vexhost> Bob <ONLINE? Ann. <END>"
        << "refused a message from slot 1: holds the tag <ONLINE?";
    QTest::newRow("rename in a line")
        << "1>" + lobby + "<Bob> <err-dupename> Evil(3 )  <END>"
        << "refused a message from slot 1: holds the tag <ERR-DUPENAME>";
    QTest::newRow("end tag inside the text")
        << "1>" + lobby + "<Bob> a <END> b  <END>"
        << "refused a message from slot 1: holds the tag <END>";
    QTest::newRow("whisper holding a tag") << "1><WHISP><TO:Ann><FROM: Bob>;<Bob> <kick> Ann"
                                           << "refused a message from slot 1: holds the tag <kick>";
    QTest::newRow("kick phrase in an action")
        << "1>" + lobby + "<vexhost> Bob Ann has been kicked.. <END>"
        << "refused a message from slot 1: holds the server's notice \"has been kicked.\"";
    QTest::newRow("disconnect phrase in an action")
        << "1>" + lobby + "<vexhost> Bob X has disconnected.. <END>"
        << "refused a message from slot 1: holds the server's notice \"has disconnected.\"";
    QTest::newRow("closing phrase in a sound notice")
        << "1>" + lobby + "<vexhost> wav being played: connection closed  <END>"
        << "refused a message from slot 1: holds the server's notice \"connection closed\"";
    QTest::newRow("one bracket pair")
        << "1><Bob> hi"
        << "refused a message from slot 1: not a chat line or whisper";
    QTest::newRow("line without its end") << "1>" + lobby + "<Bob> hi"
                                          << "refused a message from slot 1: not a chat line or "
                                             "whisper";
}

void ChatRouterTest::relayDecisions() {
    QFETCH(QString, step);
    QFETCH(QString, refusal);
    ScriptedServer server;
    server.run(kFourConnections);
    server.run({step});
    QVERIFY(server.last.deliveries.empty());
    if (refusal.isEmpty()) {
        QCOMPARE(server.last.relays.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(server.last.relays[0].message), step.mid(2));
        QCOMPARE(server.last.relays[0].fromSlot, step.left(1).toInt());
    } else {
        QVERIFY(server.last.relays.empty());
        QCOMPARE(lines(server.last.events), QStringList{refusal});
    }
}

void ChatRouterTest::relaysReachTheirReceivers_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("shown");
    QTest::newRow("room line to everybody")
        << "1><CURROOM:The Lobby><Bob> hi  <END>"
        << QStringList{"*:<CURROOM:The Lobby><Bob> hi  <END>"} << "<Bob> hi  <END>";
    QTest::newRow("whisper to its addressee and back")
        << "1><WHISP><TO:ann><FROM: Bob>;<Bob> hi"
        << QStringList{"2:<WHISP><TO:ann><FROM: Bob>;<Bob> hi",
                       "1:<WHISP><TO:ann><FROM: Bob>;<Bob> hi"}
        << "<TO:ann><FROM: Bob>;<Bob> hi";
    QTest::newRow("whisper to nobody comes back only")
        << "1><WHISP><TO:Annie><FROM: Bob>;<Bob> hi"
        << QStringList{"1:<WHISP><TO:Annie><FROM: Bob>;<Bob> hi"}
        << "<TO:Annie><FROM: Bob>;<Bob> hi";
}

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

void ChatRouterTest::aReadHoldingSeveralMessages_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("relayed");
    QTest::addColumn<QStringList>("sent");
    const QString one = "<CURROOM:The Lobby><Bob> one  <END>";
    const QString two = "<CURROOM:The Lobby><Bob> two  <END>";
    const QString three = "<CURROOM:The Lobby><vexhost> Bob waves. <END>";
    QTest::newRow("two lines") << one + two << QStringList{one, two} << QStringList{};
    QTest::newRow("three lines") << one + two + three << QStringList{one, two, three}
                                 << QStringList{};
    QTest::newRow("a line then an online query")
        << one + "<ONLINE?Ann>Bob" << QStringList{one} << QStringList{"*:<ONLINE?Ann>Bob<YES>"};
    QTest::newRow("a line then a room change")
        << one + "<NEWROOM:Games>Bob(3 )" << QStringList{one}
        << QStringList{"*:<CURROOM:The Lobby><ADDN><1 >< ;U1=Ann(5 );><END>"
                       "<CURROOM:Games><ADDN><2 >< ;U1=Bob(3 );U2=Cy(7 );><END>"};
    QTest::newRow("no boundary is one message")
        << "<CURROOM:The Lobby><Bob> one <END> two  <END>" << QStringList{} << QStringList{};
    QTest::newRow("the tail of a split message is refused")
        << "> tail  <END>" + one << QStringList{one} << QStringList{};
}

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

void ChatRouterTest::aFullReadIsNotRelayedWhole() {
    ScriptedServer server;
    server.run(kFourConnections);
    const std::string whole = "<CURROOM:The Lobby><Bob> first  <END>";
    std::string cut = "<CURROOM:The Lobby><Bob> ";
    cut += std::string(512 - whole.size() - cut.size() - 5, 'x') + "<END>";
    const std::string read = whole + cut;
    QCOMPARE(read.size(), std::size_t{512});
    const auto result = server.router.readReceived(1, read, read.size(), false);
    QCOMPARE(result.relays.size(), std::size_t{1});
    QCOMPARE(result.relays[0].message, whole);
    QCOMPARE(lines(result.events),
             QStringList{"refused a message from slot 1: a read of 512 bytes cannot be a whole "
                         "message"});
}

void ChatRouterTest::duplicateNicknamesGetAGeneratedOne_data() {
    QTest::addColumn<QStringList>("logins");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("listedAs");
    QTest::newRow("second Bob") << QStringList{"Bob(3 )", "bob(12)"} << "<ERR-DUPENAME> bob2(12)"
                                << "bob2(12)";
    QTest::newRow("Bob2 taken too")
        << QStringList{"Bob(3 )", "Bob2(4 )", "Bob(5 )"} << "<ERR-DUPENAME> Bob3(5 )"
        << "Bob3(5 )";
    QTest::newRow("ten characters stay ten")
        << QStringList{"Maximilian(1 )", "Maximilian(2 )"} << "<ERR-DUPENAME> Maximilia2(2 )"
        << "Maximilia2(2 )";
}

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

void ChatRouterTest::tenthLobbyMemberWidensTheCount() {
    ScriptedServer server;
    server.connect(10);
    for (int i = 1; i <= 10; ++i) {
        server.run({QString::number(i) + "><LOGIN> User" + QString::number(i) + "(1 )"});
        const QString expected = i < 10 ? QString("<%1 >").arg(i) : QStringLiteral("<10>");
        QCOMPARE(deliveries(server.last).last().mid(27, 4), expected);
    }
}

void ChatRouterTest::loginIntoAFullLobbyIsRefused() {
    // Each entry 'NicknameNN(12);' takes 15 bytes; the member string holds 16 of them.
    ScriptedServer server;
    server.connect(17);
    for (int i = 1; i <= 17; ++i) {
        server.run({QString("%1><LOGIN> Nickname%2(12)").arg(i).arg(i, 2, 10, QChar('0'))});
    }
    QCOMPARE(deliveries(server.last), QStringList{"17:<Vorovaz> connection closed.  "});
    QCOMPARE(server.last.slotsToClose, std::vector<int>{17});
    const auto lobby = server.router.state().memberStrings().front();
    QVERIFY(lobby.size() <= kMaxTableLine);
    QVERIFY(lobby.find("Nickname16") != std::string::npos);
    QCOMPARE(lobby.find("Nickname17"), std::string::npos);
    QCOMPARE(lines(server.router.state().userList()).at(16), QString());
}

void ChatRouterTest::slotsAreReusedAndTheFiftiethConnectionRefused() {
    ScriptedServer server;
    server.connect(kSlotCount);
    QCOMPARE(static_cast<int>(server.router.state().ipList().size()), kSlotCount);

    auto refused = server.router.connectionOpened("9.9.9.9");
    QCOMPARE(refused.slot, 0);

    // An exit alone keeps the slot: its connection is still open.
    server.run({"7><LOGIN> Bob(3 )", "7><EXIT> Bob(3 )"});
    QCOMPARE(server.router.connectionOpened("9.9.9.9").slot, 0);

    server.run({"-7"});
    const auto reused = server.router.connectionOpened("9.9.9.9");
    QCOMPARE(reused.slot, 7);
    QCOMPARE(server.router.state().ipList().at(6), std::string("9.9.9.9"));
    QCOMPARE(static_cast<int>(server.router.state().ipList().size()), kSlotCount);
}

void ChatRouterTest::stopSaysGoodbyeAndStartBeginsAfresh() {
    ScriptedServer server;
    server.run({"+1.1.1.1", "+2.2.2.2", "1><LOGIN> Bob(3 )", "1><NEWROOM:Games>Bob(3 )", "-2"});
    const auto stopped = server.router.stop();
    QCOMPARE(deliveries(stopped), QStringList{"1:<Vorovaz> connection closed.  "});
    QCOMPARE(stopped.slotsToClose, std::vector<int>{1});
    QCOMPARE(stopped.sound, std::optional<ServerSound>(ServerSound::Disconnect));
    QVERIFY(server.router.state().ipList().empty());
    QVERIFY(server.router.state().roomList().empty());

    server.router.start();
    QCOMPARE(lines(server.router.state().roomList()), QStringList{"The Lobby"});
    QCOMPARE(server.router.connectionOpened("3.3.3.3").slot, 1);
}

QTEST_APPLESS_MAIN(ChatRouterTest)
#include "tst_chat_router.moc"
