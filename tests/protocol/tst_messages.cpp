/*
 * Tests the message variants ClientMessage and ServerMessage against their wire form. The
 * round-trip tables compose each value, compare the text with the expected wire bytes and parse it
 * back to an equal value. The read-by-start tables parse hand-written lines and check both the
 * alternative chosen and its fields. Malformed input lands in Unreadable, which carries a reason.
 * A message is identified by how it begins, so a tag later in the text is chat.
 */
#include "protocol/messages.h"

#include <QTest>

using namespace tessel::protocol;

// Registering both variants lets QTest table columns hold them.
Q_DECLARE_METATYPE(tessel::protocol::ClientMessage)
Q_DECLARE_METATYPE(tessel::protocol::ServerMessage)

namespace {

// Turns a refused composition into the fixed text "(nothing)", so a failed compose fails the
// comparison with a readable value instead of an empty string.
QString text(const std::optional<std::string>& composed) {
    return composed ? QString::fromStdString(*composed) : QStringLiteral("(nothing)");
}

// Names the alternative a variant holds through typeid, so a wrong kind shows up in QCOMPARE as a
// type name; the names are only compared with each other.
template <class Variant> QString kindOf(const Variant& message) {
    return std::visit([](const auto& value) { return QString(typeid(value).name()); }, message);
}

} // namespace

class MessagesTest : public QObject {
    Q_OBJECT

private slots:
    void clientMessagesRoundTrip_data();
    void clientMessagesRoundTrip();
    void serverMessagesRoundTrip_data();
    void serverMessagesRoundTrip();
    void clientMessagesAreReadByTheirStart_data();
    void clientMessagesAreReadByTheirStart();
    void serverMessagesAreReadByTheirStart_data();
    void serverMessagesAreReadByTheirStart();
};

void MessagesTest::clientMessagesRoundTrip_data() {
    QTest::addColumn<ClientMessage>("message");
    QTest::addColumn<QString>("wire");
    // Login carries the nickname with its bracketed character already padded; compose only adds
    // the tag and a blank.
    QTest::newRow("login") << ClientMessage{Login{"Bob(3 )"}} << "<LOGIN> Bob(3 )";
    QTest::newRow("login, no character") << ClientMessage{Login{"Cyrus()"}} << "<LOGIN> Cyrus()";
    QTest::newRow("exit") << ClientMessage{ExitNotice{"Bob(12)"}} << "<EXIT> Bob(12)";
    // The room list request stores its whole wire text, brackets included, and compose writes it
    // back unchanged.
    QTest::newRow("room list request")
        << ClientMessage{RoomListRequest{"<GETROOMS:Bob(3)>"}} << "<GETROOMS:Bob(3)>";
    QTest::newRow("room change") << ClientMessage{RoomChangeRequest{"Games", "Bob(3 )"}}
                                 << "<NEWROOM:Games>Bob(3 )";
    QTest::newRow("online query") << ClientMessage{OnlineQuery{"Ann", "Bob"}} << "<ONLINE?Ann>Bob";
    QTest::newRow("kick request") << ClientMessage{KickRequest{"Ann"}} << "<kick> Ann";
    // The text field keeps its framing blanks, one before and two after, so the wire form is the
    // tag pair followed directly by the text and END.
    QTest::newRow("room line") << ClientMessage{RoomLine{"The Lobby", "Bob", " hi  "}}
                               << "<CURROOM:The Lobby><Bob> hi  <END>";
    QTest::newRow("away line") << ClientMessage{AwayLine{"The Lobby", "Bob", " gone "}}
                               << "<CURROOM:The Lobby><Bob[Away]> gone <END>";
    // An action is a RoomNotice: its nickname is written after the vexhost tag, followed by the
    // stored text.
    QTest::newRow("action") << ClientMessage{RoomNotice{"Games", "Bob", " waves. "}}
                            << "<CURROOM:Games><vexhost> Bob waves. <END>";
    QTest::newRow("sound") << ClientMessage{SoundNotice{"Games", "tada.wav  "}}
                           << "<CURROOM:Games><vexhost> wav being played: tada.wav  <END>";
    QTest::newRow("whisper") << ClientMessage{Whisper{"Ann", "Bob", " psst"}}
                             << "<WHISP><TO:Ann><FROM: Bob>;<Bob> psst";
}

void MessagesTest::clientMessagesRoundTrip() {
    QFETCH(ClientMessage, message);
    QFETCH(QString, wire);
    const auto composed = compose(message);
    QCOMPARE(text(composed), wire);
    // QCOMPARE returns from the test on a mismatch, so by this point composed holds a value and
    // can be dereferenced.
    QVERIFY2(parseClientMessage(*composed) == message, qPrintable(wire));
}

void MessagesTest::serverMessagesRoundTrip_data() {
    QTest::addColumn<ServerMessage>("message");
    QTest::addColumn<QString>("wire");
    // Character 0 is written as empty brackets, and the count header pads its single digit, as in
    // <3 >.
    QTest::newRow("member list")
        << ServerMessage{MemberList{"The Lobby", {{"Bob", 3}, {"Alice", 12}, {"Cyrus", 0}}}}
        << "<CURROOM:The Lobby><ADDN><3 >< ;U1=Bob(3 );U2=Alice(12);U3=Cyrus();><END>";
    QTest::newRow("empty member list")
        << ServerMessage{MemberList{"Games", {}}} << "<CURROOM:Games><ADDN><0 >< ;><END>";
    // A room list reply begins with the request it answers, so the request text is part of the
    // value.
    QTest::newRow("room list reply")
        << ServerMessage{RoomListReply{"<GETROOMS:Bob(3)>", {"The Lobby", "Games"}}}
        << "<GETROOMS:Bob(3)><2 >< ;R1=The Lobby;R2=Games;>";
    QTest::newRow("online yes") << ServerMessage{OnlineAnswer{"Ann", "Bob", true}}
                                << "<ONLINE?Ann>Bob<YES>";
    QTest::newRow("online no") << ServerMessage{OnlineAnswer{"Ann", "Bob", false}}
                               << "<ONLINE?Ann>Bob<NO>";
    QTest::newRow("host message") << ServerMessage{HostMessage{"back in five"}}
                                  << "<vexhost> message: back in five  ";
    QTest::newRow("kick notice") << ServerMessage{KickNotice{"Ann"}}
                                 << "<vexhost> Ann has been kicked.";
    QTest::newRow("disconnect notice")
        << ServerMessage{DisconnectNotice{"Ann"}} << "<vexhost> Ann has disconnected.";
    // ClosingNotice has no fields; its wire form is fixed, under the Vorovaz tag with two trailing
    // blanks.
    QTest::newRow("closing notice")
        << ServerMessage{ClosingNotice{}} << "<Vorovaz> connection closed.  ";
    QTest::newRow("duplicate name")
        << ServerMessage{DuplicateNameError{"Bob2(3 )"}} << "<ERR-DUPENAME> Bob2(3 )";
    QTest::newRow("choke") << ServerMessage{ChokeNotice{"Games", "Ann", true}}
                           << "<CURROOM:Games><vexhost> Ann has been choked. <END>";
    QTest::newRow("unchoke") << ServerMessage{ChokeNotice{"Games", "Ann", false}}
                             << "<CURROOM:Games><vexhost> Ann has been unchoked. <END>";
    QTest::newRow("room line") << ServerMessage{RoomLine{"Games", "Bob", " hi  "}}
                               << "<CURROOM:Games><Bob> hi  <END>";
    // RoomText holds whatever sits between the room tag and END when no speaker tag is there.
    QTest::newRow("room text") << ServerMessage{RoomText{"Games", "what an old server relays"}}
                               << "<CURROOM:Games>what an old server relays<END>";
    QTest::newRow("whisper") << ServerMessage{Whisper{"Ann", "Bob", " psst"}}
                             << "<WHISP><TO:Ann><FROM: Bob>;<Bob> psst";
}

void MessagesTest::serverMessagesRoundTrip() {
    QFETCH(ServerMessage, message);
    QFETCH(QString, wire);
    const auto composed = compose(message);
    QCOMPARE(text(composed), wire);
    QVERIFY2(parseServerMessage(*composed) == message, qPrintable(wire));
}

void MessagesTest::clientMessagesAreReadByTheirStart_data() {
    QTest::addColumn<QString>("wire");
    QTest::addColumn<ClientMessage>("message");
    QTest::newRow("tags in any letter case")
        << "<login> Bob(3 )" << ClientMessage{Login{"Bob(3 )"}};
    // Only the start of a line decides its kind, so an EXIT tag inside chat text stays text.
    QTest::newRow("a tag later in a line is chat")
        << "<CURROOM:The Lobby><Bob> <EXIT> Ann(5 )  <END>"
        << ClientMessage{RoomLine{"The Lobby", "Bob", " <EXIT> Ann(5 )  "}};
    // Malformed lines still parse, into Unreadable with a reason string that the equality check
    // compares exactly.
    QTest::newRow("room change without a room")
        << "<NEWROOM:>Bob(3 )" << ClientMessage{Unreadable{"a room change without a room"}};
    QTest::newRow("online query without its bracket")
        << "<ONLINE?Ann" << ClientMessage{Unreadable{"an online query without a name"}};
    QTest::newRow("room list request without its bracket")
        << "<GETROOMS:Bob(3)"
        << ClientMessage{Unreadable{"a room list request without its closing bracket"}};
    QTest::newRow("a line without its end")
        << "<CURROOM:The Lobby><Bob> hi" << ClientMessage{Unreadable{"not a chat line or whisper"}};
    // The sender named after FROM: must match the bracketed name; Bob and Eve disagree, so the
    // line is not a whisper.
    QTest::newRow("a whisper under two names")
        << "<WHISP><TO:Ann><FROM: Bob>;<Eve> hi"
        << ClientMessage{Unreadable{"not a chat line or whisper"}};
    // A single bracketed name with no room or whisper prefix is neither a chat line nor a whisper.
    QTest::newRow("one bracket pair")
        << "<Bob> hi" << ClientMessage{Unreadable{"not a chat line or whisper"}};
}

void MessagesTest::clientMessagesAreReadByTheirStart() {
    QFETCH(QString, wire);
    QFETCH(ClientMessage, message);
    const auto parsed = parseClientMessage(wire.toStdString());
    // The kind is compared first for a clearer failure message; the equality check then covers the
    // fields.
    QCOMPARE(kindOf(parsed), kindOf(message));
    QVERIFY(parsed == message);
}

void MessagesTest::serverMessagesAreReadByTheirStart_data() {
    QTest::addColumn<QString>("wire");
    QTest::addColumn<ServerMessage>("message");
    // The closing notice is also recognised under the vexhost tag, here spelled without trailing
    // blanks.
    QTest::newRow("the goodbye under the host's tag")
        << "<vexhost> connection closed." << ServerMessage{ClosingNotice{}};
    // A kick notice must match to the end; extra words after it make the line unreadable rather
    // than a kick.
    QTest::newRow("a kick notice is the whole message")
        << "<vexhost> Ann has been kicked. really"
        << ServerMessage{Unreadable{"not a message of the chat"}};
    // A choke notice counts only under the vexhost tag; from a user it is ordinary room line text.
    QTest::newRow("a choke named inside a user's line is only a line")
        << "<CURROOM:Games><Eve> Ann has been choked. <END>"
        << ServerMessage{RoomLine{"Games", "Eve", " Ann has been choked. "}};
    // Under vexhost, a choke counts only as the whole text; with more words the line is an action
    // by its first word, Eve.
    QTest::newRow("a choke in an action of more words is only an action")
        << "<CURROOM:Games><vexhost> Eve says Ann has been choked. <END>"
        << ServerMessage{RoomNotice{"Games", "Eve", " says Ann has been choked. "}};
    QTest::newRow("an online answer without yes or no")
        << "<ONLINE?Ann>Bob" << ServerMessage{Unreadable{"an online answer without yes or no"}};
    // A room message cut before END is unreadable, not a partial member list.
    QTest::newRow("a room message cut before its end")
        << "<CURROOM:Games><ADDN><2 >< ;U1=Ann(3 );U2"
        << ServerMessage{Unreadable{"a room message without its end"}};
}

void MessagesTest::serverMessagesAreReadByTheirStart() {
    QFETCH(QString, wire);
    QFETCH(ServerMessage, message);
    const auto parsed = parseServerMessage(wire.toStdString());
    QCOMPARE(kindOf(parsed), kindOf(message));
    QVERIFY(parsed == message);
}

QTEST_APPLESS_MAIN(MessagesTest)
#include "tst_messages.moc"
