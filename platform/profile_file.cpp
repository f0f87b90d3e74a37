#include "platform/profile_file.h"

#include "protocol/text_encoding.h"

#include <QFile>
#include <QSaveFile>
#include <optional>

namespace tessel::platform {

namespace {

struct Line {
    QByteArray text;   // without its line ending
    QByteArray ending; // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> readLines(const QString& path) {
    std::vector<Line> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    const QByteArray all = file.readAll();
    // A line ends with "\r\n", "\n" or a bare "\r", and keeps the ending it has.
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r') {
            ++end;
        }
        qsizetype next = end;
        if (next < all.size() && all[next] == '\r') {
            ++next;
        }
        if (next < all.size() && all[next] == '\n') {
            ++next;
        }
        lines.push_back({all.mid(start, end - start), all.mid(end, next - end)});
        start = next;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<QByteArray> sectionOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith('[') && trimmed.contains(']')) {
        return trimmed.mid(1, trimmed.indexOf(']') - 1).trimmed();
    }
    return std::nullopt;
}

// The key of a "key=value" line; comments and other lines have none.
std::optional<QByteArray> keyOf(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    if (trimmed.startsWith(';') || equals <= 0) {
        return std::nullopt;
    }
    return trimmed.left(equals).trimmed();
}

bool sameName(const QByteArray& a, const QString& b) {
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString readProfileString(const QString& path, const QString& section, const QString& key) {
    bool inSection = false;
    for (const auto& line : readLines(path)) {
        if (const auto name = sectionOf(line.text)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (const auto name = keyOf(line.text); name && sameName(*name, key)) {
            const QByteArray value = line.text.mid(line.text.indexOf('=') + 1).trimmed();
            return QString::fromStdString(
                std::string(protocol::cutUtf8(value.toStdString(), kMaxProfileValue)));
        }
    }
    return {};
}

bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    std::vector<Line> lines = readLines(path);
    QByteArray ending = "\r\n";
    for (const auto& line : lines) {
        if (!line.ending.isEmpty()) {
            ending = line.ending;
            break;
        }
    }
    // A line break in a value would start a line of its own in the file.
    QByteArray valueText = value.toUtf8();
    valueText.replace('\r', ' ').replace('\n', ' ');
    const QByteArray entry = key.toUtf8() + "=" + valueText;

    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> lastInSection;
    bool inSection = false;
    bool written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = sectionOf(lines[i].text)) {
            inSection = sameName(*name, section);
            if (inSection && !sectionLine) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!lines[i].text.trimmed().isEmpty()) {
            lastInSection = i;
        }
        if (const auto name = keyOf(lines[i].text); name && sameName(*name, key)) {
            // The key keeps the spelling it already has in the file.
            lines[i].text = *name + "=" + valueText;
            written = true;
        }
    }
    if (!written) {
        if (!lines.empty() && lines.back().ending.isEmpty()) {
            lines.back().ending = ending;
        }
        if (lastInSection) {
            const auto at = lines.begin() + static_cast<std::ptrdiff_t>(*lastInSection + 1);
            // A bare CR before an empty line that ends in LF would read back as one
            // CRLF, and the empty line would be lost.
            const bool mergesWithNext = ending == "\r" && at != lines.end() && at->text.isEmpty() &&
                                        at->ending.startsWith('\n');
            lines.insert(at, Line{entry, mergesWithNext ? QByteArray("\r\n") : ending});
        } else {
            lines.push_back({"[" + section.toUtf8() + "]", ending});
            lines.push_back({entry, ending});
        }
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (const auto& line : lines) {
        file.write(line.text);
        file.write(line.ending);
    }
    return file.commit();
}

} // namespace tessel::platform
