/*
 * Puts the chat in the system tray with a context menu whose Away and Exit items go through
 * MainWindow::runCommand, like the window's own menus. Exit shows the window before running kExit,
 * so the window is visible when exit asks for confirmation. A click or double click on the icon
 * shows, raises and activates the window. The icon is shown only when a tray exists, which isShown
 * reports to the window.
 */
#include "client/window/chat_tray.h"

#include "client/session/menu_commands.h"
#include "client/window/main_window.h"
#include "tessel/version.h"

namespace tessel::client {

ChatTray::ChatTray(MainWindow& window, QObject* parent) : QObject(parent), window_(window) {
    menu_.addAction(tr("&Show"), this, &ChatTray::showWindow)
        ->setObjectName(QStringLiteral("trayShow"));
    menu_.addAction(tr("&Away"), this, [this] { window_.runCommand(kAwayRobot); })
        ->setObjectName(QStringLiteral("trayAway"));
    menu_.addSeparator();
    menu_
        .addAction(tr("E&xit"), this,
                   [this] {
                       showWindow();
                       window_.runCommand(kExit);
                   })
        ->setObjectName(QStringLiteral("trayExit"));
    icon_.setIcon(window.windowIcon());
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                    showWindow();
                }
            });
    setUnread(0);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        icon_.show();
    }
}

// The tooltip is the chat title alone at zero, with a singular wording for one line and a count
// for more.
void ChatTray::setUnread(int lines) {
    const QString title = QString::fromLatin1(version::kChatTitle);
    icon_.setToolTip(lines == 0   ? title
                     : lines == 1 ? title + tr(": 1 unread line")
                                  : title + tr(": %1 unread lines").arg(lines));
}

void ChatTray::showWindow() {
    window_.show();
    window_.raise();
    window_.activateWindow();
}

} // namespace tessel::client
