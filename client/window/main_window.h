#pragma once

#include "client/session/chat_view.h"
#include "client/session/input_history.h"
#include "client/session/outbox.h"
#include "client/session/session_state.h"
#include "client/window/chat_menus.h"
#include "client/window/mode_layout.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace tessel::client {

class ChatTranscript;
class FindBar;
class PeopleList;
class VexButton;

// What the main window needs from outside, so tests can stand in for it.
struct MainWindowServices {
    platform::Prompts& prompts;
    platform::SoundPlayer& sounds;
    std::function<int()> rollDie;                                   // 1 to 6
    std::function<QString(const QString& lastPath)> chooseWaveFile; // "" when cancelled
    // The desktop's handler: the help page and the links in the chat view.
    std::function<void(const QUrl& page)> openDocument;
};

// The chat client's one window: chat view, input line, people list and four
// picture buttons over a plain or a themed background.
class MainWindow : public QWidget, public ChatView {
    Q_OBJECT

public:
    static constexpr int kExitDelayMs = 200;

    MainWindow(SessionState& session, MainWindowServices services, QWidget* parent = nullptr);

    // What the window's commands (room list, exit, sound, dice, slap) ask to send.
    void setOutbox(Outbox& outbox) { outbox_ = &outbox; }

    SkinMode mode() const { return mode_; }
    void setMode(SkinMode mode);

    // Reads the chosen theme's pictures again (after the theme dialog).
    void reloadTheme();

    ChatMenus& menus() { return *menus_; }
    PeopleList& peopleList() { return *people_; }
    ChatTranscript& chatView() { return *chatView_; }
    QLineEdit& inputLine() { return *inputLine_; }
    VexButton& button(int id);
    FindBar& findBar() { return *findBar_; }
    // Takes up the options kept in the settings file again (after the first-run guide).
    void readKeptOptions();
    // Opens the find bar under the chat view (Ctrl+F).
    void openFindBar();
    // Near the longest line the server passes on, the input says how much is left.
    void showCharactersLeft(const QString& text);

    // Carries out a menu or button command.
    void runCommand(int id);

    // Appends a line in colour. With limits, a view of more than 500 characters
    // or 13 displayed lines is emptied first, so the view never grows long.
    void appendChatLine(const QString& line, bool withLimits, const QColor& colour);
    void setChatText(const QString& text);
    void scrollChatToEnd() override;

    // What the session shows and asks of the window.
    void showChatText(const std::string& text) override;
    void showChatLine(const std::string& line, bool withLimits, IncomingColour colour) override;
    void showEarlierLine(const std::string& line, std::int64_t saidAt) override;
    void showPeople(const std::vector<protocol::MemberEntry>& members) override;
    void removePeople(const std::string& nickname) override;
    void setTypingEnabled(bool enabled) override;
    std::string typedText() const override;
    void clearTypedText() override;
    bool isChatActive() const override { return isActiveWindow(); }
    void drawAttention() override;

signals:
    // Enter in the input line or "Send Chat": the session sends the line.
    void chatLineEntered();
    // Commands that open a dialog of their own.
    void dialogRequested(int command);
    void privateMessageRequested(const std::string& nickname);
    // The user has left; the program ends.
    void quitRequested();
    // Lines shown while the window was not the active one; 0 once it is again.
    void unreadChanged(int lines);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Up, Down and Escape in the input line walk the lines sent before.
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    // Whether the desktop shows the chat's tray icon, which the window may hide into.
    void setTrayShown(bool shown) { trayShown_ = shown; }

private:
    QImage buttonPicture(bool down) const;
    void openMenuFromButton(int buttonId);
    void setChatViewFont(const QString& family);
    // The chat view's kept history and times, as the options menu says.
    void applyViewOptions();
    // The chat view fills its place, less the find bar's height while that is open.
    void placeChatArea();
    void applyStayOnTop(int command);
    void confirmExit();
    void openHelp(const QString& section);
    void playSoundInChat();
    void rollDice();
    void slap();

    SessionState& session_;
    MainWindowServices services_;
    Outbox* outbox_ = nullptr;
    SkinMode mode_ = SkinMode::Plain;
    struct ThemePictures {
        QImage background;
        QImage buttonUp;
        QImage buttonDown;
    };
    ThemePictures theme_;
    ChatMenus* menus_ = nullptr;
    ChatTranscript* chatView_ = nullptr;
    QLineEdit* inputLine_ = nullptr;
    PeopleList* people_ = nullptr;
    FindBar* findBar_ = nullptr;
    InputHistory inputHistory_;
    std::vector<VexButton*> buttons_;
    QString lastWavePath_;
    bool trayShown_ = false;
    int unread_ = 0;
    bool lookedAt_ = false; // the window has been the active one
};

} // namespace tessel::client
