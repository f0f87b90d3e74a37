/*
 * Tests splitMessages, which cuts the bytes of one socket read into the messages it holds, as
 * pieces the test copies into strings. Each known message start, in any letter case, begins a new
 * message. A CURROOM room line runs to its END marker, and text after that marker up to the next
 * start stays with it. Text before the first start becomes a message of its own, and an empty read
 * gives none.
 */
#include "protocol/message_split.h"

#include <QTest>

using tessel::protocol::splitMessages;

class MessageSplitTest : public QObject {
    Q_OBJECT

private slots:
    void aReadBecomesItsMessages_data();
    void aReadBecomesItsMessages();
};

void MessageSplitTest::aReadBecomesItsMessages_data() {
    QTest::addColumn<QString>("read");
    QTest::addColumn<QStringList>("messages");
    const QString line = "<CURROOM:The Lobby><Anne> hi  <END>";
    // None of these messages carries an END marker, so only the start of the next message can end
    // each one.
    const QStringList withoutEnd = {
        "<WHISP><TO:Bob><FROM: Anne>;<Anne> psst",
        "<GETROOMS:Cyrus(7)><2 >< ;R1=The Lobby;R2=Games;>",
        "<ONLINE?Anne>Cyrus<YES>",
        "<vexhost> message: the server restarts soon  ",
        "<vexhost> Anne has been kicked.",
        "<vexhost> Anne has disconnected.",
        "<Vorovaz> connection closed.  ",
        "<ERR-DUPENAME> Bob2(3 )",
        "<LOGIN> Cyrus()",
        "<NEWROOM:Games>Cyrus(7 )",
        "<EXIT> Cyrus(7 )",
        "<kick> Anne",
    };
    for (const QString& message : withoutEnd) {
        // Each message is followed directly by a room line, which must be split off as a second
        // message; the row is named by the message's first 16 characters.
        QTest::newRow(qPrintable(message.left(16) + ", then a room line"))
            << message + line << QStringList{message, line};
    }
    QTest::newRow("room lines one after the other") << line + line << QStringList{line, line};
    QTest::newRow("a room change reply is its two lists")
        << "<CURROOM:The Lobby><ADDN><0 >< ;><END><CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );><END>"
        << QStringList{"<CURROOM:The Lobby><ADDN><0 >< ;><END>",
                       "<CURROOM:Games><ADDN><1 >< ;U1=Bob(3 );><END>"};
    // Inside a room line, tags such as <VEXHOST> are chat text until the END marker is reached.
    QTest::newRow("tags inside a room line's text are its text")
        << "<CURROOM:The Lobby><vexhost> Al <VEXHOST> connection closed. <END>"
        << QStringList{"<CURROOM:The Lobby><vexhost> Al <VEXHOST> connection closed. <END>"};
    QTest::newRow("what follows an end marker belongs to its line")
        << line + "  " + line << QStringList{line + "  ", line};
    // Without END the room line swallows everything after it, even a later vexhost tag.
    QTest::newRow("a room line without its end runs to the end of the read")
        << "<CURROOM:The Lobby><Anne> hi <vexhost> x"
        << QStringList{"<CURROOM:The Lobby><Anne> hi <vexhost> x"};
    QTest::newRow("letter case does not matter")
        << "<vorovaz> connection closed.<curroom:x><Al> a <end>"
        << QStringList{"<vorovaz> connection closed.", "<curroom:x><Al> a <end>"};
    // An unknown tag like <b> does not start a message, so the junk and the tag go together as the
    // first piece.
    QTest::newRow("text before the first message")
        << "junk <b>" + line << QStringList{"junk <b>", line};
    QTest::newRow("nothing") << "" << QStringList{};
}

void MessageSplitTest::aReadBecomesItsMessages() {
    QFETCH(QString, read);
    QFETCH(QStringList, messages);
    const std::string bytes = read.toStdString();
    QStringList seen;
    for (const auto message : splitMessages(bytes)) {
        seen << QString::fromStdString(std::string(message));
    }
    QCOMPARE(seen, messages);
}

QTEST_APPLESS_MAIN(MessageSplitTest)
#include "tst_message_split.moc"
