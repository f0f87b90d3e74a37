/*
 * Checks that visibleText turns raw bytes into a single line that is safe to show. Control
 * characters become visible symbols. Invisible and direction-changing format characters become the
 * replacement character, while the joiner between emoji is kept. Bytes that are not valid UTF-8
 * are read as a single-byte code page, and a soft hyphen read that way is replaced too.
 */
#include "protocol/text_rules.h"

#include <QTest>

using namespace tessel::protocol;

class TextRulesTest : public QObject {
    Q_OBJECT

private slots:
    void whatIsShownIsOneHonestLine_data();
    void whatIsShownIsOneHonestLine();
};

void TextRulesTest::whatIsShownIsOneHonestLine_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QByteArray("<Bob> hi") << "<Bob> hi";
    // The line feed is shown as a symbol, so text after it cannot start a fresh line that looks
    // like another speaker.
    QTest::newRow("a line feed") << QByteArray("not me\n<Bobby> yes me")
                                 << "not me\u240a<Bobby> yes me";
    QTest::newRow("an escape") << QByteArray("\x1b[2J") << "\u241b[2J";
    // Text with a hidden character shows the replacement mark in its place, so it cannot pass for
    // the plain name.
    QTest::newRow("a zero-width space") << QByteArray("vex\xe2\x80\x8bhost") << "vex\ufffdhost";
    QTest::newRow("a right-to-left override") << QByteArray("a\xe2\x80\xae"
                                                            "b")
                                              << "a\ufffdb";
    QTest::newRow("emoji keep their joiners")
        << QByteArray("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9")
        << "\U0001F468\u200D\U0001F469";
    QTest::newRow("Windows-1252 read as such")
        << QByteArray("J\xfcrgen \x80") << "J\u00fcrgen \u20ac";
    QTest::newRow("a Windows-1252 soft hyphen") << QByteArray("ho\xad"
                                                              "st")
                                                << "ho\ufffdst";
}

void TextRulesTest::whatIsShownIsOneHonestLine() {
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromStdString(visibleText(text.toStdString())), shown);
}

QTEST_APPLESS_MAIN(TextRulesTest)
#include "tst_text_rules.moc"
