/*
 * Builds the welcome and ready notes of the first-run guide from one of two layouts chosen by
 * Kind, each a centred text and an OK button. The constructor gives the window one of two object
 * names by kind and builds the controls. It then sets the bold title font on the text found by id
 * 1004 and closes with result 1 on OK.
 */
#include "client/dialogs/info_dialog.h"

#include "platform/dialog_template.h"
#include "tessel/version.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace tessel::client {

namespace {

using platform::ControlKind;

platform::DialogTemplate infoTemplate(InfoDialog::Kind kind) {
    if (kind == InfoDialog::Kind::Welcome) {
        // The welcome text uses %1 twice, and arg fills both places with the chat title.
        return {QString::fromLatin1(version::kChatTitle),
                QStringLiteral("Verdana"),
                8,
                {135, 76},
                {{1004,
                  ControlKind::CentredStatic,
                  QCoreApplication::translate(
                      "Dialog", "Welcome to %1. Since this is your first time using %1 you will "
                                "now be guided through properly setting up Tessel Chat for your "
                                "first chat session!")
                      .arg(QLatin1String(version::kChatTitle)),
                  {6, 5, 123, 48}},
                 {1,
                  ControlKind::DefaultPushButton,
                  QT_TRANSLATE_NOOP("Dialog", "&ok"),
                  {50, 56, 35, 14}}}};
    }
    return {QString::fromLatin1(version::kChatTitle),
            QStringLiteral("Verdana"),
            8,
            {137, 68},
            {{1004,
              ControlKind::CentredStatic,
              QT_TRANSLATE_NOOP("Dialog", "There! Tessel Chat is ready to go!"),
              {6, 10, 125, 30}},
             {1,
              ControlKind::DefaultPushButton,
              QT_TRANSLATE_NOOP("Dialog", "&ok"),
              {51, 48, 35, 14}}}};
}

} // namespace

InfoDialog::InfoDialog(Kind kind, QWidget* parent) : QDialog(parent) {
    setObjectName(kind == Kind::Welcome ? QStringLiteral("10015") : QStringLiteral("10016"));
    const auto layout = infoTemplate(kind);
    platform::buildDialog(*this, layout);
    platform::setBoldTitleFont(*findChild<QLabel*>(QStringLiteral("1004")),
                               QStringLiteral("Verdana"), 12);
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            [this] { done(1); });
}

} // namespace tessel::client
