/*
 * Checks isPlayableWaveFile against a temporary folder of files made once in initTestCase. A name
 * passes only if it is a regular file ending in .wav in any letter case and no larger than
 * kMaxWaveFileBytes. A symbolic link is judged by what it points to, so a link to a wave file
 * plays and a link to a device does not. Folders, pipes and missing files are refused.
 */
#include "client/session/wave_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tessel::client;

class WaveFileTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onlyRegularSmallWaveFilesPlay_data();
    void onlyRegularSmallWaveFilesPlay();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }
    void makeFile(const QString& name, qint64 size) {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Resizing an empty file fills it with zero bytes, which gives exact sizes: one at the
        // limit and one a byte past it.
        QVERIFY(file.resize(size));
    }

    QTemporaryDir dir_;
};

void WaveFileTest::initTestCase() {
    QVERIFY(dir_.isValid());
    makeFile("tada.wav", 44);
    makeFile("LOUD.WAV", 44);
    makeFile("limit.wav", kMaxWaveFileBytes);
    makeFile("huge.wav", kMaxWaveFileBytes + 1);
    makeFile("notes.txt", 44);
    QVERIFY(QDir(dir_.path()).mkdir("folder.wav"));
    // /dev/zero is a device that never ends, so the size check alone could not judge it. The link
    // is refused for pointing at something that is not a regular file.
    QVERIFY(QFile::link("/dev/zero", path("zero.wav")));
    QVERIFY(QFile::link(path("tada.wav"), path("link.wav")));
    // The named pipe is made with the mkfifo program, so setup fails on a machine without it.
    QCOMPARE(QProcess::execute("mkfifo", {path("pipe.wav")}), 0);
}

void WaveFileTest::onlyRegularSmallWaveFilesPlay_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plays");
    QTest::newRow("wave file") << "tada.wav" << true;
    QTest::newRow("ending in any case") << "LOUD.WAV" << true;
    QTest::newRow("10 MB") << "limit.wav" << true;
    QTest::newRow("link to a wave file") << "link.wav" << true;
    QTest::newRow("over 10 MB") << "huge.wav" << false;
    QTest::newRow("not a wave file") << "notes.txt" << false;
    QTest::newRow("folder") << "folder.wav" << false;
    QTest::newRow("device behind a link") << "zero.wav" << false;
    QTest::newRow("pipe") << "pipe.wav" << false;
    QTest::newRow("missing") << "missing.wav" << false;
}

void WaveFileTest::onlyRegularSmallWaveFilesPlay() {
    QFETCH(QString, name);
    QFETCH(bool, plays);
    QCOMPARE(isPlayableWaveFile(path(name)), plays);
}

// Only files are checked, so no application object is needed.
QTEST_APPLESS_MAIN(WaveFileTest)
#include "tst_wave_file.moc"
