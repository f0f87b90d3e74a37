/*
 * Shows the prompts as modal QMessageBox dialogs parented to the owner window, each call blocking
 * in exec() until the box is closed.
 */
#include "platform/prompts.h"

#include <QMessageBox>

namespace tessel::platform {

namespace {

QMessageBox::Icon boxIcon(Prompts::Icon icon) {
    switch (icon) {
    case Prompts::Icon::Error:
        return QMessageBox::Critical;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enum, which gets no icon.
    return QMessageBox::NoIcon;
}

} // namespace

void MessageBoxPrompts::tell(const QString& caption, const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, owner_);
    box.exec();
}

bool MessageBoxPrompts::ask(const QString& caption, const QString& text, Icon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, owner_);
    // Any result other than Yes, however the box was closed, counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace tessel::platform
