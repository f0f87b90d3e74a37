#pragma once

#include "client/session/dialog_lines.h"

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

namespace tessel::client {

// The rooms the server listed; "&GO" enters the selected one.
class RoomListDialog : public QDialog {
    Q_OBJECT

public:
    // enter returns the error to show, or "" when the room was entered.
    using Enter = std::function<std::string(const std::string& room)>;

    RoomListDialog(Enter enter, std::function<void(const QString&)> tellError,
                   QWidget* parent = nullptr);

    void addRooms(const std::vector<std::string>& rooms);

private:
    void go();

    Enter enter_;
    std::function<void(const QString&)> tellError_;
};

} // namespace tessel::client
