#include "client/session/chat_links.h"

#include <array>

namespace tessel::client {

namespace {

constexpr std::array kSchemes = {QLatin1String("https://"), QLatin1String("http://"),
                                 QLatin1String("mailto:")};

// Characters that end an address: spaces, the marks that stand for control and
// invisible characters, and the brackets chat text puts around one.
bool endsAddress(QChar c) {
    const char16_t u = c.unicode();
    return c.isSpace() || !c.isPrint() || u == u'<' || u == u'>' || u == u'"' || u == u'`' ||
           u == 0xFFFD || (u >= 0x2400 && u <= 0x2426);
}

// Punctuation that ends a sentence rather than an address.
bool isTrailingPunctuation(QChar c) {
    return QStringView(u".,;:!?'*").contains(c);
}

qsizetype schemeAt(const QString& line, qsizetype at) {
    for (const QLatin1String scheme : kSchemes) {
        if (QStringView(line).mid(at).startsWith(scheme, Qt::CaseInsensitive)) {
            return scheme.size();
        }
    }
    return 0;
}

// Where the address starting at start ends (one past its last character).
qsizetype addressEnd(const QString& line, qsizetype start) {
    qsizetype end = start;
    while (end < line.size() && !endsAddress(line.at(end))) {
        ++end;
    }
    // A closing bracket belongs to the address only when the address opened it.
    while (end > start) {
        const QChar last = line.at(end - 1);
        const QStringView address = QStringView(line).mid(start, end - start);
        if (isTrailingPunctuation(last) ||
            (last == u')' && address.count(u'(') < address.count(u')')) ||
            (last == u']' && address.count(u'[') < address.count(u']'))) {
            --end;
        } else {
            break;
        }
    }
    return end;
}

QUrl openableUrl(const QString& address) {
    const QUrl url(address, QUrl::TolerantMode);
    return isOpenableLink(url) ? url : QUrl();
}

} // namespace

bool isOpenableLink(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        return !url.host().isEmpty();
    }
    return scheme == u"mailto" && !url.path().isEmpty();
}

QList<LinePiece> linePieces(const QString& line) {
    QList<LinePiece> pieces;
    qsizetype plainFrom = 0;
    qsizetype at = 0;
    while (at < line.size()) {
        const bool wordStart = at == 0 || !line.at(at - 1).isLetterOrNumber();
        const qsizetype schemeLength = wordStart ? schemeAt(line, at) : 0;
        if (schemeLength == 0) {
            ++at;
            continue;
        }
        const qsizetype end = addressEnd(line, at);
        const QUrl url = end > at + schemeLength ? openableUrl(line.mid(at, end - at)) : QUrl();
        if (url.isEmpty()) {
            at += schemeLength;
            continue;
        }
        if (at > plainFrom) {
            pieces.append({line.mid(plainFrom, at - plainFrom), {}});
        }
        pieces.append({line.mid(at, end - at), url});
        plainFrom = at = end;
    }
    if (plainFrom < line.size() || pieces.isEmpty()) {
        pieces.append({line.mid(plainFrom), {}});
    }
    return pieces;
}

} // namespace tessel::client
