/*
 * Checks the server-side message composers (member lists, room change replies, room lists, notices
 * and answers) byte for byte against the expected wire text. messageBytes turns a composer's
 * result into a QByteArray; a refused message gives a null array, which the oversized-field rows
 * depend on. The long-list test parses composed messages back with parseMemberList and
 * parseRoomList. It then compares the entries with the message's own count field, so a list that
 * has been shortened must still hold whole entries and a true count.
 */
#include "message_bytes.h"
#include "protocol/limits.h"
#include "protocol/list_parsers.h"
#include "protocol/message_fields.h"
#include "protocol/server_messages.h"

#include <QTest>

using namespace tessel::protocol;

namespace {

// Builds count entries of the form stem, index and "(3 )", numbered from 1; tags(2) gives User1(3
// ) and User2(3 ), and a count of zero or less gives an empty list.
std::vector<std::string> tags(int count, const std::string& stem = "User") {
    std::vector<std::string> result;
    for (int i = 1; i <= count; ++i) {
        result.push_back(stem + std::to_string(i) + "(3 )");
    }
    return result;
}

// The messages of a room change reply, joined by "|"; refused: a null byte array.
QByteArray replies(const std::optional<std::vector<std::string>>& messages) {
    if (!messages) {
        return {};
    }
    QByteArrayList parts;
    for (const auto& message : *messages) {
        parts << QByteArray::fromStdString(message);
    }
    // A single message joins to itself with no "|", so the expected bytes show how many messages
    // came back.
    return parts.join('|');
}

} // namespace

class ServerMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void composedExactly_data();
    void composedExactly();
    void countField_data();
    void countField();
    void longListsKeepWholeEntriesAndATrueCount_data();
    void longListsKeepWholeEntriesAndATrueCount();
    void roomChangeRepliesNeverDropAMember();
    void oversizedFixedFieldsAreRefused_data();
    void oversizedFixedFieldsAreRefused();
};

void ServerMessagesTest::composedExactly_data() {
    QTest::addColumn<QByteArray>("composed");
    QTest::addColumn<QByteArray>("expected");
    // Entries are numbered U1, U2 in the order given, and the full login message names The Lobby
    // and ends with <END>.
    QTest::newRow("login member list")
        << messageBytes(composeLoginMemberList({"Bob(3 )", "Alice(12)"}))
        << QByteArray("<CURROOM:The Lobby><ADDN><2 >< ;U1=Bob(3 );U2=Alice(12);><END>");
    // A segment carries no <END>; an empty list still writes its count and the " ;" opener.
    QTest::newRow("empty room segment") << messageBytes(composeMemberListSegment({"Games", {}}))
                                        << QByteArray("<CURROOM:Games><ADDN><0 >< ;>");
    QTest::newRow("new room") << messageBytes(composeMemberListSegment(
                                     newRoomMemberList("Games", "Bob(3 )")))
                              << QByteArray("<CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );>");
    // Two short lists fit in one message, so the expected bytes hold no "|" and both lists sit one
    // after the other in a single string.
    QTest::newRow("room change reply")
        << replies(composeRoomChangeReplies({"The Lobby", {"Al(5 )"}},
                                            {"Games", {"Bob(3 )", "Cy(7 )"}}))
        << QByteArray("<CURROOM:The Lobby><ADDN><1 >< ;U1=Al(5 );><END>"
                      "<CURROOM:Games><ADDN><2 >< ;U1=Bob(3 );U2=Cy(7 );><END>");
    // A server notice comes out just like a host message, with two trailing blanks.
    QTest::newRow("server notice") << messageBytes(composeServerNotice("Games is full."))
                                   << QByteArray("<vexhost> message: Games is full.  ");
    // The request tag is copied exactly as given, case included, and comes before the count.
    QTest::newRow("room list reply echoes the request")
        << messageBytes(composeRoomListReply("<getrooms:Bob(3)>", {"The Lobby", "Games"}))
        << QByteArray("<getrooms:Bob(3)><2 >< ;R1=The Lobby;R2=Games;>");
    QTest::newRow("online yes") << messageBytes(composeOnlineAnswer("Ann", "Bob", true))
                                << QByteArray("<ONLINE?Ann>Bob<YES>");
    QTest::newRow("online no") << messageBytes(composeOnlineAnswer("Ann", "Bob", false))
                               << QByteArray("<ONLINE?Ann>Bob<NO>");
    QTest::newRow("kick") << messageBytes(composeKickNotice("Bob"))
                          << QByteArray("<vexhost> Bob has been kicked.");
    QTest::newRow("disconnect") << messageBytes(composeDisconnectNotice("Bob"))
                                << QByteArray("<vexhost> Bob has disconnected.");
    QTest::newRow("host message") << messageBytes(composeHostMessage("welcome"))
                                  << QByteArray("<vexhost> message: welcome  ");
    // Ninety bytes of text are cut to seventy before the trailing blanks are added.
    QTest::newRow("host message cut at 70")
        << messageBytes(composeHostMessage(std::string(90, 'h')))
        << QByteArray("<vexhost> message: " + QByteArray(70, 'h') + "  ");
    QTest::newRow("closing") << messageBytes(composeClosingNotice())
                             << QByteArray("<Vorovaz> connection closed.  ");
    // The new name is written after the tag exactly as given, character field included.
    QTest::newRow("duplicate name") << messageBytes(composeDuplicateNameError("Bob2(3 )"))
                                    << QByteArray("<ERR-DUPENAME> Bob2(3 )");
}

void ServerMessagesTest::composedExactly() {
    QFETCH(QByteArray, composed);
    QFETCH(QByteArray, expected);
    QCOMPARE(composed, expected);
}

void ServerMessagesTest::countField_data() {
    QTest::addColumn<int>("members");
    QTest::addColumn<QByteArray>("field");
    // The count field is two characters wide: a single digit is padded with a blank, while 10
    // fills both places.
    QTest::newRow("0") << 0 << QByteArray("<0 >");
    QTest::newRow("9") << 9 << QByteArray("<9 >");
    QTest::newRow("10") << 10 << QByteArray("<10>");
}

void ServerMessagesTest::countField() {
    QFETCH(int, members);
    QFETCH(QByteArray, field);
    const QByteArray list = messageBytes(composeMemberListSegment({"R", tags(members, "U")}));
    // Six is the length of "<ADDN>", so the next four bytes are the bracketed count field.
    QCOMPARE(list.mid(list.indexOf("<ADDN>") + 6, 4), field);
    // countField gives the two characters without their brackets, hence mid(1, 2) of the expected
    // field.
    QCOMPARE(QByteArray::fromStdString(tessel::protocol::countField(members)), field.mid(1, 2));
}

void ServerMessagesTest::longListsKeepWholeEntriesAndATrueCount_data() {
    QTest::addColumn<QByteArray>("composed");
    QTest::addColumn<QByteArray>("memberLine");
    // A list long enough that the composer may have to shorten it; the test checks that whatever
    // it keeps is whole and counted right.
    const QByteArray login = messageBytes(composeLoginMemberList(tags(49, "Somebody")));
    // memberLine starts at <ADDN>, the part that parseMemberList and countFieldAt read.
    QTest::newRow("login list of 49") << login << login.mid(login.indexOf("<ADDN>"));
    const QByteArray rooms =
        messageBytes(composeRoomListReply("<GETROOMS:Bob(3)>", tags(120, "Room")));
    // A null memberLine marks this row as a room list, which sends it down the else branch.
    QTest::newRow("room list of 120") << rooms << QByteArray();
}

void ServerMessagesTest::longListsKeepWholeEntriesAndATrueCount() {
    QFETCH(QByteArray, composed);
    QFETCH(QByteArray, memberLine);
    QVERIFY(!composed.isNull());
    QVERIFY(composed.size() <= static_cast<qsizetype>(kMaxServerMessage));
    if (!memberLine.isNull()) {
        // chopped(5) removes the trailing <END> before parsing.
        const auto members = parseMemberList(memberLine.chopped(5).toStdString());
        // Offset 7 is just past "<ADDN><", where the count digits begin.
        QCOMPARE(countFieldAt(memberLine.toStdString(), 7), static_cast<int>(members.size()));
        QVERIFY(members.size() > 5);
        // The last member kept must be Somebody followed by the count, so entries were kept from
        // the front, in order, with none skipped.
        QCOMPARE(QByteArray::fromStdString(members.back().nickname),
                 "Somebody" + QByteArray::number(static_cast<int>(members.size())));
    } else {
        // Skips the echoed request tag up to its first '>', so the count field begins at offset 1
        // of the rest.
        const auto rest = composed.mid(composed.indexOf('>') + 1).toStdString();
        const auto rooms = parseRoomList(rest);
        QCOMPARE(countFieldAt(rest, 1), static_cast<int>(rooms.size()));
        QVERIFY(rooms.size() > 5);
        // The list ends on a whole entry followed by the closing ";>".
        QVERIFY(composed.endsWith(";>"));
    }
}

void ServerMessagesTest::roomChangeRepliesNeverDropAMember() {
    // Twenty 10-character nicknames fill most of a message: the two lists go
    // out one after the other, each whole.
    const auto left = tags(20, "Nickname");
    // Twenty-one longer names on the entered side push the two lists past one message, so they
    // must split into two.
    const auto entered = tags(21, "Othername");
    const auto messages = composeRoomChangeReplies({"The Lobby", left}, {"Games", entered});
    QVERIFY(messages);
    QCOMPARE(messages->size(), std::size_t{2});
    // Each split message equals the standalone member list for its room, so splitting changes only
    // the grouping.
    QCOMPARE((*messages)[0], *composeMemberListMessage({"The Lobby", left}));
    QCOMPARE((*messages)[1], *composeMemberListMessage({"Games", entered}));
    for (const auto& message : *messages) {
        QVERIFY(message.size() <= kMaxServerMessage);
        QVERIFY(message.starts_with("<CURROOM:"));
        QVERIFY(message.ends_with(";><END>"));
    }
    // Parsing the second message gives back all 21 entered members.
    QCOMPARE(parseMemberList((*messages)[1].substr((*messages)[1].find("<ADDN>"))).size(),
             std::size_t{21});

    // A list that no message can hold is refused, never cut.
    QVERIFY(!composeRoomChangeReplies({"The Lobby", {}}, {"Games", tags(30, "Nickname")}));
    QVERIFY(!composeMemberListMessage({"Games", tags(30, "Nickname")}));
}

void ServerMessagesTest::oversizedFixedFieldsAreRefused_data() {
    QTest::addColumn<QByteArray>("composed");
    // Each row puts 600 bytes into a field that cannot be shortened, and each composer is expected
    // to refuse the whole message.
    const std::string huge(600, 'n');
    QTest::newRow("room list reply to a huge request")
        << messageBytes(composeRoomListReply("<GETROOMS:" + huge + ">", {"The Lobby"}));
    QTest::newRow("online answer") << messageBytes(composeOnlineAnswer(huge, "Bob", true));
    QTest::newRow("kick notice") << messageBytes(composeKickNotice(huge));
    QTest::newRow("disconnect notice") << messageBytes(composeDisconnectNotice(huge));
    // A huge room name makes even the fixed part too long, so the reply is refused and replies()
    // gives a null array.
    QTest::newRow("room change reply into a huge room")
        << replies(composeRoomChangeReplies({"The Lobby", {}}, {huge, {"Bob(3 )"}}));
}

void ServerMessagesTest::oversizedFixedFieldsAreRefused() {
    QFETCH(QByteArray, composed);
    QVERIFY(composed.isNull());
}

QTEST_APPLESS_MAIN(ServerMessagesTest)
#include "tst_server_messages.moc"
