/*
 * Shows the room's people as an icon grid. addPerson builds each entry from a character picture
 * and a shortened shown name, and keeps the nickname's original bytes under kNicknameBytesRole.
 * removeNamed, selectedNickname and nicknameOf read those bytes back, so matching never depends on
 * the trimmed label.
 */
#include "client/window/people_list.h"

#include "client/session/wire_names.h"
#include "protocol/characters.h"
#include "protocol/text_match.h"

#include <array>

namespace tessel::client {

PeopleList::PeopleList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("1000"));
    setViewMode(QListView::IconMode);
    setIconSize(QSize(32, 32));
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setGridSize(QSize(88, 56));
    QFont bold(QStringLiteral("Verdana"));
    bold.setPixelSize(11);
    bold.setBold(true);
    setFont(bold);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this] { emit privateMessageRequested(); });
}

void PeopleList::addPerson(int position, int characterNumber, const std::string& nickname) {
    // A character with no picture gets the unknown picture; picture 5 loads
    // ":/characters/1005.png".
    const auto picture = protocol::pictureForCharacter(characterNumber);
    const QString path = picture ? QStringLiteral(":/characters/%1.png").arg(1000 + *picture)
                                 : QStringLiteral(":/characters/unknown.png");
    auto* item = new QListWidgetItem(QIcon(path), shownName(nickname).left(kMaxLabel));
    item->setData(Qt::UserRole, 1);
    item->setData(kNicknameBytesRole, QByteArray::fromStdString(nickname));
    // Position counts from 1, so position 3 becomes row 2; anything past count() appends, and
    // anything below 1 goes to the top.
    insertItem(std::clamp(position - 1, 0, count()), item);
}

void PeopleList::removeNamed(const std::string& nickname) {
    // The row only advances when nothing was taken, since takeItem moves the next entry into the
    // same row.
    for (int row = 0; row < count();) {
        if (protocol::TextEqualsNoCase(nicknameOf(*item(row)), nickname)) {
            delete takeItem(row);
        } else {
            ++row;
        }
    }
}

std::optional<std::string> PeopleList::selectedNickname() const {
    const auto selected = selectedItems();
    if (selected.size() != 1) {
        return std::nullopt;
    }
    return nicknameOf(*selected.front());
}

std::string PeopleList::nicknameOf(const QListWidgetItem& item) {
    return item.data(kNicknameBytesRole).toByteArray().toStdString();
}

} // namespace tessel::client
