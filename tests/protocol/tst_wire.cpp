/*
 * Tests the wire encoding of chat text, sending with a size limit, and the text conversions used
 * for display. Table rows pair plain text with its expected wire form for encodeWire and
 * decodeWire. A round trip covers every byte value that can be sent. A RecordingSink captures what
 * sendMessage writes. displayTextFromWire and cutUtf8 are checked on UTF-8, single-byte and broken
 * input.
 */
#include "protocol/limits.h"
#include "protocol/text_encoding.h"
#include "protocol/wire.h"

#include <QTest>
#include <vector>

using namespace tessel::protocol;

namespace {

// Keeps each writeBytes call as a separate string, so a test can count the writes as well as
// compare their bytes.
class RecordingSink : public ByteSink {
public:
    void writeBytes(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

// Converts the result to QByteArray so QCOMPARE compares and prints it the same way as the
// expected column, embedded zeros included.
QByteArray bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

} // namespace

class WireTest : public QObject {
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void everyByteSurvivesARoundTrip();
    void sendWritesOnceAndRefusesOverLimit_data();
    void sendWritesOnceAndRefusesOverLimit();
    void displayText_data();
    void displayText();
    void cutKeepsUtf8Whole();
};

void WireTest::encode_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");
    // The rows expect each byte to move down by four, wrapping around. For example 'A' (0x41)
    // becomes '=' (0x3D) and 0x01 becomes 0xFD. Byte 4, which would become zero, is left out.
    QTest::newRow("capital A") << QByteArray("A") << QByteArray("=");
    QTest::newRow("low bytes wrap") << QByteArray("\x01\x02\x03") << QByteArray("\xFD\xFE\xFF");
    QTest::newRow("byte 4 is dropped") << QByteArray("a\x04z") << QByteArray("]v");
    QTest::newRow("high bytes") << QByteArray("\x80\xFF") << QByteArray("\x7C\xFB");
    // The explicit length 3 keeps the embedded zero, and the expected output shows the text stops
    // there.
    QTest::newRow("text ends at zero") << QByteArray("A\0A", 3) << QByteArray("=");
    QTest::newRow("login") << QByteArray("<LOGIN> Bob(3 )") << QByteArray("8HKCEJ:\x1C>k^$/\x1C%");
}

void WireTest::encode() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);
    QCOMPARE(bytes(encodeWire(text.toStdString())), wire);
}

void WireTest::decode_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("equals sign") << QByteArray("=") << QByteArray("A");
    // Decoding mirrors encoding: 0xFC would decode to byte 4, so it is skipped, and a zero byte
    // ends the text.
    QTest::newRow("byte 252 is dropped") << QByteArray("=\xFC=") << QByteArray("AA");
    QTest::newRow("zero ends the text") << QByteArray("=\0=", 3) << QByteArray("A");
    QTest::newRow("wraps to low bytes") << QByteArray("\xFD\xFE\xFF") << QByteArray("\x01\x02\x03");
    QTest::newRow("into high bytes") << QByteArray("\x7C\x7F") << QByteArray("\x80\x83");
}

void WireTest::decode() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, text);
    QCOMPARE(bytes(decodeWire(wire.toStdString())), text);
}

void WireTest::everyByteSurvivesARoundTrip() {
    std::string all;
    // Byte 0 ends text and byte 4 is dropped, so these 254 values are the ones that must survive.
    // The checks below also prove that encoding keeps the length and never emits a zero.
    for (int b = 1; b < 256; ++b) {
        if (b != 4) {
            all.push_back(static_cast<char>(b));
        }
    }
    const std::string wire = encodeWire(all);
    QCOMPARE(wire.size(), all.size());
    QVERIFY(wire.find('\0') == std::string::npos);
    QCOMPARE(bytes(decodeWire(wire)), bytes(all));
}

void WireTest::sendWritesOnceAndRefusesOverLimit_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("sent");
    // The third row is limit + 1 raw bytes yet is expected to be sent. This shows the limit is
    // applied after byte 4 is removed.
    constexpr auto limit = static_cast<qsizetype>(kMaxJoinedMessage);
    QTest::newRow("a joinable message passes") << QByteArray(limit, 'x') << true;
    QTest::newRow("one byte more is refused") << QByteArray(limit + 1, 'x') << false;
    QTest::newRow("dropped 4 brings it within")
        << (QByteArray(limit, 'x') + QByteArray(1, '\x04')) << true;
}

void WireTest::sendWritesOnceAndRefusesOverLimit() {
    QFETCH(QByteArray, text);
    QFETCH(bool, sent);
    RecordingSink sink;
    // On success exactly one write, holding the whole encoded message, is expected. On refusal
    // nothing is written at all, not even part of the message.
    QCOMPARE(sendMessage(sink, text.toStdString()), sent);
    if (sent) {
        QCOMPARE(sink.writes.size(), std::size_t{1});
        QCOMPARE(bytes(sink.writes.front()), bytes(encodeWire(text.toStdString())));
    } else {
        QVERIFY(sink.writes.empty());
    }
}

void WireTest::displayText_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ascii") << QByteArray("<Bob> hi") << QStringLiteral("<Bob> hi");
    // Valid UTF-8 is passed through unchanged. The other rows show that bytes which are not valid
    // UTF-8, overlong and truncated sequences included, are read as single-byte Windows-1252 text.
    QTest::newRow("utf-8 kept") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00E9");
    QTest::newRow("latin letter from an old peer")
        << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
    QTest::newRow("windows-1252 euro and quotes")
        << QByteArray("\x80 \x93hi\x94") << QStringLiteral("\u20AC \u201Chi\u201D");
    QTest::newRow("overlong utf-8 is not utf-8")
        << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF");
    QTest::newRow("truncated sequence")
        << QByteArray("a\xE2\x82") << QStringLiteral("a\u00E2\u201A");
}

void WireTest::displayText() {
    QFETCH(QByteArray, received);
    QFETCH(QString, shown);
    QCOMPARE(QString::fromUtf8(bytes(displayTextFromWire(received.toStdString()))), shown);
}

void WireTest::cutKeepsUtf8Whole() {
    // The limit counts bytes. Five bytes hold one whole euro sign, and the two bytes of the next
    // are dropped rather than split. Two bytes hold none, and plain ASCII is cut at exactly the
    // limit.
    const std::string euros = "\xE2\x82\xAC\xE2\x82\xAC"; // two euro signs, three bytes each
    QCOMPARE(bytes(std::string(cutUtf8(euros, 5))), QByteArray("\xE2\x82\xAC"));
    QCOMPARE(bytes(std::string(cutUtf8(euros, 6))), bytes(euros));
    QCOMPARE(bytes(std::string(cutUtf8(euros, 2))), QByteArray());
    QCOMPARE(bytes(std::string(cutUtf8("abc", 2))), QByteArray("ab"));
}

// QTEST_APPLESS_MAIN creates no application object; only byte strings and QString are used here.
QTEST_APPLESS_MAIN(WireTest)
#include "tst_wire.moc"
