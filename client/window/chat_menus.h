#pragma once

#include "client/session/chat_options.h"

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace tessel::client {

// Menu command ids, as the menus and buttons send them.
enum Command {
    kMinimize = 2,
    kSimulationChat = 4,
    kSendChat = 5,
    kEnterNewRoom = 7,
    kRoomList = 8,
    kAwayRobot = 9,
    kSelectTheme = 13,
    kOnlineChecker = 14,
    kAbout = 120,
    kArialFont = 122,
    kVerdanaFont = 123,
    kComicFont = 124,
    kSansSerifFont = 125,
    kHelp = 150,
    kExit = 200,
    kLogChat = 201,
    kDoNotLogChat = 202,
    kLaughterSound = 203,
    kWhisperingSound = 204,
    kIncomingBeep = 205,
    kBlueText = 206,
    kRedText = 207,
    kGreenText = 208,
    kStayOnTop = 209,
    kNoStayOnTop = 210,
    kPlaySound = 211,
    kYell = 212,
    kAction = 213,
    kRollDice = 214,
    kSlap = 215,
    kPrivateMessage = 216,
    kToggleTransparency = 217,
    kPrivateMessageToSelected = 300,
};

// The five popup menus of the main window. Their check marks are the user's
// options; every item reports its command id.
class ChatMenus : public QObject {
    Q_OBJECT

public:
    explicit ChatMenus(QWidget* owner);

    QMenu* display() const { return display_; }
    QMenu* options() const { return options_; }
    QMenu* tools() const { return tools_; }
    QMenu* window() const { return window_; }
    QMenu* chatMode() const { return chatMode_; }

    // The menu a main window button opens.
    QMenu* forButton(int buttonId) const;

    QAction* action(int command) const;
    bool isChecked(int command) const;

    ChatOptions chatOptions() const;

    // Applies the check-mark rules of an option item; true when command is one.
    // For the stay-on-top pair the caller then reads which item ended up checked.
    bool applyCheckMarks(int command);

signals:
    void command(int id);

private:
    QMenu* makeMenu(const QString& name, QWidget* owner);
    QAction* addItem(QMenu* menu, int id, const QString& text, bool checkable = false,
                     bool checked = false);
    void swapPair(int chosen, int other);

    QMenu* display_ = nullptr;
    QMenu* options_ = nullptr;
    QMenu* tools_ = nullptr;
    QMenu* window_ = nullptr;
    QMenu* chatMode_ = nullptr;
};

} // namespace tessel::client
