/*
 * Tests reading and writing keys in sectioned profile files through readProfileString and
 * writeProfileString. Each case writes its starting bytes, if any, into a fresh file in a
 * temporary folder, calls the function and compares the result, or the file's bytes, with the
 * expected ones. Section and key names match whatever their letter case, while a write keeps the
 * file's own spelling, its other lines and each line's ending. Missing files, sections and keys
 * read back as an empty string.
 */
#include "platform/profile_file.h"
#include "tests/support/files.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tessel::platform;

class ProfileFileTest : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void writesTouchOnlyTheirKey_data();
    void writesTouchOnlyTheirKey();
    void aValueCannotAddLines();
    void longValuesAreCutWhenRead();

private:
    // Each row names its file after its data tag, so no row sees another row's file.
    QTemporaryDir dir_;
};

void ProfileFileTest::reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Uses CRLF endings, a comment line and Character in two sections, and has spaces around "= 7
    // " that reading trims away.
    const QByteArray settings = "; my notes\r\n[Other]\r\nCharacter=99\r\n[Tessel Chat 6.5]\r\n"
                                "RanOnce=TRUE\r\nCharacter = 7 \r\n";
    QTest::newRow("plain") << settings << "Tessel Chat 6.5"
                           << "RanOnce"
                           << "TRUE";
    QTest::newRow("other letter case") << settings << "tessel chat 6.5"
                                       << "CHARACTER"
                                       << "7";
    QTest::newRow("same key in another section") << settings << "Other"
                                                 << "Character"
                                                 << "99";
    QTest::newRow("missing key") << settings << "Tessel Chat 6.5"
                                 << "Theme Bitmap Background"
                                 << "";
    QTest::newRow("missing section") << settings << "Nowhere"
                                     << "RanOnce"
                                     << "";
    // A null QByteArray means no file is written at all.
    QTest::newRow("missing file") << QByteArray() << "Tessel Chat 6.5"
                                  << "RanOnce"
                                  << "";
    // ";Key=1" is a comment, so the Key=2 on the line after it is the one found.
    QTest::newRow("comment is not a key") << QByteArray("[S]\n;Key=1\nKey=2\n") << "S"
                                          << "Key"
                                          << "2";
    QTest::newRow("spaces in names")
        << QByteArray("[Tessel Chat 6.5 Theme]\nTheme Name=Ember\n") << "Tessel Chat 6.5 Theme"
        << "Theme Name"
        << "Ember";
}

void ProfileFileTest::reads() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString path = dir_.filePath(QString("read-%1.dat").arg(QTest::currentDataTag()));
    // Only the null row skips the write, so a missing file is tested apart from one that exists.
    if (!file.isNull()) {
        writeFile(path, file);
    }
    QCOMPARE(readProfileString(path, section, key), value);
}

void ProfileFileTest::writesTouchOnlyTheirKey_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("new file") << QByteArray() << "RanOnce"
                              << "TRUE" << QByteArray("[Tessel Chat 6.5]\r\nRanOnce=TRUE\r\n");
    // The match ignores case, so only the value changes, and "TESSEL CHAT 6.5", "character" and
    // the comment stay as they were.
    QTest::newRow("replace keeps the file's spelling")
        << QByteArray("; keep me\r\n[TESSEL CHAT 6.5]\r\ncharacter=3\r\nRanOnce=TRUE\r\n")
        << "Character"
        << "12" << QByteArray("; keep me\r\n[TESSEL CHAT 6.5]\r\ncharacter=12\r\nRanOnce=TRUE\r\n");
    // The new key goes after the section's last key and before the blank line that leads to the
    // next section.
    QTest::newRow("new key joins its section")
        << QByteArray("[Tessel Chat 6.5]\nRanOnce=TRUE\n\n[Other]\nx=1\n") << "Character"
        << "5" << QByteArray("[Tessel Chat 6.5]\nRanOnce=TRUE\nCharacter=5\n\n[Other]\nx=1\n");
    // The file ends with no line break, so the writer adds "\n", the file's own ending, before the
    // new section.
    QTest::newRow("new section at the end")
        << QByteArray("[Other]\nx=1") << "Theme Bitmap Background"
        << "ember_bg.bmp"
        << QByteArray("[Other]\nx=1\n[Tessel Chat 6.5]\nTheme Bitmap Background=ember_bg.bmp\n");
    QTest::newRow("same key elsewhere untouched")
        << QByteArray("[Other]\r\nCharacter=1\r\n[Tessel Chat 6.5]\r\nCharacter=2\r\n")
        << "Character"
        << "20" << QByteArray("[Other]\r\nCharacter=1\r\n[Tessel Chat 6.5]\r\nCharacter=20\r\n");
    QTest::newRow("last line ends in a bare CR")
        << QByteArray("[Other]\r") << "Nick"
        << "Bob" << QByteArray("[Other]\r[Tessel Chat 6.5]\rNick=Bob\r");
    QTest::newRow("bare CR lines keep their endings")
        << QByteArray("[Tessel Chat 6.5]\rNick=Al\r[Other]\rx=1") << "Nick"
        << "Bob" << QByteArray("[Tessel Chat 6.5]\rNick=Bob\r[Other]\rx=1");
    // The "\n\n" is not read as a CR LF pair: the new line goes after Nick=Al's "\n", ends in
    // "\r\n" and leaves the blank line in place.
    QTest::newRow("a bare CR never swallows the empty line after it")
        << QByteArray("[Tessel Chat 6.5]\rNick=Al\n\n[Other]\n") << "Character"
        << "5" << QByteArray("[Tessel Chat 6.5]\rNick=Al\nCharacter=5\r\n\n[Other]\n");
    QTest::newRow("mixed endings each kept")
        << QByteArray("[Other]\r\nx=1\n[Tessel Chat 6.5]\rNick=Al") << "Nick"
        << "Bob" << QByteArray("[Other]\r\nx=1\n[Tessel Chat 6.5]\rNick=Bob");
}

void ProfileFileTest::writesTouchOnlyTheirKey() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString path = dir_.filePath(QString("write-%1.dat").arg(QTest::currentDataTag()));
    if (!before.isNull()) {
        writeFile(path, before);
    }
    QVERIFY(writeProfileString(path, "Tessel Chat 6.5", key, value));
    QCOMPARE(fileContents(path), after);
    // Reading back what was just written shows the read and write sides agree on the same file.
    QCOMPARE(readProfileString(path, "Tessel Chat 6.5", key), value);
}

void ProfileFileTest::aValueCannotAddLines() {
    const QString path = dir_.filePath("injected.dat");
    QVERIFY(writeProfileString(path, "Tessel Chat 6.5", "Nick", "Bob\r\n[Evil]\nRanOnce=TRUE"));
    // Each CR and each LF becomes a space, so "\r\n" gives two spaces, and "[Evil]" stays inside
    // Nick's value line.
    QCOMPARE(fileContents(path),
             QByteArray("[Tessel Chat 6.5]\r\nNick=Bob  [Evil] RanOnce=TRUE\r\n"));
    QCOMPARE(readProfileString(path, "Evil", "RanOnce"), QString());
}

void ProfileFileTest::longValuesAreCutWhenRead() {
    const QString path = dir_.filePath("long.dat");
    // All 300 characters are written, but a read returns only the first 255.
    QVERIFY(writeProfileString(path, "S", "Key", QString(300, 'v')));
    QCOMPARE(readProfileString(path, "S", "Key"), QString(255, 'v'));
}

QTEST_GUILESS_MAIN(ProfileFileTest)
#include "tst_profile_file.moc"
