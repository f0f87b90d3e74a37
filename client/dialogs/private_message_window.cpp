/*
 * Builds two whisper windows from fixed layouts. PrivateMessageWindow is a lasting conversation:
 * addLine appends each line and selects it, and send hands the reply line to the Reply callback,
 * clearing it only when no error comes back. Activating that window emits read with the peer.
 * PrivateMessageDialog takes a nickname and a message, passes both to Send, and closes on success.
 * Both report a non-empty error string through Prompts under the chat title and stay open with the
 * text.
 */
#include "client/dialogs/private_message_window.h"

#include "platform/dialog_template.h"
#include "tessel/version.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tessel::client {

namespace {

using platform::ControlKind;
using platform::kNoId;

// Control 1045 is the list of conversation lines and 1043 is the reply edit. The label 1041 gets
// the window title at construction.
const platform::DialogTemplate& windowTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Private Message"),
        QStringLiteral("Verdana"),
        8,
        {191, 166},
        {{1041,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Private Message from:"),
          {4, 4, 180, 9}},
         {kNoId,
          ControlKind::GroupBox,
          QT_TRANSLATE_NOOP("Dialog", "Private Chat"),
          {3, 14, 180, 119}},
         {1045, ControlKind::ListBox, {}, {7, 25, 171, 104}, platform::HorizontalScrollBar},
         {kNoId, ControlKind::GroupBox, {}, {3, 132, 180, 29}},
         {1043, ControlKind::Edit, {}, {8, 141, 136, 13}, platform::NoFlags, 70},
         {1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Send"),
          {146, 141, 34, 14}}}};
    return dialog;
}

const platform::DialogTemplate& dialogTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Send a Private Message"),
        QStringLiteral("Verdana"),
        8,
        {175, 93},
        {{1,
          ControlKind::DefaultPushButton,
          QT_TRANSLATE_NOOP("Dialog", "&Send"),
          {116, 68, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Cancel"), {61, 68, 50, 14}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Person to Private Message"),
          {2, 3, 105, 8}},
         {1041, ControlKind::Edit, {}, {3, 12, 93, 14}, platform::NoFlags, 10},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Person to Private Message"),
          {2, 26, 105, 8}},
         {1043, ControlKind::Edit, {}, {3, 35, 163, 29}, platform::NoFlags, 70},
         {kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {145, 8, 20, 20}}}};
    return dialog;
}

// The one way both classes report an error string returned by their callbacks.
void tellError(platform::Prompts& prompts, const std::string& error) {
    prompts.tell(QString::fromLatin1(version::kChatTitle), QString::fromStdString(error),
                 platform::Prompts::Icon::Error);
}

} // namespace

PrivateMessageWindow::PrivateMessageWindow(const QString& title, const QString& firstLine,
                                           std::string peer, Reply reply,
                                           platform::Prompts& prompts, QWidget* parent)
    : QDialog(parent), peer_(std::move(peer)), reply_(std::move(reply)), prompts_(prompts) {
    setObjectName(QStringLiteral("10007"));
    // Replaces the flags QDialog set, so this becomes a normal top-level window with a title bar,
    // system menu, minimize and close buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    platform::buildDialog(*this, windowTemplate());
    setWindowTitle(title);
    // The same title is shown both as the window caption and in the label above the list.
    findChild<QLabel*>(QStringLiteral("1041"))->setText(title);
    findChild<QLineEdit*>(QStringLiteral("1043"))->setAccessibleName(tr("Message"));
    // The first line goes through addLine so it is selected like every later one.
    addLine(firstLine);
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &PrivateMessageWindow::send);
}

void PrivateMessageWindow::changeEvent(QEvent* event) {
    // ActivationChange arrives when the window gains focus and when it loses it; only gaining it
    // counts as reading.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit read(peer_);
    }
    QDialog::changeEvent(event);
}

void PrivateMessageWindow::addLine(const QString& line) {
    auto* list = findChild<QListWidget*>(QStringLiteral("1045"));
    list->addItem(line);
    // Making the last row current scrolls to the newest line; for example, after the third line
    // row 2 is current.
    list->setCurrentRow(list->count() - 1);
}

void PrivateMessageWindow::send() {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("1043"));
    // Replies go to peer_ as stored, the bytes the nickname arrived as, not the shown title.
    const std::string error = reply_(peer_, edit->text().toStdString());
    if (!error.empty()) {
        // On error the edit keeps its text, so the user can send it again.
        tellError(prompts_, error);
        return;
    }
    // The line shows here when the server brings it back.
    edit->clear();
}

PrivateMessageDialog::PrivateMessageDialog(const QString& target, Send send,
                                           platform::Prompts& prompts, QWidget* parent)
    : QDialog(parent), send_(std::move(send)), prompts_(prompts) {
    setObjectName(QStringLiteral("10006"));
    platform::buildDialog(*this, dialogTemplate());
    findChild<QLineEdit*>(QStringLiteral("1041"))->setText(target);
    // Both fields sit under the same words on screen; a screen reader tells them apart.
    findChild<QLineEdit*>(QStringLiteral("1043"))->setAccessibleName(tr("Message"));
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &PrivateMessageDialog::submit);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &QDialog::reject);
    // Someone chosen already (a double click in the people list): the message is what is left.
    if (!target.isEmpty()) {
        findChild<QLineEdit*>(QStringLiteral("1043"))->setFocus();
    }
}

void PrivateMessageDialog::submit() {
    // Both fields go to send as typed; this dialog does no check of its own on an empty nickname
    // or message.
    const std::string error =
        send_(findChild<QLineEdit*>(QStringLiteral("1041"))->text().toStdString(),
              findChild<QLineEdit*>(QStringLiteral("1043"))->text().toStdString());
    if (!error.empty()) {
        tellError(prompts_, error);
        return;
    }
    accept();
}

} // namespace tessel::client
