/*
 * Passes each line typed into the field to the Run callback and writes the line and the callback's
 * answers into a read-only pane. Pressing Enter calls runTyped, which echoes the command with "> "
 * before its answers, so each block of answers sits under the command that made it.
 */
#include "server/window/command_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tessel::server {

CommandDialog::CommandDialog(Run run, QWidget* parent) : QDialog(parent), run_(std::move(run)) {
    setObjectName(QStringLiteral("commands"));
    setWindowTitle(QStringLiteral("Operator Commands"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(
        QStringLiteral("&Command (for example: whispers off Class, choke NAME 10m too loud, "
                       "announce TEXT, history clear; help lists them all):"),
        this);
    label->setWordWrap(true);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("command"));
    // The label's &C mnemonic moves the focus to the field.
    label->setBuddy(field_);
    answers_ = new QPlainTextEdit(this);
    answers_->setObjectName(QStringLiteral("answers"));
    answers_->setReadOnly(true);
    answers_->setAccessibleName(QStringLiteral("Answers"));
    layout->addWidget(label);
    layout->addWidget(field_);
    layout->addWidget(answers_);
    connect(field_, &QLineEdit::returnPressed, this, &CommandDialog::runTyped);
    resize(560, 300);
}

QString CommandDialog::answers() const {
    return answers_->toPlainText();
}

void CommandDialog::runTyped() {
    // A line that is blank once trimmed runs nothing and stays in the field.
    const QString line = field_->text().trimmed();
    if (line.isEmpty()) {
        return;
    }
    answers_->appendPlainText(QStringLiteral("> ") + line);
    for (const QString& answer : run_(line)) {
        answers_->appendPlainText(answer);
    }
    // The field clears only after the answers are written.
    field_->clear();
}

} // namespace tessel::server
