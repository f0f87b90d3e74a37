/*
 * Builds the About box from a fixed layout table: a group frame, the program icon, a title label,
 * three lines of text and an OK button, each placed by template coordinates. The table is made
 * once, on first use, and every dialog built from it shares it. The constructor hands the table to
 * platform::buildDialog. It then finds the title label and the button by their ids, used as object
 * names, to set the bold title font and to close the dialog with accept.
 */
#include "client/dialogs/about_dialog.h"

#include "platform/dialog_template.h"
#include "tessel/version.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace tessel::client {

namespace {

using platform::ControlKind;
using platform::kNoId;

// A function-local static, so the table is built on the first call and reused after that,
// including the title string translated with the chat title filled in.
const platform::DialogTemplate& aboutTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "About Tessel Chat"),
        QStringLiteral("Verdana"),
        8,
        {191, 227},
        {
            {kNoId, ControlKind::GroupBox, {}, {4, 2, 183, 198}},
            {kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {12, 12, 20, 20}},
            {1004,
             ControlKind::Static,
             QCoreApplication::translate("Dialog", "%1 Client")
                 .arg(QLatin1String(version::kChatTitle)),
             {40, 16, 140, 12}},
            {1053,
             ControlKind::Static,
             QT_TRANSLATE_NOOP(
                 "Dialog", "A small room-based chat for your local network or the Internet, made "
                           "by the Tessel Chat project."),
             {12, 42, 168, 40}},
            {kNoId,
             ControlKind::Static,
             QT_TRANSLATE_NOOP("Dialog",
                               "The twenty character pictures, the themes and the sounds were made "
                               "for Tessel Chat by its authors."),
             {12, 88, 168, 40}},
            {kNoId,
             ControlKind::Static,
             QT_TRANSLATE_NOOP("Dialog",
                               "Thanks to everybody who chats, reports problems and draws themes."),
             {12, 136, 168, 40}},
            {1,
             ControlKind::DefaultPushButton,
             QT_TRANSLATE_NOOP("Dialog", "&ok"),
             {146, 206, 38, 14}},
        }};
    return dialog;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("10001"));
    platform::buildDialog(*this, aboutTemplate());
    // findChild looks each control up by the id given in the table, so changing an id there breaks
    // these lookups.
    platform::setBoldTitleFont(*findChild<QLabel*>(QStringLiteral("1004")),
                               QStringLiteral("Verdana"), 12);
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &QDialog::accept);
}

} // namespace tessel::client
