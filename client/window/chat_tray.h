#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tessel::client {

class MainWindow;

// The chat's icon in the desktop's tray (status notifier): how many lines came
// while the window was not looked at, and a menu to show the window, go away
// (the away robot) or exit. Where the desktop has no tray it shows nothing.
class ChatTray : public QObject {
    Q_OBJECT

public:
    explicit ChatTray(MainWindow& window, QObject* parent = nullptr);

    // Whether the desktop shows the icon, so the window may hide into it.
    bool isShown() const { return icon_.isVisible(); }
    QMenu& menu() { return menu_; }
    QString toolTip() const { return icon_.toolTip(); }

    void setUnread(int lines);

private:
    void showWindow();

    MainWindow& window_;
    QMenu menu_;
    QSystemTrayIcon icon_;
};

} // namespace tessel::client
