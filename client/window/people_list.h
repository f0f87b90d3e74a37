#pragma once

#include <QListWidget>
#include <optional>
#include <string>

namespace tessel::client {

// Who is in the current room: one entry per user, the nickname under the
// picture of the user's character.
class PeopleList : public QListWidget {
    Q_OBJECT

public:
    static constexpr int kMaxLabel = 31;
    static constexpr int kNicknameBytesRole = Qt::UserRole + 1;

    explicit PeopleList(QWidget* parent = nullptr);

    // Inserts an entry at position (from 1; past the end appends). The nickname is
    // kept as the bytes it came as and shown as text.
    void addPerson(int position, int characterNumber, const std::string& nickname);

    // Removes every entry for nickname, letter case ignored.
    void removeNamed(const std::string& nickname);

    // The nickname of the selected entry, as its bytes, when exactly one is selected.
    std::optional<std::string> selectedNickname() const;

    static std::string nicknameOf(const QListWidgetItem& item);

signals:
    // A double click on an entry: open a private message to the selected person.
    void privateMessageRequested();
};

} // namespace tessel::client
