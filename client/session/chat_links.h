#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace tessel::client {

// A piece of a chat line: plain text, or an address shown exactly as it opens.
struct LinePiece {
    QString text;
    QUrl link; // empty for plain text
};

// The line cut into plain text and web or mail addresses (http:, https:,
// mailto:). An address is only ever one that is written out in full, so what
// a user reads is what a click opens.
QList<LinePiece> linePieces(const QString& line);

// Whether a click may hand url to the desktop: only the schemes above.
bool isOpenableLink(const QUrl& url);

} // namespace tessel::client
