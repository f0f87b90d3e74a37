// Loads every resource built into one program and checks its size and format.
// Built twice: with TESSEL_CLIENT for tesselchat's resources, without for tesselserver's.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>
#include <QtEndian>

namespace {

// Holds the fields read from a 44-byte WAV header. All stay zero when readWave rejects the bytes,
// so every later comparison against an expected value fails.
struct WaveHeader {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    double seconds = 0;
};

// Reads fixed offsets, assuming the fmt chunk directly follows the WAVE tag and the data chunk
// size sits at byte 40. It needs at least 44 bytes and both signatures, and otherwise returns the
// zeroed header.
WaveHeader readWave(const QByteArray& bytes) {
    WaveHeader header;
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt ") {
        return header;
    }
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    header.format = qFromLittleEndian<quint16>(data + 20);
    header.channels = qFromLittleEndian<quint16>(data + 22);
    header.sampleRate = static_cast<int>(qFromLittleEndian<quint32>(data + 24));
    header.bitsPerSample = qFromLittleEndian<quint16>(data + 34);
    // Example: an 8-bit, 8000 Hz sound with 16000 data bytes gives 16000 / 8000 / 1 = 2.0 seconds.
    // The formula leaves out the channel count, which sounds() requires to be 1.
    const auto dataSize = qFromLittleEndian<quint32>(data + 40);
    if (header.sampleRate > 0 && header.bitsPerSample > 0) {
        header.seconds =
            static_cast<double>(dataSize) / header.sampleRate / (header.bitsPerSample / 8);
    }
    return header;
}

// Bits per pixel stored in a BMP file's header.
int bmpBitDepth(const QByteArray& bytes) {
    // At least 30 bytes are needed so the two-byte field at offset 28 lies inside the data. Short
    // or unsigned data gives 0, which never equals an expected depth.
    if (bytes.size() < 30 || !bytes.startsWith("BM")) {
        return 0;
    }
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + 28);
}

// A resource that cannot be opened gives an empty array, so the later header checks fail instead
// of reading garbage.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ResourcesTest : public QObject {
    Q_OBJECT

private slots:
    void pictures_data();
    void pictures();
    void sounds_data();
    void sounds();
#ifdef TESSEL_CLIENT
    void charactersAreDistinct();
    void themesNameTheirBitmaps();
    void helpPageCoversTheFeatures();
#endif
};

void ResourcesTest::pictures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("bmpBits"); // 0 for a picture with transparency
    QTest::newRow("icon 100") << ":/icons/100.png" << QSize(32, 32) << 0;
#ifdef TESSEL_CLIENT
    // Ids 1000 to 1019 give twenty rows, each a 32x32 picture with transparency.
    for (int id = 1000; id <= 1019; ++id) {
        QTest::addRow("character %d", id)
            << QString(":/characters/%1.png").arg(id) << QSize(32, 32) << 0;
    }
    QTest::newRow("unknown character") << ":/characters/unknown.png" << QSize(32, 32) << 0;
    QTest::newRow("banner 107") << ":/bitmaps/107.bmp" << QSize(300, 100) << 24;
    QTest::newRow("plain background 108") << ":/bitmaps/108.bmp" << QSize(527, 290) << 24;
    QTest::newRow("button up 109") << ":/bitmaps/109.bmp" << QSize(16, 15) << 24;
    QTest::newRow("button down 110") << ":/bitmaps/110.bmp" << QSize(16, 15) << 24;
    QTest::newRow("cursor VEX") << ":/cursors/VEX.png" << QSize(32, 32) << 0;
    QTest::newRow("cursor MOVE") << ":/cursors/MOVE.png" << QSize(32, 32) << 0;
    for (const char* theme : {"midnight", "meadow", "ember"}) {
        QTest::addRow("%s background", theme)
            << QString(":/themes/%1_bg.bmp").arg(theme) << QSize(670, 344) << 24;
        QTest::addRow("%s button up", theme)
            << QString(":/themes/%1_up.bmp").arg(theme) << QSize(22, 21) << 24;
        QTest::addRow("%s button down", theme)
            << QString(":/themes/%1_down.bmp").arg(theme) << QSize(22, 21) << 24;
    }
#endif
}

void ResourcesTest::pictures() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(int, bmpBits);
    // BMP rows have their depth checked in the header stored in the file, not on the loaded
    // QImage. Pictures with transparency must have an alpha channel and a fully clear bottom-left
    // corner.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    if (bmpBits > 0) {
        QCOMPARE(bmpBitDepth(contents(path)), bmpBits);
    } else {
        QVERIFY(image.hasAlphaChannel());
        // The corners are see-through, so the picture sits on any background.
        QCOMPARE(qAlpha(image.pixel(0, size.height() - 1)), 0);
    }
}

void ResourcesTest::sounds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("seconds");
#ifdef TESSEL_CLIENT
    // Client and server builds ship different recordings under the same names. The lengths are
    // matched within 0.05 seconds.
    QTest::newRow("BEEP") << "BEEP" << 22050 << 16 << 0.2;
    QTest::newRow("CONNECT") << "CONNECT" << 8000 << 8 << 2.0;
    QTest::newRow("LOL") << "LOL" << 16000 << 16 << 2.5;
    QTest::newRow("PSST") << "PSST" << 11025 << 8 << 0.7;
    QTest::newRow("DISCONNECT") << "DISCONNECT" << 11025 << 8 << 0.9;
#else
    QTest::newRow("CONNECT") << "CONNECT" << 22050 << 8 << 0.9;
    QTest::newRow("DISCONNECT") << "DISCONNECT" << 22050 << 8 << 0.4;
#endif
}

void ResourcesTest::sounds() {
    QFETCH(QString, name);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(double, seconds);
    const QByteArray bytes = contents(":/sounds/" + name + ".wav");
    const WaveHeader header = readWave(bytes);
    QCOMPARE(header.format, 1);
    QCOMPARE(header.channels, 1);
    QCOMPARE(header.sampleRate, rate);
    QCOMPARE(header.bitsPerSample, bits);
    QVERIFY2(qAbs(header.seconds - seconds) < 0.05, qPrintable(QString::number(header.seconds)));
    // Not silence: the samples swing well away from the middle.
    const QByteArray samples = bytes.mid(44);
    int loudest = 0;
    // The step is bytes per sample, and i + 1 < size keeps a whole 16-bit sample in range. 8-bit
    // samples are unsigned around 128, so they are centred and scaled by 256: a sample of 200
    // gives (200 - 128) * 256 = 18432. The threshold 8000 is therefore about a quarter of full
    // scale for both depths.
    for (qsizetype i = 0; i + 1 < samples.size(); i += bits / 8) {
        const int value = bits == 8 ? qAbs(static_cast<uchar>(samples[i]) - 128) * 256
                                    : qAbs(qFromLittleEndian<qint16>(samples.constData() + i));
        loudest = std::max(loudest, value);
    }
    QVERIFY(loudest > 8000);
}

#ifdef TESSEL_CLIENT
void ResourcesTest::charactersAreDistinct() {
    // QImage equality compares pixel contents, so two ids with identical pictures fail, naming the
    // later id.
    QList<QImage> seen;
    for (int id = 1000; id <= 1019; ++id) {
        const QImage image(QString(":/characters/%1.png").arg(id));
        QVERIFY2(!seen.contains(image), qPrintable(QString::number(id)));
        seen << image;
    }
}

void ResourcesTest::themesNameTheirBitmaps() {
    for (const char* theme : {"midnight", "meadow", "ember"}) {
        // Each theme file must begin with the section header and name its own three bitmaps, the
        // same files that pictures() checks for size and depth.
        const QString text = QString::fromUtf8(contents(QString(":/themes/%1.thm").arg(theme)));
        QVERIFY(text.startsWith("[Tessel Chat 6.5 Theme]"));
        for (const QString& key :
             {QString("Theme Name="), QString("Background=%1_bg.bmp").arg(theme),
              QString("Button-Up=%1_up.bmp").arg(theme),
              QString("Button-Down=%1_down.bmp").arg(theme)}) {
            QVERIFY2(text.contains(key), qPrintable(key));
        }
    }
}

void ResourcesTest::helpPageCoversTheFeatures() {
    // A plain substring search, so each topic may appear anywhere, including inside markup such as
    // the kbd element or a mailto link.
    const QString help = QString::fromUtf8(contents(":/help/help.html"));
    for (const char* topic : {"Signing on",    "Nickname rules", "Rooms",
                              "/me",           "/slap",          "/yell",
                              "/roll",         "/wav",           "Private messages",
                              "Away robot",    "Online checker", "Themes and transparency",
                              "chat.log",      "Shift+F10",      "Keep Chat History",
                              "Show Times",    "Ctrl+F",         "new lines below",
                              "<kbd>Up</kbd>", "mailto:"}) {
        QVERIFY2(help.contains(topic), topic);
    }
}
#endif

// QTEST_GUILESS_MAIN creates a QCoreApplication rather than a GUI application.
QTEST_GUILESS_MAIN(ResourcesTest)
#include "tst_resources.moc"
