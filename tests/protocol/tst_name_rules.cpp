#include "protocol/name_rules.h"

#include <QTest>

using namespace tessel::protocol;

Q_DECLARE_METATYPE(std::optional<NicknameProblem>)

class NameRulesTest : public QObject {
    Q_OBJECT

private slots:
    void nicknames_data();
    void nicknames();
    void roomNames_data();
    void roomNames();
};

void NameRulesTest::nicknames_data() {
    QTest::addColumn<QByteArray>("nickname");
    QTest::addColumn<std::optional<NicknameProblem>>("problem");
    const std::optional<NicknameProblem> fine;
    QTest::newRow("four") << QByteArray("Anne") << fine;
    QTest::newRow("ten") << QByteArray("Maximilian") << fine;
    QTest::newRow("ten characters in more bytes") << QByteArray("J\xc3\xbcrgenkind") << fine;
    QTest::newRow("three") << QByteArray("Bob") << std::optional(NicknameProblem::TooShort);
    QTest::newRow("eleven") << QByteArray("Maximiliana") << std::optional(NicknameProblem::TooLong);
    QTest::newRow("blank") << QByteArray("Bob Smith") << std::optional(NicknameProblem::HoldsBlank);
    QTest::newRow("brackets") << QByteArray("Par(en)x")
                              << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("equals") << QByteArray("a=b;U1")
                            << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("control byte") << QByteArray("Bo\x07"
                                                "bby")
                                  << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("restricted word in any case")
        << QByteArray("MrVEXman") << std::optional(NicknameProblem::RestrictedWord);
}

void NameRulesTest::nicknames() {
    QFETCH(QByteArray, nickname);
    QFETCH(std::optional<NicknameProblem>, problem);
    QCOMPARE(nicknameProblem(nickname.toStdString()), problem);
}

void NameRulesTest::roomNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("plain") << QByteArray("Games") << true;
    QTest::newRow("blanks and digits") << QByteArray("Room 12") << true;
    QTest::newRow("single slash") << QByteArray("a/b") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("double slash") << QByteArray("a//b") << false;
    for (const char* bad : {"a<b", "a>b", "a:b", "a;b", "a=b", "a\tb"}) {
        QTest::newRow(bad) << QByteArray(bad) << false;
    }
    QTest::newRow("255 bytes") << QByteArray(255, 'r') << true;
    QTest::newRow("256 bytes") << QByteArray(256, 'r') << false;
}

void NameRulesTest::roomNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedRoomName(name.toStdString()), allowed);
}

QTEST_APPLESS_MAIN(NameRulesTest)
#include "tst_name_rules.moc"
