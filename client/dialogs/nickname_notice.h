#pragma once

#include <QDialog>

namespace tessel::client {

// Tells the user that the server gave them another nickname.
class NicknameNotice : public QDialog {
    Q_OBJECT

public:
    explicit NicknameNotice(const QString& nickname, QWidget* parent = nullptr);
};

} // namespace tessel::client
