/*
 * Finds text in a ChatTranscript, using the view's text cursor as the search position, so every
 * match found is also selected and scrolled to. Typing moves that cursor to the document end and
 * searches backward, so a new word starts at its newest match. The field's event filter turns
 * Escape into close and Enter or Shift+Enter into forward or backward steps. A step that finds
 * nothing wraps to the other end. The status is then set by rescanning the whole document to
 * number the match among all matches.
 */
#include "client/window/find_bar.h"

#include "client/window/chat_transcript.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolButton>

namespace tessel::client {

// Escape and Enter are caught by an event filter on the field, so they act only while the field
// has focus. The bar starts hidden until open is called.
FindBar::FindBar(ChatTranscript& view, QWidget* parent) : QFrame(parent), view_(view) {
    setObjectName(QStringLiteral("find bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 1, 1, 1);
    layout->setSpacing(4);
    auto* label = new QLabel(tr("&Find:"), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("find"));
    field_->setAccessibleName(tr("Find in chat"));
    label->setBuddy(field_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("find status"));
    auto* closeButton = new QToolButton(this);
    closeButton->setText(tr("\u00d7"));
    closeButton->setToolTip(tr("Close (Escape)"));
    closeButton->setAccessibleName(tr("Close find"));
    closeButton->setAutoRaise(true);
    layout->addWidget(label);
    layout->addWidget(field_, 1);
    layout->addWidget(status_);
    layout->addWidget(closeButton);
    field_->installEventFilter(this);
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);
    connect(field_, &QLineEdit::textChanged, this, [this] {
        // A new word starts from the newest line.
        QTextCursor end(view_.document());
        end.movePosition(QTextCursor::End);
        view_.setTextCursor(end);
        step(true);
    });
    hide();
}

void FindBar::open() {
    show();
    field_->setFocus();
    field_->selectAll();
}

void FindBar::close() {
    hide();
    emit closed();
}

QString FindBar::status() const {
    return status_->text();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            step(key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// No flags besides FindBackward are set, so QTextDocument::find matches regardless of case. An
// empty word clears the status and moves nothing.
void FindBar::step(bool backward) {
    const QString word = field_->text();
    if (word.isEmpty()) {
        status_->clear();
        return;
    }
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    const QTextDocument& document = *view_.document();
    QTextCursor found = document.find(word, view_.textCursor(), flags);
    if (found.isNull()) {
        // Wrap-around: the search starts again from the far end in the same direction; if that
        // also fails, the word is nowhere in the view.
        QTextCursor round(view_.document());
        round.movePosition(backward ? QTextCursor::End : QTextCursor::Start);
        found = document.find(word, round, flags);
    }
    if (found.isNull()) {
        showStatus(-1, 0);
        return;
    }
    view_.setTextCursor(found);
    int total = 0;
    // The index is zero-based and showStatus adds one. Example: with three matches, selecting the
    // second gives 1 before, shown as "2 of 3".
    const int index = countMatchesBefore(found.selectionStart(), &total);
    showStatus(index, total);
}

// Each search starts after the previous match's selection, so the loop visits matches from first
// to last and stops when find returns a null cursor.
int FindBar::countMatchesBefore(int position, int* total) const {
    int before = 0;
    *total = 0;
    const QTextDocument& document = *view_.document();
    QTextCursor match(view_.document());
    while (!(match = document.find(field_->text(), match)).isNull()) {
        ++*total;
        if (match.selectionStart() < position) {
            ++before;
        }
    }
    return before;
}

// A failed step passes a total of 0. In the short view the message adds that the chat log keeps
// earlier lines.
void FindBar::showStatus(int index, int total) {
    if (total == 0) {
        status_->setText(view_.keepsHistory() ? tr("No matches")
                                              : tr("No matches; the chat log keeps earlier lines"));
        return;
    }
    status_->setText(tr("%1 of %2").arg(index + 1).arg(total));
}

} // namespace tessel::client
