/*
 * Tests the name rules. nicknameProblem says why a nickname is refused or returns nothing for a
 * fine one, and isAllowedRoomName accepts or refuses a room name. looksAlike tells whether two
 * names would be taken for one. Nicknames arrive as raw bytes that may be UTF-8 or a Windows code
 * page, so length is counted in characters with a separate bound on bytes. The look-alike check
 * folds case, blanks, confusable letters and code-page bytes.
 */
#include "protocol/name_key.h"
#include "protocol/name_rules.h"

#include <QTest>

using namespace tessel::protocol;

// Registered so that the optional problem can be a table column; an empty optional means the
// nickname is fine.
Q_DECLARE_METATYPE(std::optional<NicknameProblem>)

class NameRulesTest : public QObject {
    Q_OBJECT

private slots:
    void nicknames_data();
    void nicknames();
    void roomNames_data();
    void roomNames();
    void namesThatLookAlikeAreOneName_data();
    void namesThatLookAlikeAreOneName();
};

void NameRulesTest::nicknames_data() {
    QTest::addColumn<QByteArray>("nickname");
    QTest::addColumn<std::optional<NicknameProblem>>("problem");
    // fine is an empty optional, which is what nicknameProblem returns for an accepted name.
    const std::optional<NicknameProblem> fine;
    QTest::newRow("four") << QByteArray("Anne") << fine;
    // Four to ten characters are accepted: three is TooShort and eleven is TooLong.
    QTest::newRow("ten") << QByteArray("Maximilian") << fine;
    // Length counts characters, not bytes: one two-byte sequence among nine single bytes gives ten
    // characters in eleven bytes, and the name passes.
    QTest::newRow("ten characters in more bytes") << QByteArray("J\xc3\xbcrgenkind") << fine;
    QTest::newRow("three") << QByteArray("Bob") << std::optional(NicknameProblem::TooShort);
    QTest::newRow("eleven") << QByteArray("Maximiliana") << std::optional(NicknameProblem::TooLong);
    // A blank is its own problem, separate from other refused characters.
    QTest::newRow("blank") << QByteArray("Bob Smith") << std::optional(NicknameProblem::HoldsBlank);
    QTest::newRow("brackets") << QByteArray("Par(en)x")
                              << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("equals") << QByteArray("a=b;U1")
                            << std::optional(NicknameProblem::HoldsRefusedCharacter);
    // The literal is split in two so that the escape ends after 07 and the following letter b is
    // not read as another hex digit.
    QTest::newRow("control byte") << QByteArray("Bo\x07"
                                                "bby")
                                  << std::optional(NicknameProblem::HoldsRefusedCharacter);
    // Eight four-byte sequences make 32 bytes, which is too long even though eight characters
    // would pass.
    QTest::newRow("eight characters in more than thirty bytes")
        << QByteArray("\xf0\x9d\x90\x80").repeated(8) << std::optional(NicknameProblem::TooLong);
    // 456 extra bytes make the name too long, whatever those bytes are read as.
    QTest::newRow("four characters in many bytes")
        << QByteArray("Evil") + QByteArray(456, '\xad') << std::optional(NicknameProblem::TooLong);
    QTest::newRow("zero-width space")
        << QByteArray("Alice\xe2\x80\x8b") << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("soft hyphen") << QByteArray("Alice\xc2\xad")
                                 << std::optional(NicknameProblem::HoldsRefusedCharacter);
    QTest::newRow("soft hyphen in Windows-1252")
        << QByteArray("Alice\xad") << std::optional(NicknameProblem::HoldsRefusedCharacter);
    // The literal is split so that the letters after the escape are not taken as more hex digits.
    QTest::newRow("right-to-left override")
        << QByteArray("Ali\xe2\x80\xae"
                      "ce")
        << std::optional(NicknameProblem::HoldsRefusedCharacter);
    // As in the code-page row below, a no-break space counts as a blank rather than as a refused
    // character.
    QTest::newRow("no-break space") << QByteArray("Ali\xc2\xa0"
                                                  "ce")
                                    << std::optional(NicknameProblem::HoldsBlank);
    QTest::newRow("Cyrillic letters") << QByteArray("\xd0\x90\xd0\xbd\xd1\x8f\xd1\x8f") << fine;
    QTest::newRow("Windows-1252 letters") << QByteArray("J\xfcrgen") << fine;
    // "Ťažký" and "Štěpán" in code page 1250, with its bytes from 0x80 to 0x9F.
    QTest::newRow("Czech in 1250") << QByteArray("\x8d"
                                                 "a\x9e"
                                                 "k\xfd")
                                   << fine;
    QTest::newRow("Czech in 1250, two") << QByteArray("\x8at\xec"
                                                      "p\xe1n")
                                        << fine;
    // "Ђорђе" and "Џеки" in code page 1251.
    QTest::newRow("Serbian in 1251") << QByteArray("\x80\xee\xf0\x90\xe5") << fine;
    QTest::newRow("Macedonian in 1251") << QByteArray("\x8f\xe5\xea\xe8") << fine;
    QTest::newRow("padded with a no-break space in a code page")
        << QByteArray("Alice\xa0") << std::optional(NicknameProblem::HoldsBlank);
    // A restricted word is caught in the middle of the name and in capitals.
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
    // A single slash is allowed; only a doubled one is refused.
    QTest::newRow("single slash") << QByteArray("a/b") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("double slash") << QByteArray("a//b") << false;
    // Each of these characters is refused; the row is named by the test string itself.
    for (const char* bad : {"a<b", "a>b", "a:b", "a;b", "a=b", "a\tb"}) {
        QTest::newRow(bad) << QByteArray(bad) << false;
    }
    // 40 bytes is the longest room name allowed.
    QTest::newRow("40 bytes") << QByteArray(40, 'r') << true;
    QTest::newRow("41 bytes") << QByteArray(41, 'r') << false;
    QTest::newRow("250 bytes") << QByteArray(250, 'r') << false;
    // Blanks at either end are refused, including a leading no-break space and a name of one
    // blank, while a no-break space inside the name is accepted.
    QTest::newRow("trailing blank") << QByteArray("The Lobby ") << false;
    QTest::newRow("leading no-break space") << QByteArray("\xc2\xa0Games") << false;
    QTest::newRow("only a blank") << QByteArray(" ") << false;
    QTest::newRow("zero-width space") << QByteArray("Ga\xe2\x80\x8bmes") << false;
    QTest::newRow("no-break space inside") << QByteArray("The\xc2\xa0Lobby") << true;
}

void NameRulesTest::roomNames() {
    QFETCH(QByteArray, name);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedRoomName(name.toStdString()), allowed);
}

void NameRulesTest::namesThatLookAlikeAreOneName_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("alike");
    QTest::newRow("letter case") << QByteArray("ALICE") << QByteArray("alice") << true;
    // Letters from other scripts that look alike and digit-for-letter swaps fold to one form, so
    // each of these pairs is one name.
    QTest::newRow("a Cyrillic A") << QByteArray("\xd0\x90lice") << QByteArray("Alice") << true;
    QTest::newRow("a capital I for a small l")
        << QByteArray("AIice") << QByteArray("Alice") << true;
    QTest::newRow("a zero for an O") << QByteArray("B0B0") << QByteArray("BOBO") << true;
    // Runs of blanks and other space-like characters fold together, as does letter case.
    QTest::newRow("blanks folded")
        << QByteArray("The  Lobby") << QByteArray("the\xc2\xa0lobby") << true;
    // The same name written in a code page and in UTF-8 counts as one name.
    QTest::newRow("Windows-1252 and UTF-8")
        << QByteArray("J\xfcrgen") << QByteArray("J\xc3\xbcrgen") << true;
    // As code page 1251 "\xc0\xed\xff" is "Аня", which looks like Cyrillic "Аня" in UTF-8.
    QTest::newRow("Windows-1251 and UTF-8")
        << QByteArray("\xc0\xed\xff\xff") << QByteArray("\xd0\x90\xd0\xbd\xd1\x8f\xd1\x8f") << true;
    // As code page 1250 "\x8a" is "Š"; in 1252 too, so both readings agree.
    QTest::newRow("Windows-1250 and UTF-8")
        << QByteArray("\x8atefan") << QByteArray("\xc5\xa0tefan") << true;
    QTest::newRow("different names") << QByteArray("Alice") << QByteArray("Alicia") << false;
    // Alike means the whole names match after folding; a name that is only a prefix of another is
    // a different name.
    QTest::newRow("a name within another") << QByteArray("Al") << QByteArray("Alan") << false;
}

void NameRulesTest::namesThatLookAlikeAreOneName() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, alike);
    QCOMPARE(looksAlike(first.toStdString(), second.toStdString()), alike);
}

QTEST_APPLESS_MAIN(NameRulesTest)
#include "tst_name_rules.moc"
