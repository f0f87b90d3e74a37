/*
 * Checks the byte-level matching helpers TextCompareNoCase, TextContains, FindStartMark,
 * FindEndMark and TextStartsWithNoCase. Positions are returned 1-based, with 0 meaning not found.
 * Only ASCII letters fold, and bytes compare as signed chars. FindStartMark and FindEndMark return
 * the same position as TextContains and also store the 0-based index in SearchMarks, so a caller
 * can cut out the field between the two marks. A zero byte ends either text, as in a C string,
 * even when the string_view is longer.
 */
#include "protocol/text_match.h"

#include <QTest>

using namespace tessel::protocol;

class TextMatchTest : public QObject {
    Q_OBJECT

private slots:
    void compareNoCase_data();
    void compareNoCase();
    void contains_data();
    void contains();
    void marksCutAField();
    void startMarkResetsOnFailureEndMarkKeeps();
    void aZeroByteEndsEveryText_data();
    void aZeroByteEndsEveryText();
};

void TextMatchTest::compareNoCase_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("letters fold") << QByteArray("The LOBBY") << QByteArray("the lobby") << 0;
    // Folding is to lower case: B becomes 98, so the result is 97 - 98.
    QTest::newRow("a before B") << QByteArray("a") << QByteArray("B") << 97 - 98;
    // An empty text compares as its ending zero against 'a', giving 0 - 97.
    QTest::newRow("empty against a") << QByteArray("") << QByteArray("a") << -97;
    // Past the shared "a", the ending zero of the shorter text is compared with 'b', giving 98 -
    // 0.
    QTest::newRow("longer after shorter") << QByteArray("ab") << QByteArray("a") << 98;
    // '[' and '{' are 32 apart, like a case pair, but are not letters, so they are compared
    // unchanged.
    QTest::newRow("brackets are not letters") << QByteArray("[") << QByteArray("{") << 91 - 123;
    // Bytes above 127 count as negative values and are never folded.
    QTest::newRow("A and a with diaeresis differ")
        << QByteArray("\xC4") << QByteArray("\xE4") << -60 - -28;
    QTest::newRow("high byte below ASCII") << QByteArray("\xE9") << QByteArray("e") << -23 - 101;
}

void TextMatchTest::compareNoCase() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    QCOMPARE(TextCompareNoCase(a.toStdString(), b.toStdString()), expected);
}

void TextMatchTest::contains_data() {
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("expected");
    QTest::newRow("room name") << QByteArray("The Lobby") << QByteArray("lobby") << 5;
    QTest::newRow("tag at start") << QByteArray("<LOGIN> Bob(3 )") << QByteArray("<login>") << 1;
    QTest::newRow("needle longer than haystack") << QByteArray("abc") << QByteArray("abcd") << 0;
    QTest::newRow("needle at the very end") << QByteArray("abcd") << QByteArray("CD") << 3;
    QTest::newRow("leftmost wins") << QByteArray("abab") << QByteArray("b") << 2;
    // An empty needle matches at the first position of a non-empty text, but gives 0 in an empty
    // text.
    QTest::newRow("empty needle") << QByteArray("x") << QByteArray("") << 1;
    QTest::newRow("empty haystack, empty needle") << QByteArray("") << QByteArray("") << 0;
    QTest::newRow("empty haystack") << QByteArray("") << QByteArray("a") << 0;
    QTest::newRow("no folding of Latin-1") << QByteArray("Caf\xC9") << QByteArray("\xE9") << 0;
    QTest::newRow("missing") << QByteArray("<CURROOM:Games>") << QByteArray("<END>") << 0;
}

void TextMatchTest::contains() {
    QFETCH(QByteArray, haystack);
    QFETCH(QByteArray, needle);
    QFETCH(int, expected);
    const std::string h = haystack.toStdString();
    const std::string n = needle.toStdString();
    QCOMPARE(TextContains(h, n), expected);
    // The marks start at 7 so that a stale value cannot pass for a real one; either way the return
    // must match TextContains.
    SearchMarks marks{7, 7};
    QCOMPARE(FindStartMark(h, n, marks), expected);
    QCOMPARE(FindEndMark(h, n, marks), expected);
}

void TextMatchTest::marksCutAField() {
    const std::string request = "<NEWROOM:Games>Bob(3 )";
    SearchMarks marks;
    // ':' is the ninth byte, returned as 9; the mark holds its 0-based index, 8.
    QCOMPARE(FindStartMark(request, ":", marks), 9);
    QCOMPARE(marks.start, 8);
    QCOMPARE(FindEndMark(request, ">", marks), 15);
    QCOMPARE(marks.end, 14);
    // The field lies strictly between the marks: it starts at 9 and runs 14 - 8 - 1 = 5 bytes,
    // which gives Games.
    const auto field = request.substr(marks.start + 1, marks.end - marks.start - 1);
    QCOMPARE(QByteArray::fromStdString(field), QByteArray("Games"));
}

void TextMatchTest::startMarkResetsOnFailureEndMarkKeeps() {
    SearchMarks marks{5, 6};
    // A failed start search resets start to 0, while a failed end search leaves end as it was.
    QCOMPARE(FindStartMark("abc", "z", marks), 0);
    QCOMPARE(marks.start, 0);
    QCOMPARE(FindEndMark("abc", "z", marks), 0);
    QCOMPARE(marks.end, 6);

    // An empty text gives no trial at all, so the start mark stays as it was.
    marks.start = 4;
    QCOMPARE(FindStartMark("", "z", marks), 0);
    QCOMPARE(marks.start, 4);
}

void TextMatchTest::aZeroByteEndsEveryText_data() {
    QTest::addColumn<QByteArray>("haystack");
    QTest::addColumn<QByteArray>("needle");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("startsWith");
    QTest::newRow("needle of a zero byte")
        << QByteArray("<CURROOM:") << QByteArray(1, '\0') << 1 << true;
    QTest::newRow("needle longer than the text after its zero")
        << QByteArray("ab") << QByteArray("ab\0cdefghij", 11) << 1 << true;
    QTest::newRow("haystack cut by a zero byte")
        << QByteArray("ab\0<END>", 8) << QByteArray("<END>") << 0 << false;
    QTest::newRow("both empty after their zero")
        << QByteArray("\0x", 2) << QByteArray("\0y", 2) << 0 << true;
}

void TextMatchTest::aZeroByteEndsEveryText() {
    QFETCH(QByteArray, haystack);
    QFETCH(QByteArray, needle);
    QFETCH(int, found);
    QFETCH(bool, startsWith);
    const std::string_view h(haystack.constData(), static_cast<std::size_t>(haystack.size()));
    const std::string_view n(needle.constData(), static_cast<std::size_t>(needle.size()));
    QCOMPARE(TextContains(h, n), found);
    SearchMarks marks{7, 7};
    QCOMPARE(FindStartMark(h, n, marks), found);
    QCOMPARE(FindEndMark(h, n, marks), found);
    QCOMPARE(TextStartsWithNoCase(h, n), startsWith);
}

QTEST_APPLESS_MAIN(TextMatchTest)
#include "tst_text_match.moc"
