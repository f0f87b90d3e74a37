// Draws the chat client's main window in both looks, with a shipped theme and a
// filled people list, into the PNG files the README shows.

#include "client/app/chat_client.h"
#include "client/dialogs/info_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/session/client_settings.h"
#include "client/session/dialog_lines.h"
#include "client/session/session_controller.h"
#include "client/session/sign_on.h"
#include "client/window/chat_transcript.h"
#include "client/window/find_bar.h"
#include "client/window/main_window.h"
#include "client/window/people_list.h"
#include "platform/font_substitutes.h"
#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "protocol/messages.h"
#include "protocol/server_messages.h"
#include "server/net/chat_listener.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>

namespace {

// Prompts that show nothing and answer No to every question, so no box can stop the drawing to
// wait for a click.
class SilentPrompts : public tessel::platform::Prompts {
public:
    void tell(const QString&, const QString&, Icon) override {}
    bool ask(const QString&, const QString&, Icon) override { return false; }
};

// Plays nothing, so the windows can call for sounds while being pictured without any being heard.
class SilentSounds : public tessel::platform::SoundPlayer {
public:
    void play(const QString&) override {}
};

// The window as a user sees it: what lies outside its shape is see-through.
QImage shaped(QWidget& window) {
    // The widget is rendered off the screen and converted to ARGB32 so that each pixel can carry
    // an alpha value.
    QImage image = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // With no mask the whole rectangle counts as the shape and no pixel is cleared; a skinned
    // window's mask leaves everything outside its outline transparent.
    const QRegion shape = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Each pixel is tested against the region one at a time, so the cost grows with width
            // times height.
            if (!shape.contains(QPoint(x, y))) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return image;
}

// Lets the event loop run until ready() holds or time is up.
bool waitFor(const std::function<bool()>& ready, int milliseconds = 8000) {
    QDeadlineTimer deadline(milliseconds);
    // Events run in slices of at most 20 ms; ready() is asked once more after the loop, so the
    // result is false only when time ran out first, and callers that ignore it simply draw
    // whatever has arrived.
    while (!ready() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ready();
}

// A user of the pictured chat, signed on.
struct Chatter {
    // Builds a whole client around silent prompts and sounds, a file question that answers with an
    // empty string, a link opener that does nothing and a clock fixed at 1000 seconds, then signs
    // on and waits up to 8 seconds for success.
    Chatter(quint16 port, const QString& nickname, const std::string& character,
            tessel::platform::Prompts& prompts, tessel::platform::SoundPlayer& sounds)
        : chat(port, {prompts, sounds, [](const QString&) { return QString(); }, [](const QUrl&) {},
                      tessel::client::runModal,
                      // A fixed clock keeps the pictured dice the same from run to run.
                      [] {
                          return std::time_t{1000};
                      }}),
          window(chat.window()), controller(chat.controller()), dialogs(chat.dialogs()) {
        // Nickname and character number go into the session before start() is called.
        chat.session().nickname = nickname.toStdString();
        chat.session().characterNumber = character;
        bool done = false;
        QObject::connect(&chat.signOn(), &tessel::client::SignOnAttempt::succeeded,
                         [&done] { done = true; });
        chat.signOn().start(QStringLiteral("127.0.0.1"), nickname);
        waitFor([&done] { return done; });
        controller.signedOn();
    }
    // Types the text into the input line and runs the window's send command, so it is handled as a
    // user's line would be; "/roll" goes through here too.
    void say(const QString& text) {
        window.inputLine().setText(text);
        window.runCommand(tessel::client::kSendChat);
    }
    // Declared first so that chat is built before window, controller and dialogs are bound to its
    // parts in the initializer list.
    tessel::client::ChatClient chat;
    tessel::client::MainWindow& window;
    tessel::client::SessionController& controller;
    tessel::client::ChatDialogs& dialogs;
};

QImage sideBySide(const QImage& left, const QImage& right) {
    // Adds a 20-pixel gap between the two images and takes the taller height: 400×300 beside
    // 420×320 gives 840×320.
    QImage both(left.width() + right.width() + 20, std::max(left.height(), right.height()),
                QImage::Format_ARGB32);
    // Starts fully transparent, so the gap and the space below the shorter image stay see-through.
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 20, 0, right);
    return both;
}

// The chat view keeping its history with times shown, a link, the find bar on a
// match and the mark for lines that came in below it.
QImage drawComforts(tessel::client::SessionState& session, tessel::platform::Prompts& prompts,
                    tessel::platform::SoundPlayer& sounds) {
    // A window of its own over the same session, so the main window's looks and lines are left as
    // they were.
    tessel::client::MainWindow window(session, {prompts, sounds, [] { return 1; },
                                                [](const QString&) { return QString(); },
                                                [](const QUrl&) {
                                                }});
    window.peopleList().addPerson(1, 3, "Bobby");
    window.peopleList().addPerson(2, 12, "Alice");
    window.peopleList().addPerson(3, 17, "Clover");
    // The clock reads minute by reference: it answers 20:00 for the first line, then moves on two
    // minutes after each one, reaching 20:24 once all twelve lines are in.
    int minute = 0;
    window.chatView().setClock(
        [&minute] { return QDateTime(QDate(2026, 12, 11), QTime(20, 0).addSecs(60 * minute)); });
    window.setChatText(QString::fromStdString(
        tessel::client::nowChattingIn(std::string(tessel::protocol::kLobbyName))));
    // History and times are switched on before any line is added.
    window.runCommand(tessel::client::kKeepChatHistory);
    window.runCommand(tessel::client::kShowTimes);
    window.show();
    // What was said before Bobby came, from a server that keeps the room's history.
    const QDateTime earlier(QDate(2026, 12, 11), QTime(19, 41));
    window.showEarlierLine("<Alice> anyone up for the cup final?", earlier.toSecsSinceEpoch());
    window.showEarlierLine("<vexhost> Clover waves. ", earlier.addSecs(120).toSecsSinceEpoch());
    const QStringList lines = {
        "<Bobby> evening all",
        "<Alice> the cup final is on Friday at 8",
        "<Bobby> where do we sign up?",
        "<Alice> https://example.org/cup?team=tessel",
        "<Clover> I'm in",
        "<Bobby> me too",
        "<Clover> who brings snacks?",
        "<Alice> Bobby does :)",
        "<Bobby> fine, crisps it is",
        "<Clover> see you all then",
        "<Alice> bye!",
        "<Bobby> bye",
    };
    for (const QString& line : lines) {
        window.appendChatLine(line, true, QColor(0, 0, 255));
        minute += 2;
    }
    // The search text is set and the view is scrolled to the top before one more line arrives, so
    // that line comes in below what is on screen.
    window.openFindBar();
    window.findBar().field().setText(QStringLiteral("cup final"));
    // Scrolled back to the top, to read from the beginning.
    window.chatView().verticalScrollBar()->setValue(0);
    window.appendChatLine(QStringLiteral("<Clover> wait, Friday or Saturday?"), true,
                          QColor(0, 0, 255));
    window.inputLine().setText(QStringLiteral("Friday!"));
    // Lets pending layout and painting happen before the grab.
    QCoreApplication::processEvents();
    return shaped(window);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The one argument is the folder the pictures go into; any other count returns 2 without
    // drawing anything.
    if (argc != 2) {
        return 2;
    }
    tessel::platform::substituteDesignFonts();
    QTemporaryDir home;
    // Points the configuration home at a throwaway folder that is removed when main returns.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());
    // The background and button images of the midnight theme, used by the skinned look.
    tessel::client::writeSetting(tessel::client::kBackgroundKey, "midnight_bg.bmp");
    tessel::client::writeSetting(tessel::client::kButtonUpKey, "midnight_up.bmp");
    tessel::client::writeSetting(tessel::client::kButtonDownKey, "midnight_down.bmp");

    SilentPrompts prompts;
    SilentSounds sounds;
    tessel::client::SessionState session{"Bobby", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    tessel::client::MainWindow window(session, {prompts, sounds, [] { return 1; },
                                                [](const QString&) { return QString(); },
                                                [](const QUrl&) {
                                                }});
    auto& people = window.peopleList();
    people.addPerson(1, 3, "Bobby");
    people.addPerson(2, 12, "Alice");
    people.addPerson(3, 17, "Clover");
    people.addPerson(4, 9, "Merlin");
    // As the chat shows them: only the newest line in the incoming colour.
    window.setChatText(QString::fromStdString(
        tessel::client::nowChattingIn(std::string(tessel::protocol::kLobbyName))));
    using tessel::protocol::RoomLine;
    using tessel::protocol::RoomNotice;
    // Each message goes through shownLine, the client's own formatting of room lines and notices,
    // before it is appended.
    for (const tessel::protocol::ServerMessage& message :
         {tessel::protocol::ServerMessage{RoomLine{"", "Bobby", " hi Alice, how are you today?  "}},
          tessel::protocol::ServerMessage{
              RoomLine{"", "Alice", " great, thanks! want to play a game?  "}},
          tessel::protocol::ServerMessage{RoomNotice{"", "Clover", " waves. "}}}) {
        window.appendChatLine(QString::fromStdString(tessel::protocol::shownLine(message)), true,
                              QColor(0, 0, 255));
    }
    window.show();

    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The save is on the left of && ok, so every picture is still written after an earlier one
    // fails; ok ends up false if any save failed.
    bool ok = shaped(window).save(folder + "/client-plain.png");
    // The same window with the same lines, redrawn in the other look.
    window.setMode(tessel::client::SkinMode::Skinned);
    ok = shaped(window).save(folder + "/client-skinned.png") && ok;

    ok = drawComforts(session, prompts, sounds).save(folder + "/client-history.png") && ok;

    tessel::client::InfoDialog welcome(tessel::client::InfoDialog::Kind::Welcome);
    welcome.show();
    ok = welcome.grab().save(folder + "/first-run-welcome.png") && ok;

    tessel::client::ChatConnection loginConnection;
    // An attempt that is only pictured and never started.
    tessel::client::SignOnAttempt loginAttempt(loginConnection, 6387);
    tessel::client::LoginDialog login(session, loginAttempt,
                                      {prompts, sounds, tessel::client::runModal, [] {
                                       }});
    // The fields are found by object name and filled with an example address and nickname.
    login.findChild<QLineEdit*>(QStringLiteral("1017"))->setText(QStringLiteral("192.168.1.20"));
    login.findChild<QLineEdit*>(QStringLiteral("1016"))->setText(QStringLiteral("Bobby"));
    login.show();
    ok = login.grab().save(folder + "/login.png") && ok;
    login.hide();

    tessel::server::ChatListener server;
    // Port 0 lets the system pick a free loopback port; if the server cannot listen, main returns
    // 1.
    if (!server.start(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    Chatter bob(server.port(), QStringLiteral("Bobby"), "3", prompts, sounds);
    Chatter alice(server.port(), QStringLiteral("Alice"), "12", prompts, sounds);
    // Each wait runs the event loop so that messages can travel between the two clients and the
    // in-process server.
    waitFor([&] { return bob.window.peopleList().count() == 2; });
    bob.say(QStringLiteral("hi Alice, how are you today?"));
    waitFor([&] { return alice.window.chatView().toPlainText().contains("how are you"); });
    alice.say(QStringLiteral("great, thanks! want to play a game?"));
    waitFor([&] { return bob.window.chatView().toPlainText().contains("play a game"); });
    bob.say(QStringLiteral("/roll"));
    waitFor([&] { return alice.window.chatView().toPlainText().contains("rolled"); });
    // A private conversation and the room list, as Alice sees them.
    auto& aliceDialogs = alice.dialogs;
    // The whisper is sent through Bob's outbox directly, and Alice's conversation window is then
    // looked up by its title.
    bob.chat.outbox().whisper("Alice", "fancy a game of cards?");
    waitFor([&] { return aliceDialogs.conversation("Private Message [Bobby]") != nullptr; });
    // Asked again because the wait may have timed out with no window open.
    if (auto* conversation = aliceDialogs.conversation("Private Message [Bobby]")) {
        ok = conversation->grab().save(folder + "/private-message.png") && ok;
    }
    aliceDialogs.open(tessel::client::kRoomList);
    alice.chat.outbox().roomListRequest();
    // Waits until the server's room-list reply has filled the dialog's list.
    waitFor([&] { return aliceDialogs.roomList()->findChild<QListWidget*>("1050")->count() > 0; });
    ok = aliceDialogs.roomList()->grab().save(folder + "/room-list.png") && ok;

    // Alice is shown skinned and Bob plain, so the paired picture shows both looks.
    alice.window.setMode(tessel::client::SkinMode::Skinned);
    bob.window.show();
    alice.window.show();
    ok = sideBySide(shaped(bob.window), shaped(alice.window)).save(folder + "/two-clients.png") &&
         ok;
    // Returns 0 only if every picture was saved.
    return ok ? 0 : 1;
}
