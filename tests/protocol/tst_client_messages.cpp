/*
 * Tests compose on the client-side message builders, turning each result into a QByteArray through
 * messageBytes so that a refused message shows up as a null array. One table pins the exact wire
 * bytes of each kind, including the padding of one-digit character numbers. Another feeds typed
 * text longer than kMaxJoinedMessage and checks that the result is cut to fit, keeps its ending
 * and stays valid UTF-8. A third checks that over-long or malformed identity fields make compose
 * return nothing instead of a cut message.
 */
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
    // A one-character number is padded with a blank to two places inside the brackets; two
    // characters fill them, and an empty number stays empty, as the next two rows show.
    QTest::newRow("login, one digit")
        << messageBytes(compose(loginRequest("Bob", "3"))) << QByteArray("<LOGIN> Bob(3 )");
    QTest::newRow("login, two digits")
        << messageBytes(compose(loginRequest("Bob", "12"))) << QByteArray("<LOGIN> Bob(12)");
    QTest::newRow("login, no character")
        << messageBytes(compose(loginRequest("Bob", ""))) << QByteArray("<LOGIN> Bob()");
    QTest::newRow("exit, one digit")
        << messageBytes(compose(exitNotice("Bob", "7"))) << QByteArray("<EXIT> Bob(7 )");
    QTest::newRow("exit, two digits")
        << messageBytes(compose(exitNotice("Bob", "20"))) << QByteArray("<EXIT> Bob(20)");
    // Unlike login and exit, the room list request keeps the number unpadded, so "3" stays "(3)".
    QTest::newRow("room list request is never padded")
        << messageBytes(compose(roomListRequest("Bob", "3"))) << QByteArray("<GETROOMS:Bob(3)>");
    QTest::newRow("room list request, two digits")
        << messageBytes(compose(roomListRequest("Bob", "12"))) << QByteArray("<GETROOMS:Bob(12)>");
    QTest::newRow("room change, one digit")
        << messageBytes(compose(roomChangeRequest("Games", "Bob", "3")))
        << QByteArray("<NEWROOM:Games>Bob(3 )");
    QTest::newRow("room change, two digits")
        << messageBytes(compose(roomChangeRequest("Games", "Bob", "12")))
        << QByteArray("<NEWROOM:Games>Bob(12)");
    QTest::newRow("online query") << messageBytes(compose(onlineQuery("Ann", "Bob")))
                                  << QByteArray("<ONLINE?Ann>Bob");
    // Typed text is framed with one blank before it and two after, as the "hi  " ending shows; the
    // action, dice and sound rows below use their own fixed wording under the vexhost tag.
    QTest::newRow("room line") << messageBytes(compose(roomLine(lobby, "Bob", "hi")))
                               << QByteArray("<CURROOM:The Lobby><Bob> hi  <END>");
    QTest::newRow("simulation room line")
        << messageBytes(compose(simulationRoomLine(lobby, "Bob", "hi")))
        << QByteArray("<CURROOM:The Lobby><Bob> ::hi:: <END>");
    QTest::newRow("away line") << messageBytes(compose(awayLine("Games", "Bob", "back soon")))
                               << QByteArray("<CURROOM:Games><Bob[Away]> back soon <END>");
    QTest::newRow("action") << messageBytes(compose(actionNotice(lobby, "Bob", "waves")))
                            << QByteArray("<CURROOM:The Lobby><vexhost> Bob waves. <END>");
    QTest::newRow("slap")
        << messageBytes(compose(slapNotice(lobby, "Bob", "Ann")))
        << QByteArray(
               "<CURROOM:The Lobby><vexhost> Bob viciously slaps Ann across the face. <END>");
    QTest::newRow("yell") << messageBytes(compose(yellNotice(lobby, "Bob", "hey")))
                          << QByteArray("<CURROOM:The Lobby><vexhost> Bob yells \"hey\". <END>");
    // The total is computed from the two dice: 2 + 5 gives 7.
    QTest::newRow("dice") << messageBytes(compose(diceNotice(lobby, "Bob", 2, 5)))
                          << QByteArray("<CURROOM:The Lobby><vexhost> Bob rolled a 2 and a 5 for a "
                                        "total of 7. <END>");
    QTest::newRow("sound") << messageBytes(compose(soundNotice(lobby, "tada.wav")))
                           << QByteArray(
                                  "<CURROOM:The Lobby><vexhost> wav being played: tada.wav  <END>");
    // A whisper names the sender twice, once after FROM: and again in brackets before the text,
    // and it has no end marker.
    QTest::newRow("whisper") << messageBytes(compose(whisper("Ann", "Bob", "hi")))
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
    // longText is 100 bytes longer than the whole message may be, so it must be cut whatever the
    // framing adds.
    const std::string longText(kMaxJoinedMessage + 100, 'x');
    std::string longUtf8;
    // kMaxJoinedMessage / 2 + 50 two-byte sequences make about kMaxJoinedMessage + 100 bytes, so
    // the cut point can land between the two bytes of a character.
    for (std::size_t i = 0; i < kMaxJoinedMessage / 2 + 50; ++i) {
        longUtf8 += "\xC3\xA9";
    }
    QTest::newRow("room line") << messageBytes(compose(roomLine("The Lobby", "Bob", longText)))
                               << QByteArray("xx  <END>");
    // The kept text ends on the second byte of a whole two-byte sequence, so the cut falls between
    // characters, not inside one.
    QTest::newRow("room line, utf-8")
        << messageBytes(compose(roomLine("The Lobby", "Bob", longUtf8)))
        << QByteArray("\xA9  <END>");
    QTest::newRow("yell") << messageBytes(compose(yellNotice("The Lobby", "Bob", longText)))
                          << QByteArray("x\". <END>");
    QTest::newRow("away") << messageBytes(compose(awayLine("The Lobby", "Bob", longText)))
                          << QByteArray("x <END>");
    // A whisper has no closing framing, so its last bytes are the typed text itself.
    QTest::newRow("whisper") << messageBytes(compose(whisper("Ann", "Bob", longText)))
                             << QByteArray("xxx");
}

void ClientMessagesTest::typedTextIsCutToFit() {
    QFETCH(QByteArray, composed);
    QFETCH(QByteArray, ending);
    QVERIFY(!composed.isNull());
    // The size must be kMaxJoinedMessage or one less; that one byte of room covers a cut that
    // backs off rather than split a two-byte sequence.
    QVERIFY(composed.size() <= static_cast<qsizetype>(kMaxJoinedMessage));
    QVERIFY(composed.size() >= static_cast<qsizetype>(kMaxJoinedMessage) - 1);
    QVERIFY2(composed.endsWith(ending), composed.right(20).constData());
    // Every row must still be valid UTF-8 after cutting, so no broken sequence may be left at the
    // end.
    QVERIFY(isValidUtf8(composed.toStdString()));
}

void ClientMessagesTest::identityFieldsAreRefusedNotCut_data() {
    QTest::addColumn<QByteArray>("composed");
    // A 505-byte room name is refused outright rather than shortened.
    const std::string longRoom(505, 'r');
    // A room name of kMaxJoinedMessage bytes leaves no room for any framing, so even the short
    // line "hi" cannot be composed.
    const std::string roomTooLongForAnyLine(kMaxJoinedMessage, 'r');
    // Three characters do not fit the two-place number field, so the login is refused; the
    // unpadded room list request refuses it too.
    QTest::newRow("three-character number") << messageBytes(compose(loginRequest("Bob", "123")));
    QTest::newRow("room list, three-character number")
        << messageBytes(compose(roomListRequest("Bob", "123")));
    QTest::newRow("room name too long")
        << messageBytes(compose(roomChangeRequest(longRoom, "Bob", "3")));
    QTest::newRow("room line in a room too long")
        << messageBytes(compose(roomLine(roomTooLongForAnyLine, "Bob", "hi")));
    QTest::newRow("sound name too long")
        << messageBytes(compose(soundNotice("The Lobby", std::string(480, 's'))));
    // The explicit length 4 keeps the zero byte inside the string; a nickname holding it must be
    // refused.
    QTest::newRow("zero byte in nickname")
        << messageBytes(compose(loginRequest(std::string("Bo\0b", 4), "3")));
}

void ClientMessagesTest::identityFieldsAreRefusedNotCut() {
    QFETCH(QByteArray, composed);
    // Each row must be a null array, not merely an empty one, which messageBytes produces only
    // when compose returned nothing.
    QVERIFY(composed.isNull());
}

QTEST_APPLESS_MAIN(ClientMessagesTest)
#include "tst_client_messages.moc"
