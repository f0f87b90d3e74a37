/*
 * Builds the five popup menus, naming each item by its command number so action can find any item
 * by that name. Every click first undoes Qt's own check toggle and emits command(id); check marks
 * change only in applyCheckMarks, by pair, toggle or colour rules, and it then rebuilds the shared
 * ChatOptions from the marks. The six options after the last separator of Options are read from
 * the settings file at construction and written back each time one toggles.
 */
#include "client/window/chat_menus.h"

#include "client/session/client_settings.h"
#include "client/window/mode_layout.h"

#include <QMenu>

namespace tessel::client {

namespace {

// The settings file key of an option that is kept there.
QString settingsKeyOf(int command) {
    switch (command) {
    case kAutoReconnect:
        return kAutoReconnectKey;
    case kDesktopNotifications:
        return kDesktopNotificationsKey;
    case kEncryptedOnly:
        return kEncryptedOnlyKey;
    case kKeepInTray:
        return kKeepInTrayKey;
    case kKeepChatHistory:
        return kKeepChatHistoryKey;
    // Any other command gets the Show Times key; the only callers pass the six kept options.
    default:
        return kShowTimesKey;
    }
}

} // namespace

// chatOptions_ is a reference to the caller's options, overwritten from the marks once the items
// exist.
ChatMenus::ChatMenus(QWidget* owner, ChatOptions& options) : QObject(owner), chatOptions_(options) {
    display_ = makeMenu(QStringLiteral("display"), tr("&Display"), owner);
    addItem(display_, kArialFont, tr("&Arial Chat View"));
    addItem(display_, kComicFont, tr("&Comic Sans MS Chat View"));
    addItem(display_, kVerdanaFont, tr("&Verdana Chat View"));
    addItem(display_, kSansSerifFont, tr("&MS Sans Serif Chat View"));
    display_->addSeparator();
    // The two trailing true values make the item checkable and checked, so blue starts checked
    // while red and green start clear.
    addItem(display_, kBlueText, tr("&Blue Incoming Text"), true, true);
    addItem(display_, kRedText, tr("&Red Incoming Text"), true);
    addItem(display_, kGreenText, tr("&Green Incoming Text"), true);
    display_->addSeparator();
    addItem(display_, kSelectTheme, tr("&Select Interface Theme"));
    addItem(display_, kDownloadThemes, tr("&Download More Themes"));
    display_->addSeparator();
    addItem(display_, kToggleTransparency, tr("&Toggle Interface Transparency"));

    window_ = makeMenu(QStringLiteral("window"), tr("&Window"), owner);
    addItem(window_, kMinimize, tr("&Minimize"));
    window_->addSeparator();
    addItem(window_, kAbout, tr("&About..."));
    addItem(window_, kHelp, tr("&Help..."));
    window_->addSeparator();
    addItem(window_, kExit, tr("&Exit"));

    // No button opens this menu (forButton has no case for it); action still searches it.
    chatMode_ = makeMenu(QStringLiteral("chat mode"), tr("&Chat Mode"), owner);
    addItem(chatMode_, kSimulationChat, tr("&Simulation Chat"), true);
    chatMode_->addSeparator();
    addItem(chatMode_, kSendChat, tr("S&end Chat"));

    options_ = makeMenu(QStringLiteral("options"), tr("&Options"), owner);
    addItem(options_, kLogChat, tr("&Log Chat"), true, true);
    addItem(options_, kDoNotLogChat, tr("&Do not Log Chat"), true);
    options_->addSeparator();
    addItem(options_, kLaughterSound, tr("&Laughter Sound"), true, true);
    addItem(options_, kWhisperingSound, tr("&Whispering Sound"), true, true);
    addItem(options_, kIncomingBeep, tr("&Incoming Beep Sound"), true, true);
    options_->addSeparator();
    addItem(options_, kStayOnTop, tr("&Stay on Top"), true);
    addItem(options_, kNoStayOnTop, tr("&No Stay on Top"), true, true);
    // Kept in the settings file, unlike the items above.
    options_->addSeparator();
    addItem(options_, kAutoReconnect, tr("Auto &Reconnect"), true);
    addItem(options_, kDesktopNotifications, tr("Desktop &Notifications"), true);
    addItem(options_, kEncryptedOnly, tr("Encrypted &Only"), true);
    addItem(options_, kKeepInTray, tr("Keep in &Tray"), true);
    addItem(options_, kKeepChatHistory, tr("Keep Chat &History"), true);
    addItem(options_, kShowTimes, tr("Show &Times"), true);

    tools_ = makeMenu(QStringLiteral("tools"), tr("&Tools"), owner);
    addItem(tools_, kEnterNewRoom, tr("&Enter New Room"));
    addItem(tools_, kRoomList, tr("&Room List"));
    addItem(tools_, kOnlineChecker, tr("&Online Checker"));
    addItem(tools_, kAwayRobot, tr("&Away Robot"));
    tools_->addSeparator();
    addItem(tools_, kPlaySound, tr("&Play Sound in Chat"));
    addItem(tools_, kYell, tr("&Yell in Chat"));
    addItem(tools_, kAction, tr("&Make an Action in Chat"));
    addItem(tools_, kRollDice, tr("&Roll dice in Chat"));
    addItem(tools_, kSlap, tr("&Slap Someone in Chat"));
    addItem(tools_, kPrivateMessage, tr("&Private Message"));
    // Must come after every item is added, since action looks each one up by name.
    readKeptOptions();
}

void ChatMenus::readKeptOptions() {
    for (const int command : {kAutoReconnect, kDesktopNotifications, kEncryptedOnly, kKeepInTray,
                              kKeepChatHistory, kShowTimes}) {
        // Reconnecting and notifications are on until the user turns them off.
        const bool byDefault = command == kAutoReconnect || command == kDesktopNotifications;
        // With no stored value, Auto Reconnect and Desktop Notifications read as on and the other
        // four as off.
        action(command)->setChecked(readSwitch(settingsKeyOf(command), byDefault));
    }
    // Whatever the options held before construction is replaced by what the menus show.
    chatOptions_ = optionsShown();
}

QMenu* ChatMenus::makeMenu(const QString& name, const QString& title, QWidget* owner) {
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(name);
    return menu;
}

QAction* ChatMenus::addItem(QMenu* menu, int id, const QString& text, bool checkable,
                            bool checked) {
    QAction* item = menu->addAction(text);
    // action finds items by this decimal name, so two items with one id would resolve to the first
    // menu searched.
    item->setObjectName(QString::number(id));
    item->setCheckable(checkable);
    item->setChecked(checked);
    connect(item, &QAction::triggered, this, [this, item, id] {
        // Check marks change only by the rules of applyCheckMarks: undo Qt's own toggle.
        if (item->isCheckable()) {
            // Qt has already flipped the mark when triggered fires; flipping it back leaves the
            // mark as it was before the click. For example, a checked Log Chat stays checked here,
            // and toggleCheckMarks then moves the mark to Do not Log Chat.
            item->setChecked(!item->isChecked());
        }
        emit command(id);
    });
    return item;
}

QMenu* ChatMenus::forButton(int buttonId) const {
    switch (buttonId) {
    case kDisplayButton:
        return display_;
    case kOptionsButton:
        return options_;
    case kToolsButton:
        return tools_;
    case kWindowButton:
        return window_;
    default:
        return nullptr;
    }
}

QAction* ChatMenus::action(int command) const {
    for (QMenu* menu : {display_, options_, tools_, window_, chatMode_}) {
        // findChild also searches below the menu itself; the menus are tried in the order listed.
        if (auto* found = menu->findChild<QAction*>(QString::number(command))) {
            return found;
        }
    }
    return nullptr;
}

bool ChatMenus::isChecked(int command) const {
    const QAction* item = action(command);
    // An id with no item reads as unchecked.
    return item != nullptr && item->isChecked();
}

ChatOptions ChatMenus::optionsShown() const {
    ChatOptions result;
    result.logChat = isChecked(kLogChat);
    result.laughterSound = isChecked(kLaughterSound);
    result.whisperingSound = isChecked(kWhisperingSound);
    result.incomingBeep = isChecked(kIncomingBeep);
    // The first checked colour wins; none checked reads as blue.
    result.colour = isChecked(kBlueText)    ? IncomingColour::Blue
                    : isChecked(kRedText)   ? IncomingColour::Red
                    : isChecked(kGreenText) ? IncomingColour::Green
                                            : IncomingColour::Blue;
    result.simulationChat = isChecked(kSimulationChat);
    result.autoReconnect = isChecked(kAutoReconnect);
    result.desktopNotifications = isChecked(kDesktopNotifications);
    result.encryptedOnly = isChecked(kEncryptedOnly);
    result.keepInTray = isChecked(kKeepInTray);
    result.keepChatHistory = isChecked(kKeepChatHistory);
    result.showTimes = isChecked(kShowTimes);
    return result;
}

void ChatMenus::swapPair(int chosen, int other) {
    // The chosen item takes the opposite of its mark and the other item takes the old mark:
    // choosing an unchecked Stay on Top checks it and clears No Stay on Top, so a pair that starts
    // with one mark keeps exactly one.
    const bool wasChecked = isChecked(chosen);
    action(chosen)->setChecked(!wasChecked);
    action(other)->setChecked(wasChecked);
}

bool ChatMenus::applyCheckMarks(int command) {
    if (!toggleCheckMarks(command)) {
        // Commands without check marks leave chatOptions_ as it was.
        return false;
    }
    chatOptions_ = optionsShown();
    return true;
}

bool ChatMenus::toggleCheckMarks(int command) {
    switch (command) {
    case kLogChat:
        swapPair(kLogChat, kDoNotLogChat);
        return true;
    case kDoNotLogChat:
        swapPair(kDoNotLogChat, kLogChat);
        return true;
    case kStayOnTop:
        swapPair(kStayOnTop, kNoStayOnTop);
        return true;
    case kNoStayOnTop:
        swapPair(kNoStayOnTop, kStayOnTop);
        return true;
    case kLaughterSound:
    case kWhisperingSound:
    case kIncomingBeep:
    case kSimulationChat:
        // These marks change in memory only and are not kept in the settings file.
        action(command)->setChecked(!isChecked(command));
        return true;
    case kAutoReconnect:
    case kDesktopNotifications:
    case kEncryptedOnly:
    case kKeepInTray:
    case kKeepChatHistory:
    case kShowTimes:
        action(command)->setChecked(!isChecked(command));
        // Written after the flip, so the file holds the new mark.
        writeSwitch(settingsKeyOf(command), isChecked(command));
        return true;
    case kBlueText:
    case kRedText:
    case kGreenText: {
        // Choosing the checked colour again leaves none checked, which reads as blue.
        const bool checkChosen = !isChecked(command);
        for (const int colour : {kBlueText, kRedText, kGreenText}) {
            action(colour)->setChecked(colour == command && checkChosen);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace tessel::client
