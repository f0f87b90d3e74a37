#include "message_bytes.h"
#include "protocol/client_messages.h"
#include "protocol/limits.h"
#include "protocol/text_encoding.h"

#include <QTest>

using namespace tessel::protocol;

class ClientMessagesTest : public QObject {
    Q_OBJECT

private slots:
    void composedExactly_data();
    void composedExactly();
    void typedTextIsCutToFit_data();
    void typedTextIsCutToFit();
    void identityFieldsAreRefusedNotCut_data();
    void identityFieldsAreRefusedNotCut();
};

void ClientMessagesTest::composedExactly_data() {
    QTest::addColumn<QByteArray>("composed");
    QTest::addColumn<QByteArray>("expected");
    const std::string lobby = "The Lobby";
    QTest::newRow("login, one digit")
        << messageBytes(composeLoginRequest("Bob", "3")) << QByteArray("<LOGIN> Bob(3 )");
    QTest::newRow("login, two digits")
        << messageBytes(composeLoginRequest("Bob", "12")) << QByteArray("<LOGIN> Bob(12)");
    QTest::newRow("login, no character")
        << messageBytes(composeLoginRequest("Bob", "")) << QByteArray("<LOGIN> Bob()");
    QTest::newRow("exit, one digit")
        << messageBytes(composeExitNotice("Bob", "7")) << QByteArray("<EXIT> Bob(7 )");
    QTest::newRow("exit, two digits")
        << messageBytes(composeExitNotice("Bob", "20")) << QByteArray("<EXIT> Bob(20)");
    QTest::newRow("room list request is never padded")
        << messageBytes(composeRoomListRequest("Bob", "3")) << QByteArray("<GETROOMS:Bob(3)>");
    QTest::newRow("room list request, two digits")
        << messageBytes(composeRoomListRequest("Bob", "12")) << QByteArray("<GETROOMS:Bob(12)>");
    QTest::newRow("room change, one digit")
        << messageBytes(composeRoomChangeRequest("Games", "Bob", "3"))
        << QByteArray("<NEWROOM:Games>Bob(3 )");
    QTest::newRow("room change, two digits")
        << messageBytes(composeRoomChangeRequest("Games", "Bob", "12"))
        << QByteArray("<NEWROOM:Games>Bob(12)");
    QTest::newRow("online query") << messageBytes(composeOnlineQuery("Ann", "Bob"))
                                  << QByteArray("<ONLINE?Ann>Bob");
    QTest::newRow("room line") << messageBytes(composeRoomLine(lobby, "Bob", "hi"))
                               << QByteArray("<CURROOM:The Lobby><Bob> hi  <END>");
    QTest::newRow("simulation room line")
        << messageBytes(composeSimulationRoomLine(lobby, "Bob", "hi"))
        << QByteArray("<CURROOM:The Lobby><Bob> ::hi:: <END>");
    QTest::newRow("away line") << messageBytes(composeAwayLine("Games", "Bob", "back soon"))
                               << QByteArray("<CURROOM:Games><Bob[Away]> back soon <END>");
    QTest::newRow("action") << messageBytes(composeActionNotice(lobby, "Bob", "waves"))
                            << QByteArray("<CURROOM:The Lobby><vexhost> Bob waves. <END>");
    QTest::newRow("slap")
        << messageBytes(composeSlapNotice(lobby, "Bob", "Ann"))
        << QByteArray(
               "<CURROOM:The Lobby><vexhost> Bob viciously slaps Ann across the face. <END>");
    QTest::newRow("yell") << messageBytes(composeYellNotice(lobby, "Bob", "hey"))
                          << QByteArray("<CURROOM:The Lobby><vexhost> Bob yells \"hey\". <END>");
    QTest::newRow("dice") << messageBytes(composeDiceNotice(lobby, "Bob", 2, 5))
                          << QByteArray("<CURROOM:The Lobby><vexhost> Bob rolled a 2 and a 5 for a "
                                        "total of 7. <END>");
    QTest::newRow("sound") << messageBytes(composeSoundNotice(lobby, "tada.wav"))
                           << QByteArray(
                                  "<CURROOM:The Lobby><vexhost> wav being played: tada.wav  <END>");
    QTest::newRow("whisper") << messageBytes(composeWhisper("Ann", "Bob", "hi"))
                             << QByteArray("<WHISP><TO:Ann><FROM: Bob>;<Bob> hi");
}

void ClientMessagesTest::composedExactly() {
    QFETCH(QByteArray, composed);
    QFETCH(QByteArray, expected);
    QCOMPARE(composed, expected);
}

void ClientMessagesTest::typedTextIsCutToFit_data() {
    QTest::addColumn<QByteArray>("composed");
    QTest::addColumn<QByteArray>("ending");
    const std::string longText(kMaxJoinedMessage + 100, 'x');
    std::string longUtf8;
    for (std::size_t i = 0; i < kMaxJoinedMessage / 2 + 50; ++i) {
        longUtf8 += "\xC3\xA9";
    }
    QTest::newRow("room line") << messageBytes(composeRoomLine("The Lobby", "Bob", longText))
                               << QByteArray("xx  <END>");
    QTest::newRow("room line, utf-8")
        << messageBytes(composeRoomLine("The Lobby", "Bob", longUtf8)) << QByteArray("\xA9  <END>");
    QTest::newRow("yell") << messageBytes(composeYellNotice("The Lobby", "Bob", longText))
                          << QByteArray("x\". <END>");
    QTest::newRow("away") << messageBytes(composeAwayLine("The Lobby", "Bob", longText))
                          << QByteArray("x <END>");
    QTest::newRow("whisper") << messageBytes(composeWhisper("Ann", "Bob", longText))
                             << QByteArray("xxx");
}

void ClientMessagesTest::typedTextIsCutToFit() {
    QFETCH(QByteArray, composed);
    QFETCH(QByteArray, ending);
    QVERIFY(!composed.isNull());
    QVERIFY(composed.size() <= static_cast<qsizetype>(kMaxJoinedMessage));
    QVERIFY(composed.size() >= static_cast<qsizetype>(kMaxJoinedMessage) - 1);
    QVERIFY2(composed.endsWith(ending), composed.right(20).constData());
    QVERIFY(isValidUtf8(composed.toStdString()));
}

void ClientMessagesTest::identityFieldsAreRefusedNotCut_data() {
    QTest::addColumn<QByteArray>("composed");
    const std::string longRoom(505, 'r');
    const std::string roomTooLongForAnyLine(kMaxJoinedMessage, 'r');
    QTest::newRow("three-character number") << messageBytes(composeLoginRequest("Bob", "123"));
    QTest::newRow("room list, three-character number")
        << messageBytes(composeRoomListRequest("Bob", "123"));
    QTest::newRow("room name too long")
        << messageBytes(composeRoomChangeRequest(longRoom, "Bob", "3"));
    QTest::newRow("room line in a room too long")
        << messageBytes(composeRoomLine(roomTooLongForAnyLine, "Bob", "hi"));
    QTest::newRow("sound name too long")
        << messageBytes(composeSoundNotice("The Lobby", std::string(480, 's')));
    QTest::newRow("zero byte in nickname")
        << messageBytes(composeLoginRequest(std::string("Bo\0b", 4), "3"));
}

void ClientMessagesTest::identityFieldsAreRefusedNotCut() {
    QFETCH(QByteArray, composed);
    QVERIFY(composed.isNull());
}

QTEST_APPLESS_MAIN(ClientMessagesTest)
#include "tst_client_messages.moc"
