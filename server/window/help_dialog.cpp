/*
 * Builds the frameless help dialog from helpDialogTemplate, sets a bold title font and closes it
 * on its ok button.
 */
#include "server/window/help_dialog.h"

#include "server/window/server_dialogs.h"

#include <QLabel>
#include <QPushButton>

namespace tessel::server {

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QString::number(1001));
    platform::buildDialog(*this, helpDialogTemplate());
    // kHelpTitle uses the help dialog's own numbering, so it does not collide with the window's
    // control 1004.
    platform::setBoldTitleFont(*findChild<QLabel*>(QString::number(kHelpTitle)),
                               QStringLiteral("Verdana"), 12);
    connect(findChild<QPushButton*>(QString::number(kOkOrSend)), &QPushButton::clicked, this,
            &QDialog::accept);
}

} // namespace tessel::server
