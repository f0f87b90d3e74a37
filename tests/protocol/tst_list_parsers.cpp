/*
 * Tests the list parsers. parseMemberList reads an ADDN segment of U-numbered nickname(character)
 * entries, and parseRoomList reads the R-numbered names that follow a room list request.
 * decimalValue reads a number the way atoi does. A round trip composes a twelve-member segment and
 * a room list reply with the composers and parses them back.
 */
#include "protocol/list_parsers.h"
#include "protocol/server_messages.h"

#include <QTest>

using namespace tessel::protocol;

class ListParsersTest : public QObject {
    Q_OBJECT

private slots:
    void memberList_data();
    void memberList();
    void roomList_data();
    void roomList();
    void roundTripOfTwelveMembers();
    void decimalValueReadsLikeAtoi_data();
    void decimalValueReadsLikeAtoi();
};

void ListParsersTest::memberList_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("members"); // "nickname/character"
    QTest::newRow("two members") << QByteArray("<ADDN><2 >< ;U1=Bob(3 );U2=Alice(12);>")
                                 << QStringList{"Bob/3", "Alice/12"};
    QTest::newRow("empty") << QByteArray("<ADDN><0 >< ;>") << QStringList{};
    // The count in the header is not trusted: three are announced, two entries exist, and exactly
    // those two are returned.
    QTest::newRow("count larger than the entries")
        << QByteArray("<ADDN><3 >< ;U1=Bob(3 );U2=Al(5 );>") << QStringList{"Bob/3", "Al/5"};
    // An entry without parentheses gets character number 0.
    QTest::newRow("entry without a character")
        << QByteArray("<ADDN><1 >< ;U1=Bob;>") << QStringList{"Bob/0"};
    // A line cut before the count yields an empty list rather than a failure.
    QTest::newRow("too short to hold a list") << QByteArray("<ADDN><1") << QStringList{};
    // A non-numeric count gives an empty list even though a well-formed entry follows it.
    QTest::newRow("garbage count") << QByteArray("<ADDN><xx>< ;U1=Bob(3 );>") << QStringList{};
}

void ListParsersTest::memberList() {
    QFETCH(QByteArray, line);
    QFETCH(QStringList, members);
    QStringList parsed;
    for (const auto& member : parseMemberList(line.toStdString())) {
        // Each member is flattened to nickname/character so that whole lists compare in one
        // QCOMPARE.
        parsed << QString::fromStdString(member.nickname) + "/" +
                      QString::number(member.characterNumber);
    }
    QCOMPARE(parsed, members);
}

void ListParsersTest::roomList_data() {
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QStringList>("rooms");
    QTest::newRow("two rooms") << QByteArray("<2 >< ;R1=The Lobby;R2=Games;>")
                               << QStringList{"The Lobby", "Games"};
    // Entries are split at semicolons, so "R2=" inside the first name stays part of that name and
    // is not a second label.
    QTest::newRow("label inside a name")
        << QByteArray("<2 >< ;R1=aR2=b;R2=c;>") << QStringList{"aR2=b", "c"};
    QTest::newRow("empty") << QByteArray("<0 >< ;>") << QStringList{};
    // rest is what follows the request in the reply; when nothing follows, the list is empty.
    QTest::newRow("nothing after the request") << QByteArray() << QStringList{};
}

void ListParsersTest::roomList() {
    QFETCH(QByteArray, rest);
    QFETCH(QStringList, rooms);
    QStringList parsed;
    for (const auto& room : parseRoomList(rest.toStdString())) {
        parsed << QString::fromStdString(room);
    }
    QCOMPARE(parsed, rooms);
}

void ListParsersTest::roundTripOfTwelveMembers() {
    // With twelve members U1 must not be taken from U10, U11 or U12.
    std::vector<std::string> tags;
    for (int i = 1; i <= 12; ++i) {
        // One-digit numbers carry the padding blank, as in "Nick3(3 )", while 10 to 12 fill both
        // places.
        tags.push_back("Nick" + std::to_string(i) + "(" + std::to_string(i) +
                       (i < 10 ? " )" : ")"));
    }
    const std::string segment = composeMemberListSegment({"Games", tags});
    // The composed segment starts with the room prefix, so the parser is handed the text from
    // <ADDN> on.
    const auto members = parseMemberList(segment.substr(segment.find("<ADDN>")));
    QCOMPARE(members.size(), tags.size());
    for (int i = 1; i <= 12; ++i) {
        QCOMPARE(members[i - 1].nickname, "Nick" + std::to_string(i));
        QCOMPARE(members[i - 1].characterNumber, i);
    }

    std::vector<std::string> names = {"The Lobby", "Games", "Music"};
    const std::string request = "<GETROOMS:Bob(3)>";
    // The reply comes back as an optional that begins with the request it answers; everything
    // after that prefix is the list.
    const auto reply = composeRoomListReply(request, names);
    QVERIFY(reply);
    // Parsing from the request's length onward must give the same three names back in order.
    QCOMPARE(parseRoomList(reply->substr(request.size())), names);
}

void ListParsersTest::decimalValueReadsLikeAtoi_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("digit and blank") << QByteArray("9 ") << 9;
    QTest::newRow("two digits") << QByteArray("10") << 10;
    QTest::newRow("leading blank") << QByteArray(" 7") << 7;
    // A leading minus is read as a sign, giving -3.
    QTest::newRow("sign") << QByteArray("-3") << -3;
    // Reading stops at the first non-digit, so "x1" gives 0 rather than 1.
    QTest::newRow("no digits") << QByteArray("x1") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void ListParsersTest::decimalValueReadsLikeAtoi() {
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(decimalValue(text.toStdString()), value);
}

QTEST_APPLESS_MAIN(ListParsersTest)
#include "tst_list_parsers.moc"
