#pragma once

#include "client/session/chat_options.h"
#include "client/session/menu_commands.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace tessel::client {

// The five popup menus of the main window. Their check marks are the user's
// options; every item reports its command id.
class ChatMenus : public QObject {
    Q_OBJECT

public:
    // The check marks show options and change them when the user picks an item.
    ChatMenus(QWidget* owner, ChatOptions& options);

    QMenu* display() const { return display_; }
    QMenu* options() const { return options_; }
    QMenu* tools() const { return tools_; }
    QMenu* window() const { return window_; }
    QMenu* chatMode() const { return chatMode_; }

    // The menu a main window button opens.
    QMenu* forButton(int buttonId) const;

    QAction* action(int command) const;
    bool isChecked(int command) const;

    const ChatOptions& chatOptions() const { return chatOptions_; }
    bool autoReconnect() const { return chatOptions_.autoReconnect; }
    bool desktopNotifications() const { return chatOptions_.desktopNotifications; }

    // Applies the check-mark rules of an option item; true when command is one.
    // For the stay-on-top pair the caller then reads which item ended up checked.
    bool applyCheckMarks(int command);
    // Checks the options kept in the settings file as the file says now.
    void readKeptOptions();

signals:
    void command(int id);

private:
    QMenu* makeMenu(const QString& name, const QString& title, QWidget* owner);
    QAction* addItem(QMenu* menu, int id, const QString& text, bool checkable = false,
                     bool checked = false);
    void swapPair(int chosen, int other);
    bool toggleCheckMarks(int command);
    // The options as the check marks now say.
    ChatOptions optionsShown() const;

    QMenu* display_ = nullptr;
    QMenu* options_ = nullptr;
    QMenu* tools_ = nullptr;
    QMenu* window_ = nullptr;
    QMenu* chatMode_ = nullptr;
    ChatOptions& chatOptions_;
};

} // namespace tessel::client
