#pragma once

#include "server/admin/ban_keeper.h"

#include <QDialog>
#include <functional>

class QListWidget;

namespace tessel::server {

// The operator window's list of bans: what each covers and when it ends, and a
// button that lifts the chosen one.
class BansDialog : public QDialog {
    Q_OBJECT

public:
    // changed is called after a ban was lifted.
    BansDialog(BanKeeper& bans, std::function<void()> changed, QWidget* parent = nullptr);

private:
    void refresh();
    void liftChosen();

    BanKeeper& bans_;
    std::function<void()> changed_;
    QListWidget* list_ = nullptr;
};

} // namespace tessel::server
