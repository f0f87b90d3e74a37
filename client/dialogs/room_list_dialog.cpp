/*
 * Shows the rooms the server listed and enters the chosen one. addRooms appends each name in its
 * shown form and keeps the original bytes in a data role. go turns the selected entry back into a
 * name through wireName and hands it to enter. Any error goes through tellError with the dialog
 * left open; only success accepts it.
 */
#include "client/dialogs/room_list_dialog.h"

#include "client/session/wire_names.h"
#include "platform/dialog_template.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace tessel::client {

namespace {

// Where each room list entry keeps its name as the bytes it came as.
constexpr int kRoomBytesRole = Qt::UserRole + 1;

using platform::ControlKind;
using platform::kNoId;

const platform::DialogTemplate& roomListTemplate() {
    static const platform::DialogTemplate dialog{
        QT_TRANSLATE_NOOP("Dialog", "Tessel Chat - Room List"),
        QStringLiteral("Verdana"),
        8,
        {187, 94},
        {{1, ControlKind::DefaultPushButton, QT_TRANSLATE_NOOP("Dialog", "&GO"), {126, 71, 50, 14}},
         {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "Cancel"), {73, 71, 50, 14}},
         {kNoId, ControlKind::Icon, QStringLiteral(":/icons/100.png"), {3, 3, 20, 20}},
         {kNoId,
          ControlKind::Static,
          QT_TRANSLATE_NOOP("Dialog", "Select a room to enter"),
          {30, 6, 139, 11}},
         {1050, ControlKind::ListBox, {}, {30, 19, 146, 45}}}};
    return dialog;
}

} // namespace

RoomListDialog::RoomListDialog(Enter enter, std::function<void(const QString&)> tellError,
                               QWidget* parent)
    : QDialog(parent), enter_(std::move(enter)), tellError_(std::move(tellError)) {
    setObjectName(QStringLiteral("10009"));
    platform::buildDialog(*this, roomListTemplate());
    connect(findChild<QPushButton*>(QStringLiteral("1")), &QPushButton::clicked, this,
            &RoomListDialog::go);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &QDialog::reject);
}

// Appends without clearing, so repeated calls add to the list, and duplicate names are kept as
// separate entries.
void RoomListDialog::addRooms(const std::vector<std::string>& rooms) {
    auto* list = findChild<QListWidget*>(QStringLiteral("1050"));
    for (const auto& room : rooms) {
        // The item is created with the list as its parent, so the list takes ownership of it.
        auto* item = new QListWidgetItem(shownName(room), list);
        item->setData(kRoomBytesRole, QByteArray::fromStdString(room));
    }
}

void RoomListDialog::go() {
    const QListWidgetItem* selected =
        findChild<QListWidget*>(QStringLiteral("1050"))->currentItem();
    // With no current item, or one that is not selected, GO does nothing and shows no message.
    if (selected == nullptr || !selected->isSelected()) {
        return;
    }
    // An entry whose shown name is empty gets an error instead of being entered.
    if (selected->text().isEmpty()) {
        tellError_(tr("error: select room to enter."));
        return;
    }
    const std::string error = enter_(
        wireName(selected->text(), selected->data(kRoomBytesRole).toByteArray().toStdString()));
    if (!error.empty()) {
        tellError_(QString::fromStdString(error));
        return;
    }
    accept();
}

} // namespace tessel::client
