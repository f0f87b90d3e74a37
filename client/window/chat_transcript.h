#pragma once

#include <QColor>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QUrl>
#include <functional>

class QToolButton;

namespace tessel::client {

// The chat view: one block per line, the newest line in its colour, web and
// mail addresses as links, and the time each line arrived beside it when the
// user asks for times. It keeps either a short view that empties itself (the
// chat's long-standing limits) or the last 5,000 lines.
class ChatTranscript : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int kKeptLines = 5000;

    explicit ChatTranscript(QWidget* parent = nullptr);

    // Keeping history, the view holds the last kKeptLines lines and follows
    // new ones only while the user is at the end; otherwise limits apply.
    void setKeepHistory(bool keep);
    bool keepsHistory() const { return keepHistory_; }
    void setShowTimes(bool show);
    bool showsTimes() const { return showTimes_; }
    // Where arrival times come from; tests set their own clock.
    void setClock(std::function<QDateTime()> now) { now_ = std::move(now); }

    // Appends a line in colour; only the newest line keeps its colour. With
    // limits, a view of more than 500 characters or 13 displayed lines is
    // emptied first, so the view never grows long.
    void appendLine(const QString& line, bool withLimits, const QColor& colour);
    // Replaces what the view shows; keeping history, the text is added as a line instead.
    void setText(const QString& text);
    // A line said before the user came into the room, muted, under an "earlier in
    // this room" divider that a run of them shares; its time is when it was said.
    void appendEarlierLine(const QString& line, const QDateTime& said);
    // Marks where the user stopped reading: the lines after it came while the
    // window was not active. Only the newest such mark is kept.
    void markReadingStopped();
    // What the lines say, without their times.
    QString linesText() const;
    // Lines as the view shows them, wrapped pieces included.
    int displayedLines() const;
    void scrollToEnd();

    // The mark that says lines arrived below what the user is reading.
    QToolButton& newLinesMark() { return *newLinesMark_; }

signals:
    // A link was clicked; only addresses the view made into links are reported.
    void linkActivated(const QUrl& url);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool atEnd() const;
    // A quiet block (a time, an earlier line, a divider) keeps its muted colour for good.
    void appendBlock(const QString& line, const QDateTime& arrived, const QColor& colour,
                     bool quiet = false);
    void appendDivider(const QString& text);
    void uncolourFrom(int blockNumber);
    void rebuild(const QString& text, const QList<QDateTime>& arrivals, int colourLastFrom,
                 const QColor& colour);
    QList<QDateTime> arrivals() const;
    void appendWithLimits(const QString& line, bool withLimits, const QColor& colour);
    void appendToHistory(const QString& line, const QColor& colour);
    void showLinkUnder(const QPoint& viewportPoint);
    void placeNewLinesMark();

    bool keepHistory_ = false;
    bool showTimes_ = false;
    int colouredFrom_ = -1; // first block of the newest, coloured line
    bool inEarlierLines_ = false;
    QTextCursor readingMark_; // at the "new since you were away" line, when there is one
    std::function<QDateTime()> now_ = [] {
        return QDateTime::currentDateTime();
    };
    QToolButton* newLinesMark_ = nullptr;
    QString accessibleName_;
    QPoint pressedAt_;
};

} // namespace tessel::client
