/*
 * Tests how one OperatorCommand, made of a name, its arguments and its help, is written as a help
 * line and as a manual entry. Each data row gives the expected output of helpLineOf and
 * manualEntryOf for one kind of argument list. In the manual entry, words to type are starred,
 * filled-in words are lowered and underscored, and the help is capitalised unless it starts with a
 * filled-in word.
 */
#include "server/admin/operator_commands.h"

#include <QTest>

using tessel::server::OperatorCommand;

// The one table of operator commands, as help and the manual page show it.
class OperatorCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void eachCommandReadsAsHelpAndAsAManualEntry_data();
    void eachCommandReadsAsHelpAndAsAManualEntry();
};

void OperatorCommandsTest::eachCommandReadsAsHelpAndAsAManualEntry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("helpLine");
    QTest::addColumn<QString>("manualEntry");
    // Short heads are padded so the help starts at column 20: "who" gets 17 spaces. "history clear
    // [ROOM]" is already 20 characters and gets two.
    QTest::newRow("no arguments") << "who"
                                  << ""
                                  << "slot, address, user and room of every connection"
                                  << "who                 slot, address, user and room of every "
                                     "connection"
                                  << "*who*\n\tSlot, address, user and room of every connection.\n";
    QTest::newRow("what the operator fills in, in the help too")
        << "history clear"
        << "[ROOM]"
        << "forgets the recent lines of ROOM, or of every room"
        << "history clear [ROOM]  forgets the recent lines of ROOM, or of every room"
        << "*history clear* [_room_]\n\tForgets the recent lines of _room_, or of every room.\n";
    // off and on are starred as words to type, and TLS stays as written because it is not among
    // the arguments.
    QTest::newRow("words to type among them, capitals that are not filled in")
        << "whispers"
        << "off|on [ROOM]"
        << "turns TLS off or on in ROOM"
        << "whispers off|on [ROOM]  turns TLS off or on in ROOM"
        << "*whispers* *off*|*on* [_room_]\n\tTurns TLS off or on in _room_.\n";
    QTest::newRow("help that starts with what is filled in")
        << "say"
        << "TEXT"
        << "TEXT to everyone"
        << "say TEXT            TEXT to everyone"
        << "*say* _text_\n\t_text_ to everyone.\n";
}

void OperatorCommandsTest::eachCommandReadsAsHelpAndAsAManualEntry() {
    QFETCH(QString, name);
    QFETCH(QString, arguments);
    QFETCH(QString, help);
    QFETCH(QString, helpLine);
    QFETCH(QString, manualEntry);
    // The byte strings live in named locals for as long as the command is used.
    const std::string nameBytes = name.toStdString();
    const std::string argumentBytes = arguments.toStdString();
    const std::string helpBytes = help.toStdString();
    const OperatorCommand command{nameBytes, argumentBytes, helpBytes};
    QCOMPARE(QString::fromStdString(tessel::server::helpLineOf(command)), helpLine);
    QCOMPARE(QString::fromStdString(tessel::server::manualEntryOf(command)), manualEntry);
}

QTEST_GUILESS_MAIN(OperatorCommandsTest)
#include "tst_operator_commands.moc"
