// The settings file reader and writer over any file: a value written reads back
// as written, and every other line of the file is kept, in order.

#include "fuzz/fuzz_input.h"
#include "platform/profile_file.h"

#include <QByteArrayList>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace tessel::platform;

namespace {

// The file's lines without their endings, split as the reader splits them.
QByteArrayList linesOf(const QByteArray& all) {
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r') {
            ++end;
        }
        lines << all.mid(start, end - start);
        if (end < all.size() && all[end] == '\r') {
            ++end;
        }
        if (end < all.size() && all[end] == '\n') {
            ++end;
        }
        start = end;
    }
    return lines;
}

// A section or key name the writer can be asked for: one line, no brackets or "=".
QString nameFrom(const std::string& bytes, const char* fallback) {
    QString name = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    name.remove(QRegularExpression(QStringLiteral("[\\[\\]=;\\r\\n\\x00-\\x1f]")));
    name = name.trimmed();
    return name.isEmpty() ? QString::fromLatin1(fallback) : name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    FuzzInput input(data, size);
    const QString section = nameFrom(input.text(20), "Tessel Chat 6.5");
    const QString key = nameFrom(input.text(20), "Nick");
    const std::string valueBytes = input.text(100);
    QString value = QString::fromUtf8(valueBytes.data(), static_cast<qsizetype>(valueBytes.size()));
    // A settings value is text; a zero character has no place in one.
    value.remove(QChar(0));
    const QByteArray before = QByteArray::fromStdString(input.rest());

    const QString path = dir.filePath(QStringLiteral("settings.dat"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(before);
    }
    FUZZ_CHECK(writeProfileString(path, section, key, value));

    QByteArray expected = value.toUtf8();
    expected.replace('\r', ' ').replace('\n', ' ');
    const QString read = readProfileString(path, section, key);
    FUZZ_CHECK(read == QString::fromUtf8(expected.trimmed()).left(read.size()));
    FUZZ_CHECK(read.toUtf8().size() <= kMaxProfileValue);

    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    const QByteArrayList after = linesOf(file.readAll());
    // The writer changes one line's value or adds the key (and maybe its section):
    // every other line is still there, in order.
    const QByteArrayList lines = linesOf(before);
    const qsizetype added = after.size() - lines.size();
    FUZZ_CHECK(added >= 0 && added <= 2);
    qsizetype first = 0;
    while (first < lines.size() && lines[first] == after[first]) {
        ++first;
    }
    for (qsizetype i = added == 0 ? first + 1 : first; i < lines.size(); ++i) {
        FUZZ_CHECK(lines[i] == after[i + added]);
    }
    return 0;
}
