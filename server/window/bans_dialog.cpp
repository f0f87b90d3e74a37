/*
 * Shows the bans a BanKeeper holds, one row each, and lifts the one the operator picks. The
 * constructor builds the list and buttons and fills the list once. Lifting hands the keeper the
 * chosen row's stored target, rebuilds every row from the keeper, and only then calls the changed
 * callback, so the owner reacts to a list that already matches.
 */
#include "server/window/bans_dialog.h"

#include "server/admin/ban_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessel::server {

BansDialog::BansDialog(BanKeeper& bans, std::function<void()> changed, QWidget* parent)
    : QDialog(parent), bans_(bans), changed_(std::move(changed)) {
    setObjectName(QStringLiteral("bansDialog"));
    setWindowTitle(QStringLiteral("Bans"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Who may not sign on, and until when:"), this));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("bansList"));
    list_->setMinimumWidth(360);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* lift = new QPushButton(QStringLiteral("&Lift"), this);
    lift->setObjectName(QStringLiteral("lift"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("close"));
    buttons->addStretch();
    buttons->addWidget(lift);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(lift, &QPushButton::clicked, this, &BansDialog::liftChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

void BansDialog::refresh() {
    list_->clear();
    // Every row is rebuilt from the keeper each time, so the selection is lost; lines is indexed
    // by each ban's position, so describeBans has to give at least one line per ban.
    const std::vector<Ban> bans = bans_.list().bans();
    const QStringList lines = describeBans(bans);
    // Each row keeps what it bans, which lifting it names.
    for (std::size_t i = 0; i < bans.size(); ++i) {
        auto* item = new QListWidgetItem(lines[static_cast<qsizetype>(i)], list_);
        item->setData(Qt::UserRole, bans[i].what);
    }
}

void BansDialog::liftChosen() {
    // With no row chosen nothing is lifted and changed_ is not called.
    QListWidgetItem* chosen = list_->currentItem();
    if (chosen == nullptr) {
        return;
    }
    // The target stored in the row is lifted, not the shown text.
    bans_.lift(chosen->data(Qt::UserRole).toString());
    refresh();
    changed_();
}

} // namespace tessel::server
