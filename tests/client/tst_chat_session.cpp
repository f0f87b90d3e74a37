// Two chat clients and a server in one process: signing on, chatting, renamed
// duplicates, kicks, closing notices and a lost connection, as the users see them.

#include "client/app/chat_client.h"
#include "client/session/session_controller.h"
#include "client/window/chat_transcript.h"
#include "client/window/main_window.h"
#include "client/window/people_list.h"
#include "protocol/wire.h"
#include "server/net/chat_listener.h"
#include "tests/support/raw_peer.h"
#include "tests/support/recording_prompts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <memory>

using namespace tessel::client;

namespace {

// Upper bound in milliseconds shared by the polling checks and signal waits below; a passing QTRY
// check returns as soon as its condition holds, so this only caps how long a failing one waits.
constexpr int kWait = 8000;

// Reads the people list top to bottom as plain text, so tests can compare the order users appear
// in, e.g. {"Bobby", "Alice"} once Alice has signed on after Bobby.
QStringList labels(const PeopleList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        out << list.item(i)->text();
    }
    return out;
}

// Notifier that keeps every desktop note instead of showing it: notes holds "title: text", keys
// holds the note keys in arrival order, and withdrawn holds the keys the client asked to take
// back. Tests read these lists directly.
class RecordingNotifier : public tessel::platform::Notifier {
public:
    void notify(const tessel::platform::DesktopNote& note) override {
        notes << note.title + ": " + note.text;
        keys << note.key;
    }
    // Records the withdrawal only; a key withdrawn twice is listed twice.
    void withdraw(const QString& key) override { withdrawn << key; }
    // The user clicks the note about key.
    void click(const QString& key) { activated(key); }
    QStringList notes;
    QStringList keys;
    QStringList withdrawn;
};

// One user's chat program, signed on to the server.
struct Client {
    Client(quint16 port, const QString& nickname, const std::string& character)
        : chat(port, {prompts, sounds, [](const QString&) { return QString(); }, [](const QUrl&) {},
                      [this](QDialog& dialog) {
                          // Any dialog that carries a label named "1004" has its window name and
                          // label text recorded, e.g. "10013: The nick you chose…" in the
                          // duplicate-nickname test.
                          if (auto* note = dialog.findChild<QLabel*>("1004")) {
                              notices << dialog.objectName() + ": " + note->text();
                          }
                          // The user types the prepared answer into the empty line and
                          // presses the first button.
                          for (auto* edit : dialog.findChildren<QLineEdit*>()) {
                              // Only the first empty line edit gets the answer, so prefilled
                              // fields keep their values; with no empty field the answer is not
                              // used.
                              if (edit->text().isEmpty()) {
                                  edit->setText(answer);
                                  break;
                              }
                          }
                          // The dialog is never exec'd here; the value returned is whatever result
                          // the click on button "1" left on it.
                          QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
                          return dialog.result();
                      },
                      [] { return std::time(nullptr); }, &notifier}),
          session(chat.session()), window(chat.window()), controller(chat.controller()),
          dialogs(chat.dialogs()) {
        // Set before the sign-on starts, so the login carries them; the server later lists Bobby
        // as "Bobby(3 )".
        session.nickname = nickname.toStdString();
        session.characterNumber = character;
        // The spy is attached before start, so a success reported during start is not missed.
        QSignalSpy done(&chat.signOn(), &SignOnAttempt::succeeded);
        chat.signOn().start(QStringLiteral("127.0.0.1"), nickname);
        if (done.wait(kWait)) {
            controller.signedOn();
        }
    }

    // Types the text and presses Return in the input line, the path a user's line takes; tests
    // then check whether the line was cleared or kept.
    void say(const QString& text) {
        window.inputLine().setText(text);
        QTest::keyClick(&window.inputLine(), Qt::Key_Return);
    }

    // The whole chat view as plain text, with lines joined by '\n'; most checks use endsWith or
    // contains because earlier notices stay in the view.
    QString view() { return window.chatView().toPlainText(); }

    RecordingPrompts prompts;
    RecordingSoundPlayer sounds;
    RecordingNotifier notifier;
    // Text typed into the first empty line edit of the next dialog the client runs; tests set it
    // before opening a room or whisper dialog.
    QString answer;
    QStringList notices; // windows that showed a note, with its text
    // chat must stay declared after the members its constructor takes references to, and before
    // the references bound from it below.
    ChatClient chat;
    SessionState& session;
    MainWindow& window;
    SessionController& controller;
    ChatDialogs& dialogs;
};

} // namespace

// Each test gets a fresh config folder and a new server on a free port from init, and cleanup
// drops the server; Client objects are locals and are destroyed at the end of each test function.
class ChatSessionTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoUsersSeeEachOtherAndChat();
    void aTakenNicknameIsReplacedAndTheUserTold();
    void aKickedUserIsToldAndTheOthersDropHim();
    void theServerClosingEndsTheSession();
    void aRestartedServerFindsTheUsersBackInTheirRoom();
    void aKickedUserStaysOut();
    void slashCommandsWhisperAndMove();
    void aRefusedSignOnIsReadAndRetriedOnlyWhenItCanSucceed_data();
    void aRefusedSignOnIsReadAndRetriedOnlyWhenItCanSucceed();
    void roomsSeparateTheChatAndWhispersFindTheirWindow();
    void aClickedNoteOpensItsConversation();
    void theTrayKeepsTheChatGoing();
    void exitingTellsTheOthers();
    void noLineAnyoneSendsSpeaksForTheServerOrAnotherUser();

private:
    // Temporary home for the config and state folders. Replacing it in each init deletes the
    // previous one, so no test sees the settings or log of another.
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<tessel::server::ChatListener> server_;
};

void ChatSessionTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    // Pointing XDG_CONFIG_HOME at the temporary folder keeps the clients' settings out of the real
    // user's configuration.
    qputenv("XDG_CONFIG_HOME", home_->path().toUtf8());
    // The chat log belongs in the state folder, whatever the current folder is.
    qputenv("XDG_STATE_HOME", (home_->path() + "/state").toUtf8());
    // Moving the current folder to the sibling "elsewhere" lets twoUsersSeeEachOtherAndChat show
    // that the log is not written relative to the current folder.
    QDir(home_->path()).mkpath("elsewhere");
    QDir::setCurrent(home_->path() + "/elsewhere");
    server_ = std::make_unique<tessel::server::ChatListener>();
    // Port 0 lets the system choose a free port; tests read it back with server_->port().
    QVERIFY(server_->start(QHostAddress::LocalHost, 0));
}

void ChatSessionTest::cleanup() {
    // Destroying the server ends its connections; the finished test's Client objects are already
    // gone by then.
    server_.reset();
}

void ChatSessionTest::twoUsersSeeEachOtherAndChat() {
    Client bob(server_->port(), "Bobby", "3");
    // Waits until the server's user list has reached Bobby's window and shows only him; his view
    // is then compared whole.
    QTRY_COMPARE_WITH_TIMEOUT(labels(bob.window.peopleList()), QStringList{"Bobby"}, kWait);
    // This server has no TLS port: the chat goes in the clear, and the user is told.
    QCOMPARE(bob.view(), QStringLiteral("<vexhost> now connected for chatting\n<vexhost> this "
                                        "connection is not encrypted: no encrypted connection "
                                        "could be made, so others on the network can read the "
                                        "chat."));
    // Alice signs on second, so both lists show Bobby then Alice.
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(labels(bob.window.peopleList()), (QStringList{"Bobby", "Alice"}),
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(labels(alice.window.peopleList()), (QStringList{"Bobby", "Alice"}),
                              kWait);

    bob.say("hi Alice");
    // The input line is cleared right after Enter, without waiting for the server.
    QCOMPARE(bob.window.inputLine().text(), QString());
    // A second quick Enter finds the line already sent and sends nothing.
    QTest::keyClick(&bob.window.inputLine(), Qt::Key_Return);
    // Lines in the view keep two trailing spaces, so the expected text includes them; endsWith
    // proves the line is the last thing shown.
    QTRY_VERIFY_WITH_TIMEOUT(alice.view().endsWith("<Bobby> hi Alice  "), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<Bobby> hi Alice  "), kWait);
    // The receiving client plays BEEP for an incoming line.
    QVERIFY(alice.sounds.played.contains("BEEP"));
    // A single entry in the server's chatViewer confirms that the second Enter added nothing.
    QCOMPARE(server_->state().chatViewer.size(), std::size_t{1});

    // "/me waves" comes back as a vexhost notice: "Alice waves. " with a full stop and a trailing
    // space.
    alice.say("/me waves");
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<vexhost> Alice waves. "), kWait);
    // The incoming line is blue.
    QTextCursor cursor(bob.window.chatView().document());
    // At the end of the document, the cursor's char format is that of the last character, which
    // belongs to Alice's line.
    cursor.movePosition(QTextCursor::End);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 0, 255));

    // The log is written to the state folder set by init, under tesselchat/chat.log, each entry
    // ending in '\n'.
    QFile log(home_->path() + "/state/tesselchat/chat.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("<vexhost> Alice waves. \n"));
    // Nothing was written to the current folder, which init set to "elsewhere".
    QVERIFY(!QFile::exists(home_->path() + "/elsewhere/chat.log"));
}

void ChatSessionTest::aTakenNicknameIsReplacedAndTheUserTold() {
    Client first(server_->port(), "Bobby", "3");
    QTRY_COMPARE_WITH_TIMEOUT(first.window.peopleList().count(), 1, kWait);
    // "bobby" differs from "Bobby" only in case, yet it counts as taken, and the second client
    // ends up as "bobby2".
    Client second(server_->port(), "bobby", "7");
    // The session nickname becomes the assigned one, and later lines go out under it, as "<bobby2>
    // hello" shows.
    QTRY_COMPARE_WITH_TIMEOUT(second.session.nickname, std::string("bobby2"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!second.notices.isEmpty(), kWait);
    QCOMPARE(second.notices.front(),
             QStringLiteral("10013: The nick you chose is already in use on the Tessel Chat "
                            "server. You have been assigned a new generated nick of bobby2."));
    QTRY_COMPARE_WITH_TIMEOUT(labels(second.window.peopleList()), (QStringList{"Bobby", "bobby2"}),
                              kWait);
    second.say("hello");
    QTRY_VERIFY_WITH_TIMEOUT(first.view().endsWith("<bobby2> hello  "), kWait);
}

void ChatSessionTest::aKickedUserIsToldAndTheOthersDropHim() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(alice.window.peopleList().count(), 2, kWait);
    // Slot 1 here is Bobby, the first to sign on: the checks below see his kick from both sides.
    server_->kickSlot(1);
    // Compared whole, so the view holds only the kick notice and none of the earlier connection
    // notices.
    QTRY_COMPARE_WITH_TIMEOUT(bob.view(), QStringLiteral("<vexhost> you have been kicked."), kWait);
    // The session counts as ended as soon as the kick notice shows.
    QVERIFY(bob.controller.hasEnded());
    QTRY_COMPARE_WITH_TIMEOUT(labels(alice.window.peopleList()), QStringList{"Alice"}, kWait);
    QVERIFY(alice.view().endsWith("<vexhost> Bobby has been kicked."));
}

void ChatSessionTest::theServerClosingEndsTheSession() {
    Client bob(server_->port(), "Bobby", "3");
    QTRY_COMPARE_WITH_TIMEOUT(bob.window.peopleList().count(), 1, kWait);
    // The command toggles automatic reconnect, which starts on, as the refused sign-on test
    // checks. It is off here, so the stopped server ends the session instead of starting a retry.
    bob.window.runCommand(kAutoReconnect);
    QVERIFY(!bob.window.menus().autoReconnect());
    server_->stop();
    // With reconnect off, the view holds only "connection closed.", and the DISCONNECT sound
    // plays.
    QTRY_COMPARE_WITH_TIMEOUT(bob.view(), QStringLiteral("<vexhost> connection closed."), kWait);
    QVERIFY(bob.controller.hasEnded());
    QVERIFY(bob.sounds.played.contains("DISCONNECT"));
}

void ChatSessionTest::aRestartedServerFindsTheUsersBackInTheirRoom() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    for (Client* client : {&bob, &alice}) {
        // Each reconnect second counts as 50 ms here, so the announced 2 s wait takes about 100
        // ms.
        client->chat.reconnector().setMillisecondsPerSecond(50);
        // Both clients move to Games through the room dialog, which reads the answer; the loop
        // waits for each session to report the move before the next client moves.
        client->answer = "Games";
        client->dialogs.open(kEnterNewRoom);
        QTRY_COMPARE_WITH_TIMEOUT(client->session.currentRoom, std::string("Games"), kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(labels(alice.window.peopleList()), (QStringList{"Bobby", "Alice"}),
                              kWait);
    bob.answer = "hold on";
    // Opens a conversation window for Alice that must outlive the server restart.
    bob.dialogs.privateMessageTo("Alice");
    QTRY_VERIFY_WITH_TIMEOUT(bob.dialogs.conversation("Private Message [Alice]") != nullptr, kWait);

    // The port is kept so the server can start again where the clients will look for it.
    const quint16 port = server_->port();
    server_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().contains("<vexhost> connection lost, reconnecting in 2 s"),
                             kWait);
    // isRetrying is true while the delay runs and the server is still down.
    QVERIFY(bob.chat.reconnector().isRetrying());
    QVERIFY(server_->start(QHostAddress::LocalHost, port));

    QTRY_VERIFY_WITH_TIMEOUT(bob.view().contains("<vexhost> reconnected"), kWait);
    // After reconnecting, both clients are back in Games, not the lobby, and Bobby keeps his
    // nickname.
    QTRY_COMPARE_WITH_TIMEOUT(alice.session.currentRoom, std::string("Games"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(bob.session.currentRoom, std::string("Games"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(labels(alice.window.peopleList()).size(), 2, kWait);
    QVERIFY(labels(alice.window.peopleList()).contains("Bobby"));
    QCOMPARE(bob.session.nickname, std::string("Bobby"));
    QVERIFY(!bob.controller.hasEnded());

    // The conversation window is still there and still works.
    auto* conversation = bob.dialogs.conversation("Private Message [Alice]");
    QVERIFY(conversation != nullptr);
    // The field "1043" and button "1" of the kept conversation send a whisper, which opens the
    // matching window on Alice's side.
    conversation->findChild<QLineEdit*>("1043")->setText("back again");
    QTest::mouseClick(conversation->findChild<QPushButton*>("1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(alice.dialogs.conversation("Private Message [Bobby]") != nullptr,
                             kWait);
    bob.say("hello again");
    QTRY_VERIFY_WITH_TIMEOUT(alice.view().contains("<Bobby> hello again"), kWait);
}

void ChatSessionTest::slashCommandsWhisperAndMove() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(alice.window.peopleList().count(), 2, kWait);
    // "/msg Alice …" goes out as a whisper: Alice gets a conversation window, and the input line
    // is emptied.
    bob.say("/msg Alice is this private?");
    QTRY_VERIFY_WITH_TIMEOUT(alice.dialogs.conversation("Private Message [Bobby]") != nullptr,
                             kWait);
    QVERIFY(bob.window.inputLine().text().isEmpty());
    bob.say("/join Games");
    QTRY_COMPARE_WITH_TIMEOUT(bob.session.currentRoom, std::string("Games"), kWait);
    // An unknown slash command is reported in the view and left in the input line so it can be
    // corrected.
    bob.say("/dance");
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().contains("/dance is no command"), kWait);
    QCOMPARE(bob.window.inputLine().text(), QStringLiteral("/dance"));
    // Nothing of either reached the room as chat.
    QTest::qWait(700);
    QVERIFY(!alice.view().contains("is this private?"));
    QVERIFY(!alice.view().contains("/join"));
}

void ChatSessionTest::aKickedUserStaysOut() {
    Client bob(server_->port(), "Bobby", "3");
    QTRY_COMPARE_WITH_TIMEOUT(bob.window.peopleList().count(), 1, kWait);
    // With a 10 ms reconnect second, any retry would have begun well within the 300 ms wait below.
    bob.chat.reconnector().setMillisecondsPerSecond(10);
    server_->kickSlot(1);
    QTRY_COMPARE_WITH_TIMEOUT(bob.view(), QStringLiteral("<vexhost> you have been kicked."), kWait);
    QTest::qWait(300);
    // A kicked client starts no retry, and its view keeps only the kick notice.
    QVERIFY(!bob.chat.reconnector().isRetrying());
    QCOMPARE(bob.view(), QStringLiteral("<vexhost> you have been kicked."));
    // Once Bobby is gone, the server's user list holds one empty entry.
    QCOMPARE(server_->state().userList(), std::vector<std::string>{""});
}

// A full lobby can later succeed, so its view ends with a reconnect notice. A refused nickname
// cannot, so the client says it will not reconnect. Both views begin with "connection closed."
// before the refusal text.
void ChatSessionTest::aRefusedSignOnIsReadAndRetriedOnlyWhenItCanSucceed_data() {
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("retrying");
    QTest::newRow("the Lobby is full")
        << "The Lobby is full, please try again later."
        << "<vexhost> connection closed.\n<vexhost> The Lobby is full, please try again "
           "later.\n<vexhost> the server is full, reconnecting in 2 s\u2026"
        << true;
    QTest::newRow("a refused nickname")
        << "The nickname Bobby is not allowed."
        << "<vexhost> connection closed.\n<vexhost> The nickname Bobby is not allowed.\n"
           "<vexhost> not reconnecting: the server will not take this sign-on."
        << false;
}

void ChatSessionTest::aRefusedSignOnIsReadAndRetriedOnlyWhenItCanSucceed() {
    QFETCH(QString, refusal);
    QFETCH(QString, view);
    QFETCH(bool, retrying);
    // A server that answers every login with the refusal, its goodbye and a close,
    // all in one write as a busy network may merge them.
    QTcpServer refusing;
    QVERIFY(refusing.listen(QHostAddress::LocalHost, 0));
    connect(&refusing, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* peer = refusing.nextPendingConnection();
        // Replies once to whatever arrives: the refusal and the closing notice are encoded
        // together, and the socket closes straight after.
        connect(peer, &QTcpSocket::readyRead, peer, [peer, refusal] {
            peer->readAll();
            peer->write(QByteArray::fromStdString(
                tessel::protocol::encodeWire("<vexhost> message: " + refusal.toStdString() +
                                             "  <Vorovaz> connection closed.  ")));
            peer->disconnectFromHost();
        });
    });
    // Connects to the refusing listener instead of the chat server from init.
    Client bob(refusing.serverPort(), "Bobby", "3");
    // One real second per reconnect second, so the full-lobby retry is still waiting when
    // isRetrying is read.
    bob.chat.reconnector().setMillisecondsPerSecond(1000);
    QVERIFY(bob.window.menus().autoReconnect());
    // Compared whole, so the three notices must appear in exactly this order with nothing else.
    QTRY_COMPARE_WITH_TIMEOUT(bob.view(), view, kWait);
    QCOMPARE(bob.chat.reconnector().isRetrying(), retrying);
}

void ChatSessionTest::roomsSeparateTheChatAndWhispersFindTheirWindow() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(alice.window.peopleList().count(), 2, kWait);

    bob.answer = "Games";
    // kEnterNewRoom runs the room dialog, which takes the answer "Games".
    bob.dialogs.open(kEnterNewRoom);
    // The move waits for the server's reply, which names Bobby in Games.
    QCOMPARE(bob.session.currentRoom, std::string("The Lobby"));
    // The view is replaced by the single room notice.
    QTRY_COMPARE_WITH_TIMEOUT(bob.view(), QStringLiteral("<vexhost> Now Chatting in \"Games\""),
                              kWait);
    QCOMPARE(bob.session.currentRoom, std::string("Games"));
    // Each people list shows only the users in its own room.
    QTRY_COMPARE_WITH_TIMEOUT(labels(alice.window.peopleList()), QStringList{"Alice"}, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(labels(bob.window.peopleList()), QStringList{"Bobby"}, kWait);
    bob.say("anyone here?");
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<Bobby> anyone here?  "), kWait);
    QVERIFY(!alice.view().contains("anyone here?"));

    // The room list shows both rooms once the reply has waited out its pause.
    alice.window.runCommand(kRoomList);
    QTRY_COMPARE_WITH_TIMEOUT(alice.dialogs.roomList()->findChild<QListWidget*>("1050")->count(), 2,
                              kWait);

    bob.answer = "psst";
    bob.dialogs.privateMessageTo("Alice");
    QTRY_VERIFY_WITH_TIMEOUT(alice.dialogs.conversation("Private Message [Bobby]") != nullptr,
                             kWait);
    auto* list =
        alice.dialogs.conversation("Private Message [Bobby]")->findChild<QListWidget*>("1045");
    // The first entry of Alice's list "1045" is Bobby's whisper, tagged with his nickname.
    QCOMPARE(list->item(0)->text(), QStringLiteral("<Bobby> psst"));
    // Bobby's own whisper also opens a conversation window for Alice on his side.
    QTRY_VERIFY_WITH_TIMEOUT(bob.dialogs.conversation("Private Message [Alice]") != nullptr, kWait);
    QVERIFY(alice.sounds.played.contains("PSST"));
    // Alice's window is not the active one: the whisper reaches her desktop.
    QVERIFY(!alice.window.isActiveWindow());
    // Only the receiver gets a desktop note, recorded as title and text: "Bobby: psst".
    QCOMPARE(alice.notifier.notes, QStringList{"Bobby: psst"});
    QVERIFY(bob.notifier.notes.isEmpty());
}

void ChatSessionTest::aClickedNoteOpensItsConversation() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    Client carol(server_->port(), "Carol", "5");
    QTRY_COMPARE_WITH_TIMEOUT(alice.window.peopleList().count(), 3, kWait);
    // Carol's line names Alice; together with Bobby's whisper, it gives Alice two notes.
    carol.say("Alice, look at this");
    bob.answer = "psst";
    bob.dialogs.privateMessageTo("Alice");
    // In whichever order the two arrive.
    QTRY_COMPARE_WITH_TIMEOUT(alice.notifier.keys.size(), 2, kWait);
    QStringList keys = alice.notifier.keys;
    QStringList notes = alice.notifier.notes;
    keys.sort();
    notes.sort();
    // A key is "line:" or "whisper:" followed by the sender, so each sender's note can be clicked
    // or withdrawn on its own.
    QCOMPARE(keys, (QStringList{"line:Carol", "whisper:Bobby"}));
    QCOMPARE(notes, (QStringList{"Bobby: psst", "Carol: Alice, look at this"}));

    // The whisper's conversation, put away meanwhile, comes forward with the click.
    auto* conversation = alice.dialogs.conversation("Private Message [Bobby]");
    QVERIFY(conversation != nullptr);
    // Both windows are hidden, so the click's effect can be seen: both must be shown again.
    conversation->hide();
    alice.window.hide();
    // The checks right after the click do not wait, so the windows are shown during the click
    // itself.
    alice.notifier.click("whisper:Bobby");
    QVERIFY(alice.window.isVisible());
    QVERIFY(conversation->isVisible());
    // Once the conversation is the active window, its note goes.
    conversation->activateWindow();
    QTRY_VERIFY(alice.notifier.withdrawn.contains("whisper:Bobby"));
    // Cleared so the next check can compare the list exactly.
    alice.notifier.withdrawn.clear();

    // The line that named her is in the chat view: once the window is active the note goes.
    alice.window.hide();
    alice.notifier.click("line:Carol");
    QVERIFY(alice.window.isVisible());
    // Sending WindowActivate directly makes the window react as if activated, without depending on
    // the window manager; sendEvent delivers it before returning.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&alice.window, &activate);
    QCOMPARE(alice.notifier.withdrawn, QStringList{"line:Carol"});
}

void ChatSessionTest::theTrayKeepsTheChatGoing() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(bob.window.peopleList().count(), 2, kWait);
    // Counts whether closing the window asks to end the program.
    QSignalSpy quit(&bob.window, &MainWindow::quitRequested);

    // Lines that come while the window is not looked at are counted in the tray's tooltip.
    const QString before = bob.chat.tray().toolTip();
    alice.say("one");
    alice.say("two");
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<Alice> two  "), kWait);
    QVERIFY(bob.chat.tray().toolTip().contains(" unread lines"));
    QVERIFY(bob.chat.tray().toolTip() != before);

    // Kept in the tray, closing the window only hides it, and the chat goes on.
    bob.window.setTrayShown(true);
    // runCommand(kKeepInTray) toggles the option: on here, off again further down.
    bob.window.runCommand(kKeepInTray);
    QVERIFY(bob.session.options.keepInTray);
    bob.window.close();
    QVERIFY(!bob.window.isVisible());
    QCOMPARE(quit.count(), 0);
    alice.say("still there?");
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<Alice> still there?  "), kWait);
    // Tray menu actions are found by object name; "trayShow" brings the window back.
    bob.chat.tray().menu().findChild<QAction*>("trayShow")->trigger();
    QVERIFY(bob.window.isVisible());
    QSignalSpy dialogs(&bob.window, &MainWindow::dialogRequested);
    // "trayAway" emits dialogRequested once, carrying kAwayRobot as its first argument.
    bob.chat.tray().menu().findChild<QAction*>("trayAway")->trigger();
    QCOMPARE(dialogs.count(), 1);
    QCOMPARE(dialogs.first().first().toInt(), int(kAwayRobot));

    // Not kept in the tray, closing ends the chat as before.
    bob.window.runCommand(kKeepInTray);
    bob.window.close();
    // With the option off again, the same close requests the quit once.
    QCOMPARE(quit.count(), 1);
}

void ChatSessionTest::exitingTellsTheOthers() {
    Client bob(server_->port(), "Bobby", "3");
    Client alice(server_->port(), "Alice", "12");
    QTRY_COMPARE_WITH_TIMEOUT(bob.window.peopleList().count(), 2, kWait);
    QSignalSpy quits(&alice.window, &MainWindow::quitRequested);
    // The exit confirmation takes its yes from the prepared answers.
    alice.prompts.answers = {true};
    alice.window.runCommand(kExit);
    QVERIFY(quits.wait(kWait));
    // The others get a disconnect notice, and the user drops from their lists.
    QTRY_VERIFY_WITH_TIMEOUT(bob.view().endsWith("<vexhost> Alice has disconnected."), kWait);
    QCOMPARE(labels(bob.window.peopleList()), QStringList{"Bobby"});
    // The server keeps Bobby as "Bobby(3 )", nickname and character, followed by one empty entry.
    QCOMPARE(server_->state().userList(), (std::vector<std::string>{"Bobby(3 )", ""}));
}

void ChatSessionTest::noLineAnyoneSendsSpeaksForTheServerOrAnotherUser() {
    Client anne(server_->port(), "Anne", "3");
    Client bobby(server_->port(), "Bobby", "5");
    Client eve(server_->port(), "Evelyn", "7");
    // RawPeer writes wire lines directly, so it can send lines the client itself would refuse to
    // send.
    RawPeer mallory(server_->port());
    QVERIFY(mallory.waitConnected());
    // A login sent by hand: nickname and character in the form the server lists them, like
    // "Bobby(3 )".
    mallory.send("<LOGIN> Mallory(9 )");
    const QStringList everybody = {"Anne", "Bobby", "Evelyn", "Mallory"};
    for (Client* client : {&anne, &bobby}) {
        // Waits until all four users, Mallory included, are listed before any line is sent.
        QTRY_COMPARE_WITH_TIMEOUT(labels(client->window.peopleList()), everybody, kWait);
    }

    // Typed into the input line: the client sends none of them.
    for (const char* forged :
         {"<Vorovaz> connection closed", "/me Anne has been kicked.", "/me Bobby has disconnected.",
          "ADDN> lol", "/me <WHISP><TO:Bobby><FROM: Anne>;<Anne> hi", "<ERR-DUPENAME> Evil(3 )",
          "/me <ONLINE? Bobby"}) {
        // Each line goes through Evelyn's input line, as a user would type it.
        eve.say(forged);
    }
    // Sent as they are by a peer that does not care for the client's rules.
    for (const char* forged :
         {"<CURROOM:The Lobby><Mallory> <Vorovaz> connection closed  <END>",
          "<Vorovaz> connection closed.  ", "<vexhost> Anne has been kicked.",
          "<CURROOM:The Lobby><vexhost> Mallory Anne has been kicked.. <END>",
          "<vexhost> Bobby has disconnected.", "<CURROOM:The Lobby><Mallory> ADDN> lol  <END>",
          "<WHISP><TO:Bobby><FROM: Anne>;<Anne> forged", "<ERR-DUPENAME> Evil(3 )",
          "<ONLINE?Snowy>Bobby<NO>", "<CURROOM:The Lobby><Anne> I am not Anne  <END>"}) {
        mallory.send(forged);
        QTest::qWait(20);
    }
    // Both final lines travel after the earlier ones on the same connections, so once both show,
    // the earlier lines have been handled too.
    eve.say("/me checks in");
    mallory.send("<CURROOM:The Lobby><Mallory> last  <END>");
    for (Client* client : {&anne, &bobby}) {
        QTRY_VERIFY_WITH_TIMEOUT(client->view().contains("<vexhost> Evelyn checks in. ") &&
                                     client->view().contains("<Mallory> last  "),
                                 kWait);
        QVERIFY(!client->controller.hasEnded());
        QCOMPARE(labels(client->window.peopleList()), everybody);
        QVERIFY(client->prompts.boxes.empty());
        QVERIFY(client->notices.isEmpty());
        QVERIFY(client->dialogs.conversation("Private Message [Anne]") == nullptr);
        QVERIFY(!client->view().contains("I am not Anne"));
        QVERIFY(client->window.inputLine().isEnabled());
    }
    // The duplicate-name lines left both nicknames unchanged.
    QCOMPARE(anne.session.nickname, std::string("Anne"));
    QCOMPARE(bobby.session.nickname, std::string("Bobby"));
    QCOMPARE(server_->state().chatViewer.size(), std::size_t{2});
}

QTEST_MAIN(ChatSessionTest)
#include "tst_chat_session.moc"
