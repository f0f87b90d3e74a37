/*
 * Shows chat lines in a read-only QPlainTextEdit, one block per line, each block carrying its
 * arrival time as a block-format property. Appends go either to the short view, which
 * appendWithLimits extends or rebuilds from what chatViewTextToKeep returns, or to the history
 * view, capped at kKeptLines blocks, where appendToHistory keeps the reader's place and shows the
 * new-lines mark. colouredFrom_ names the newest coloured line so the next append can strip its
 * colour, while quiet fragments are never stripped. Time prefixes are real text of a fixed width,
 * added or removed across all blocks, and link anchors drive the click, hover and tooltip
 * handlers.
 */
#include "client/window/chat_transcript.h"

#include "client/session/chat_links.h"
#include "client/session/chat_view_limits.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QToolTip>

namespace tessel::client {

namespace {

// A line's block carries when it arrived; a time's text is marked as such, so
// neither the limits nor the colour of the newest line ever count it.
constexpr int kArrivalProperty = QTextFormat::UserProperty + 1;
// Set only by quietFormat; uncolourFrom skips any fragment that has it, so times, dividers and
// earlier lines keep their muted colour.
constexpr int kQuietProperty = QTextFormat::UserProperty + 2;
constexpr qsizetype kTimeWidth = 8; // "[14:05] "

// Readable on the white view (4.5:1), yet plainly quieter than the chat.
const QColor kMutedTime(0x6e, 0x6e, 0x6e);

// "HH:mm" is zero-padded, so every prefix has exactly kTimeWidth characters; setShowTimes and
// linesText depend on that to cut it off by count alone.
QString timeText(const QDateTime& arrived) {
    return QLatin1Char('[') + arrived.toString(QStringLiteral("HH:mm")) + QStringLiteral("] ");
}

// Muted foreground plus the quiet mark, used for time prefixes and for whole quiet lines.
QTextCharFormat quietFormat() {
    QTextCharFormat format;
    format.setForeground(kMutedTime);
    format.setProperty(kQuietProperty, true);
    return format;
}

} // namespace

// Mouse tracking on the viewport makes mouseMoveEvent fire without a button held, so hovering a
// link changes the cursor and accessible name. The new-lines mark starts hidden; clicking it jumps
// to the bottom, and any scroll that reaches the end hides it again.
ChatTranscript::ChatTranscript(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(tr("Chat"));
    viewport()->setMouseTracking(true);

    newLinesMark_ = new QToolButton(this);
    newLinesMark_->setObjectName(QStringLiteral("new lines below"));
    newLinesMark_->setText(tr("new lines below"));
    newLinesMark_->setArrowType(Qt::DownArrow);
    newLinesMark_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    newLinesMark_->setCursor(Qt::PointingHandCursor);
    newLinesMark_->hide();
    connect(newLinesMark_, &QToolButton::clicked, this,
            [this] { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (atEnd()) {
            newLinesMark_->hide();
        }
    });
}

// A maximum block count of 0 means no cap, which is what the short view relies on, since it trims
// itself. At kKeptLines, QPlainTextEdit drops the oldest block on each append. The short view
// never uses the mark, so leaving history hides it.
void ChatTranscript::setKeepHistory(bool keep) {
    keepHistory_ = keep;
    setMaximumBlockCount(keep ? kKeptLines : 0);
    if (!keep) {
        newLinesMark_->hide();
    }
}

// The early return is required: a repeated true would put a second prefix on every line, and a
// repeated false would delete kTimeWidth characters of real text.
void ChatTranscript::setShowTimes(bool show) {
    if (show == showTimes_) {
        return;
    }
    showTimes_ = show;
    QTextCursor cursor(document());
    // Wrapping the loop in an edit block makes every block's change one document change rather
    // than one per line.
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        if (show) {
            // A block without a stored arrival gets the current time from now_, so that every
            // block still gets a prefix of the same width.
            const QDateTime arrived = block.blockFormat().property(kArrivalProperty).toDateTime();
            // Every time is as wide as the others, so it comes off again exactly.
            cursor.insertText(timeText(arrived.isValid() ? arrived : now_()), quietFormat());
        } else {
            // Removes the first kTimeWidth characters of the block, which holds only while every
            // block has a prefix, as the show branch and appendBlock ensure.
            cursor.setPosition(block.position() + static_cast<int>(kTimeWidth),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
}

// With no content to scroll, the maximum is 0, so an empty or short view counts as being at the
// end.
bool ChatTranscript::atEnd() const {
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// With times shown, each block loses its first kTimeWidth characters before the blocks are
// rejoined with newlines, so the result matches what toPlainText gives with times off.
QString ChatTranscript::linesText() const {
    if (!showTimes_) {
        return toPlainText();
    }
    QStringList lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        lines << block.text().mid(kTimeWidth);
    }
    return lines.join(QLatin1Char('\n'));
}

// One entry per block, in block order; a block without the property yields an invalid QDateTime,
// which rebuild's callers pass on unchanged.
QList<QDateTime> ChatTranscript::arrivals() const {
    QList<QDateTime> times;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        times << block.blockFormat().property(kArrivalProperty).toDateTime();
    }
    return times;
}

// Forcing each block's layout makes lineCount reflect wrapping at the current width; a block not
// yet laid out, or empty, counts as one line. Example: three blocks, one wrapping onto two lines,
// give 4.
int ChatTranscript::displayedLines() const {
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (layout != nullptr) {
            layout->ensureBlockLayout(block);
        }
        const QTextLayout* blockLayout = block.layout();
        lines +=
            (blockLayout != nullptr && blockLayout->lineCount() > 0) ? blockLayout->lineCount() : 1;
    }
    return lines;
}

// A new or cleared document already holds one empty block without an arrival property; reusing it
// avoids a blank first line. An empty line appended earlier does have the property, so it is kept
// and a new block follows it.
void ChatTranscript::appendBlock(const QString& line, const QDateTime& arrived,
                                 const QColor& colour, bool quiet) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat blockFormat;
    blockFormat.setProperty(kArrivalProperty, arrived);
    if (document()->isEmpty() &&
        !document()->firstBlock().blockFormat().hasProperty(kArrivalProperty)) {
        cursor.setBlockFormat(blockFormat);
    } else {
        cursor.insertBlock(blockFormat, QTextCharFormat());
    }
    if (showTimes_) {
        cursor.insertText(timeText(arrived), quietFormat());
    }
    // linePieces splits the line into plain text and address pieces; each address becomes an
    // underlined anchor whose href is the encoded URL, which the click and hover handlers decode
    // again.
    for (const LinePiece& piece : linePieces(line)) {
        QTextCharFormat format = quiet ? quietFormat() : QTextCharFormat();
        // A quiet line ignores the colour and stays muted; an invalid colour leaves the default
        // foreground.
        if (colour.isValid() && !quiet) {
            format.setForeground(colour);
        }
        if (!piece.link.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(QString::fromLatin1(piece.link.toEncoded()));
            format.setFontUnderline(true);
        }
        cursor.insertText(piece.text, format);
    }
}

// Collects the fragments first and reformats them afterwards, so the walk runs over a document
// that is not yet changing. Only the foreground is cleared, so link anchors and underlines stay;
// quiet fragments and fragments without an explicit foreground are left alone.
void ChatTranscript::uncolourFrom(int blockNumber) {
    QTextCursor cursor(document());
    QList<std::pair<QTextFragment, QTextCharFormat>> coloured;
    for (QTextBlock block = document()->findBlockByNumber(blockNumber); block.isValid();
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            if (!format.hasProperty(kQuietProperty) &&
                format.hasProperty(QTextFormat::ForegroundBrush)) {
                format.clearForeground();
                coloured.append({it.fragment(), format});
            }
        }
    }
    for (const auto& [fragment, format] : coloured) {
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

// Clears everything and appends one block per line. A line without a matching arrival gets a
// single shared current time. Only the sign of colourLastFrom matters: when it is zero or more,
// only the last line is coloured and colouredFrom_ points at it.
void ChatTranscript::rebuild(const QString& text, const QList<QDateTime>& arrivals,
                             int colourLastFrom, const QColor& colour) {
    document()->clear();
    colouredFrom_ = -1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QDateTime now = now_();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool coloured = i == lines.size() - 1 && colourLastFrom >= 0;
        appendBlock(lines.at(i), i < arrivals.size() ? arrivals.at(i) : now,
                    coloured ? colour : QColor());
    }
    if (colourLastFrom >= 0) {
        colouredFrom_ = blockCount() - 1;
    }
}

// Any ordinary line ends a run of earlier lines, so the next earlier line opens a new divider.
void ChatTranscript::appendLine(const QString& line, bool withLimits, const QColor& colour) {
    inEarlierLines_ = false;
    if (keepHistory_) {
        appendToHistory(line, colour);
    } else {
        appendWithLimits(line, withLimits, colour);
    }
}

// When chatViewTextToKeep keeps everything and the joined text, counting one newline, fits within
// kMaxChatViewComposed, the line is appended in place after every older line loses its colour.
// Otherwise the view is rebuilt from the kept text plus the new line, capped at
// kMaxChatViewComposed. Arrival times survive only when nothing was dropped, because otherwise the
// indexes would no longer match the lines. The new line is coloured only if at least one of its
// characters survived the cap: if the kept text and its newline already fill the cap, the line
// vanishes and nothing is coloured.
void ChatTranscript::appendWithLimits(const QString& line, bool withLimits, const QColor& colour) {
    const QString current = linesText();
    const QString keep = QString::fromStdString(
        chatViewTextToKeep(current.toStdString(), static_cast<std::size_t>(current.size()),
                           withLimits ? displayedLines() : 0, withLimits));
    if (keep == current &&
        current.size() + 1 + line.size() <= static_cast<qsizetype>(kMaxChatViewComposed)) {
        uncolourFrom(0);
        appendBlock(line, now_(), colour);
        colouredFrom_ = blockCount() - 1;
    } else {
        // The composed view stops at 1023 characters, cutting the new line if need be.
        const QString all =
            (keep + QLatin1Char('\n') + line).left(static_cast<qsizetype>(kMaxChatViewComposed));
        rebuild(all, keep == current ? arrivals() : QList<QDateTime>{},
                all.size() > keep.size() + 1 ? 0 : -1, colour);
    }
    // Leaves the text cursor at the top after either path.
    moveCursor(QTextCursor::Start);
}

// following is read before the append, because adding a line raises the scroll maximum.
void ChatTranscript::appendToHistory(const QString& line, const QColor& colour) {
    const bool following = atEnd();
    const int readingAt = verticalScrollBar()->value();
    // The oldest line is about to go: the lines the user reads move up by its height.
    int droppedLines = 0;
    // Only a reader away from the end needs the correction, and only when the cap is about to drop
    // the oldest block. The scroll bar counts laid-out lines, so the drop is its wrapped line
    // count, never less than one. Example: reading at 300 when the oldest block wraps onto 2 lines
    // gives 298.
    if (!following && blockCount() >= kKeptLines) {
        const QTextBlock oldest = document()->firstBlock();
        if (auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout())) {
            layout->ensureBlockLayout(oldest);
        }
        droppedLines = std::max(1, oldest.layout()->lineCount());
    }
    // Strips only the previous newest line; an uncoloured append sets colouredFrom_ to -1, so
    // nothing is stripped next time.
    if (colouredFrom_ >= 0) {
        uncolourFrom(colouredFrom_);
    }
    appendBlock(line, now_(), colour);
    colouredFrom_ = colour.isValid() ? blockCount() - 1 : -1;
    if (following) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    } else {
        verticalScrollBar()->setValue(std::max(0, readingAt - droppedLines));
        placeNewLinesMark();
        newLinesMark_->show();
    }
}

// In the short view the whole text replaces the view with fresh arrival times and no colour.
void ChatTranscript::setText(const QString& text) {
    inEarlierLines_ = false;
    if (keepHistory_) {
        appendToHistory(text, QColor());
        return;
    }
    rebuild(text, {}, -1, QColor());
    moveCursor(QTextCursor::Start);
}

// In the short view, the divider passes through appendWithLimits as an ordinary coloured line, so
// it can empty the view, and the next line strips its muted colour. In the history view it is a
// quiet block that never changes colouredFrom_ and never shows the new-lines mark.
void ChatTranscript::appendDivider(const QString& text) {
    const QString divider = QStringLiteral("\u2014\u2014 %1 \u2014\u2014").arg(text);
    if (!keepHistory_) {
        // The short view stays short: the divider is a line like the others.
        appendWithLimits(divider, true, kMutedTime);
        return;
    }
    const bool following = atEnd();
    appendBlock(divider, now_(), QColor(), true);
    if (following) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// The newest line loses its colour first, so that a coloured line never sits above earlier lines.
// A run of earlier lines shares one divider until appendLine, setText or markReadingStopped clears
// inEarlierLines_.
void ChatTranscript::appendEarlierLine(const QString& line, const QDateTime& said) {
    if (colouredFrom_ >= 0) {
        uncolourFrom(colouredFrom_);
        colouredFrom_ = -1;
    }
    if (!inEarlierLines_) {
        appendDivider(tr("earlier in this room"));
        inEarlierLines_ = true;
    }
    if (!keepHistory_) {
        appendWithLimits(line, true, kMutedTime);
        return;
    }
    const bool following = atEnd();
    appendBlock(line, said, QColor(), true);
    if (following) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// The text check skips removing a block that no longer holds the mark, for example after a
// rebuild. Selecting from the block start to the next block start removes the line and its
// separator together. The cursor then rests on the block that followed, so colouredFrom_ moves up
// one if it pointed below the removed line. readingMark_ is a QTextCursor, so it follows later
// edits to the document.
void ChatTranscript::markReadingStopped() {
    const QString mark = tr("new since you were away");
    if (!readingMark_.isNull() && readingMark_.block().text().contains(mark)) {
        QTextCursor old = readingMark_;
        old.movePosition(QTextCursor::StartOfBlock);
        old.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        old.removeSelectedText();
        if (colouredFrom_ > old.blockNumber()) {
            --colouredFrom_;
        }
    }
    inEarlierLines_ = false;
    appendDivider(tr("new since you were away"));
    readingMark_ = QTextCursor(document()->lastBlock());
}

// The new-lines mark is visible only while history is kept and the reader is away from the end.
void ChatTranscript::scrollToEnd() {
    // Someone reading older lines is not pulled away from them.
    if (newLinesMark_->isHidden()) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// Over a link, the cursor becomes a pointing hand and the accessible name gives the decoded
// address; elsewhere the widget's own cursor and the plain name return.
void ChatTranscript::showLinkUnder(const QPoint& viewportPoint) {
    const QString href = anchorAt(viewportPoint);
    viewport()->setCursor(href.isEmpty() ? cursor() : QCursor(Qt::PointingHandCursor));
    const QString address = QUrl::fromEncoded(href.toLatin1()).toString();
    setAccessibleName(href.isEmpty() ? tr("Chat") : tr("Chat, link %1").arg(address));
}

// Returning true for ToolTip means the base class never handles it: over a link the decoded
// address is shown, elsewhere any tooltip is hidden. Leaving the viewport restores the plain
// accessible name.
bool ChatTranscript::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString href = anchorAt(help->pos());
        if (href.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), QUrl::fromEncoded(href.toLatin1()).toString(),
                               viewport());
        }
        return true;
    }
    if (event->type() == QEvent::Leave) {
        setAccessibleName(tr("Chat"));
    }
    return QPlainTextEdit::viewportEvent(event);
}

// The press point lets the release handler tell a click from a drag selection.
void ChatTranscript::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void ChatTranscript::mouseMoveEvent(QMouseEvent* event) {
    showLinkUnder(event->position().toPoint());
    QPlainTextEdit::mouseMoveEvent(event);
}

// The base handler runs first so that a selection finishes normally. Only a left release within
// the drag distance of its press counts as a click, and only URLs that isOpenableLink accepts are
// emitted.
void ChatTranscript::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    QPlainTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a selection.
    if (event->button() != Qt::LeftButton ||
        (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        return;
    }
    const QUrl url = QUrl::fromEncoded(anchorAt(at).toLatin1());
    if (isOpenableLink(url)) {
        emit linkActivated(url);
    }
}

// Keeps the mark pinned to the corner after the viewport changes size.
void ChatTranscript::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    placeNewLinesMark();
}

// adjustSize first, so the button's current text width is used; the mark sits 4 pixels in from the
// viewport's bottom-right corner.
void ChatTranscript::placeNewLinesMark() {
    newLinesMark_->adjustSize();
    const QRect area = viewport()->geometry();
    newLinesMark_->move(area.right() - newLinesMark_->width() - 4,
                        area.bottom() - newLinesMark_->height() - 4);
}

} // namespace tessel::client
