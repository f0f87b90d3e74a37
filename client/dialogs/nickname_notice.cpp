/*
 * Builds the frameless note that tells the user which nickname the server gave them. It uses a
 * fixed layout of an Ok button, an icon and an empty text label, fills the label from the
 * nickname, and closes with Accepted when Ok is pressed.
 */
#include "client/dialogs/nickname_notice.h"

#include "client/session/dialog_lines.h"
#include "platform/dialog_template.h"
#include "tessel/version.h"

#include <QLabel>
#include <QPushButton>

namespace tessel::client {

NicknameNotice::NicknameNotice(const QString& nickname, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    using platform::ControlKind;
    // Built once and shared by every notice. The Static control has no text in the layout; it gets
    // its wording only after buildDialog has run.
    static const platform::DialogTemplate layout{
        {},
        QStringLiteral("Verdana"),
        8,
        {179, 83},
        {{1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("Dialog", "&Ok"), {75, 57, 29, 14}},
         {platform::kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {6, 12, 20, 20}},
         {1004, ControlKind::Static, {}, {29, 12, 136, 42}}}};
    setObjectName(QT_TRANSLATE_NOOP("Dialog", "10013"));
    platform::buildDialog(*this, layout);
    // Controls are found by their ids as object names, so the label is looked up as "1004" and the
    // Ok button as "1".
    auto* text = findChild<QLabel*>(QT_TRANSLATE_NOOP("Dialog", "1004"));
    text->setText(QString::fromStdString(nicknameNoticeText(nickname.toStdString())));
    platform::setBoldTitleFont(*text, QStringLiteral("Verdana"), 12);
    // The note has no title bar; a screen reader still announces whose it is and what it says.
    setAccessibleName(QString::fromLatin1(version::kChatTitle));
    // Set after setText and the font change, so the description matches the label's final wording.
    setAccessibleDescription(text->text());
    connect(findChild<QPushButton*>(QT_TRANSLATE_NOOP("Dialog", "1")), &QPushButton::clicked, this,
            &QDialog::accept);
}

} // namespace tessel::client
