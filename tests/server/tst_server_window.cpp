/*
 * Drives a ServerWindow end to end under QtTest and checks a few free helpers beside it. Before
 * every test, init points XDG_STATE_HOME at a new temporary folder and builds and shows a window
 * wired to recording prompts and sounds, whose boxes, answers and played lists the tests read and
 * set. Tests press the window's controls, found by their numeric id used as object name, or
 * trigger actions found by name. Loopback RawPeers connect and sign on with a LOGIN line, and QTRY
 * macros wait for the lists or the peers' received text to change. One test builds a second window
 * over the same folder to show that rooms and bans outlast a stop.
 */
#include "server/window/command_dialog.h"
#include "server/window/server_dialogs.h"
#include "server/window/server_window.h"
#include "tests/support/raw_peer.h"
#include "tests/support/recording_prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tessel::server;
using Icon = tessel::platform::Prompts::Icon;

namespace {

// Milliseconds each QTRY_* macro waits before failing; changes driven by peer traffic only appear
// once the event loop has handled it.
constexpr int kWait = 5000;

// Collects every row's text in order so a whole list is compared in one QCOMPARE; blank rows come
// back as empty strings, which the kick and exit tests depend on.
QStringList rows(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

} // namespace

// One fixture for all slots; QtTest runs init before and cleanup after each slot, so no test sees
// another's window, prompts, sounds or stored rooms and bans.
class ServerWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addressQuestion_data();
    void addressQuestion();
    void machineAddressesOfBothKinds_data();
    void machineAddressesOfBothKinds();
    void startAndStopAlternate();
    void aTakenPortIsShownAndTheWindowStaysIdle();
    void hostMessageReachesEveryPeerAndIsCut();
    void kickClosesThePeerAndBlanksItsLines();
    void kickWithoutAUserIsRefused();
    void aUsersMenuChokesAndUnchokes();
    void aUsersMenuBansAndTheBansDialogLifts();
    void operatorCommandsRunFromTheWindow();
    void roomsAndBansLastAcrossAStop();
    void roomEditsFollowTheirRules_data();
    void roomEditsFollowTheirRules();
    void roomsAddedWhileIdleStayBehindTheLobby();
    void exitAsksAndSaysGoodbye();
    void helpDialogShowsItsTexts();
    void dialogUnitsFollowTheFont_data();
    void dialogUnitsFollowTheFont();

private:
    // Looks a child up by the decimal form of its id, so a control's id is also its object name;
    // findChild gives nullptr when no child of that name and type exists.
    template <typename W> W* control(int id) { return window_->findChild<W*>(QString::number(id)); }
    void click(int id) { QTest::mouseClick(control<QPushButton>(id), Qt::LeftButton); }
    // Returns the peer whether or not it connected, so a failed connection shows up as a later
    // QTRY timeout on its text.
    std::unique_ptr<RawPeer> signOn(const QByteArray& tag);

    // Every box the window shows is appended to boxes; answers must be set before an action that
    // asks a question.
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
    // Owns the folder the window keeps its state in; it is replaced, and the old folder removed,
    // only at the next init.
    std::unique_ptr<QTemporaryDir> state_;
    // Reset in cleanup so each test's listener is closed before the next test builds its own
    // window.
    std::unique_ptr<ServerWindow> window_;
};

void ServerWindowTest::init() {
    // Drops the boxes and answers left by the previous test.
    prompts_ = {};
    sounds_.played.clear();
    // Every test starts with no rooms or bans kept from another.
    state_ = std::make_unique<QTemporaryDir>();
    // Set before the window is built, so whatever it stores of rooms and bans lands in this test's
    // folder.
    qputenv("XDG_STATE_HOME", state_->path().toUtf8());
    // Port 0 asks the system for a free port; signOn and the second-window test read the real one
    // back through port().
    window_ = std::make_unique<ServerWindow>(prompts_, sounds_, QHostAddress::LocalHost, 0);
    // Shown so that closing can be checked through isVisible in the exit test.
    window_->show();
}

void ServerWindowTest::cleanup() {
    window_.reset();
}

std::unique_ptr<RawPeer> ServerWindowTest::signOn(const QByteArray& tag) {
    auto peer = std::make_unique<RawPeer>(window_->port());
    // The LOGIN line is sent only after the connection is up; the tag, such as "Bobby(3 )", then
    // appears verbatim in the user list.
    if (peer->waitConnected()) {
        peer->send("<LOGIN> " + tag);
    }
    return peer;
}

void ServerWindowTest::addressQuestion_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

// offerAddress asks one question; the single answer decides whether the label shows
// machineAddress() or stays at 0.0.0.0.
void ServerWindowTest::addressQuestion() {
    QFETCH(bool, yes);
    prompts_.answers = {yes};
    window_->offerAddress();
    QCOMPARE(prompts_.boxes.size(), std::size_t{1});
    QCOMPARE(prompts_.boxes[0].caption, QStringLiteral("Aquire IP?"));
    QCOMPARE(
        prompts_.boxes[0].text,
        QStringLiteral("Would you like Tessel Chat Server to aquire your current IP address?"));
    QCOMPARE(control<QLabel>(kAddressLabel)->text(),
             yes ? machineAddress() : QStringLiteral("0.0.0.0"));
}

void ServerWindowTest::machineAddressesOfBothKinds_data() {
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("pages");
    QTest::newRow("both kinds") << QStringList{"127.0.0.1",   "::1",         "fe80::1",
                                               "192.168.1.5", "2001:db8::5", "10.0.0.2"}
                                << "192.168.1.5\n2001:db8::5"
                                << "http://192.168.1.5:6389/\nhttp://[2001:db8::5]:6389/";
    QTest::newRow("IPv4 only") << QStringList{"127.0.0.1", "::1", "fe80::1", "192.168.1.5"}
                               << "192.168.1.5"
                               << "http://192.168.1.5:6389/";
    QTest::newRow("IPv6 only") << QStringList{"::1", "fe80::1", "fd00::2"} << "fd00::2"
                               << "http://[fd00::2]:6389/";
    QTest::newRow("loopback only") << QStringList{"127.0.0.1", "::1"} << "0.0.0.0"
                                   << "http://127.0.0.1:6389/";
}

// Turns each string into a QHostAddress and checks both descriptions from the same list.
void ServerWindowTest::machineAddressesOfBothKinds() {
    QFETCH(QStringList, addresses);
    QFETCH(QString, shown);
    QFETCH(QString, pages);
    QList<QHostAddress> list;
    for (const QString& address : addresses) {
        list << QHostAddress(address);
    }
    QCOMPARE(describeMachineAddresses(list), shown);
    QCOMPARE(describePageAddresses(list, 6389), pages);
}

// Start and Stop are enabled opposite each other: starting opens the plain, TLS and, when built
// in, web listeners, and stopping closes every peer with a final line and empties the user and
// room lists.
void ServerWindowTest::startAndStopAlternate() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Tessel Chat Server"));
    QCOMPARE(window_->objectName(), QStringLiteral("Tessel_Server60"));
    QVERIFY(control<QPushButton>(kStartButton)->isEnabled());
    QVERIFY(!control<QPushButton>(kStopButton)->isEnabled());

    click(kStartButton);
    QVERIFY(window_->listener().isServing());
    // Encrypted connections beside, with a certificate of the window's own.
    QVERIFY(window_->listener().tlsPort() != 0);
    QVERIFY(window_->listener().tlsFingerprint().startsWith("SHA256:"));
    // Starting shows no box; the fingerprint is only told when the fingerprint action is
    // triggered.
    QVERIFY(prompts_.boxes.empty());
    window_->findChild<QAction*>("fingerprint")->trigger();
    QCOMPARE(prompts_.boxes.size(), std::size_t{1});
    // The box's text ends with a blank line and then the fingerprint itself.
    QVERIFY(prompts_.boxes[0].text.endsWith("\n\n" + window_->listener().tlsFingerprint()));
    prompts_.boxes.clear();
    // The chat page for browsers beside, its address told on asking; none in
    // a build without it.
    QCOMPARE(window_->listener().webPort() != 0, tessel::server::WebDoors::isBuiltIn());
    if (tessel::server::WebDoors::isBuiltIn()) {
        window_->findChild<QAction*>("page")->trigger();
        const QString told = prompts_.boxes.at(0).text;
        QVERIFY(told.contains(QStringLiteral(":%1/").arg(window_->listener().webPort())));
        // Served on loopback alone, no other address of this machine is offered.
        const QStringList offered = told.split('\n').filter("http://");
        QCOMPARE(
            offered,
            QStringList{QStringLiteral("http://127.0.0.1:%1/").arg(window_->listener().webPort())});
        prompts_.boxes.clear();
    }
    QVERIFY(!control<QPushButton>(kStartButton)->isEnabled());
    QVERIFY(control<QPushButton>(kStopButton)->isEnabled());
    // A running server always starts with The Lobby as its only room.
    QCOMPARE(rows(control<QListWidget>(kRoomList)), QStringList{"The Lobby"});

    auto bob = signOn("Bobby(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Bobby(3 )"},
                              kWait);
    // The IP list keeps one row per user row; the member-strings list keeps one row per room, each
    // member written after a blank and followed by a semicolon.
    QCOMPARE(rows(control<QListWidget>(kIpList)), QStringList{"127.0.0.1"});
    QCOMPARE(rows(control<QListWidget>(kMemberStrings)), QStringList{" Bobby(3 );"});
    QVERIFY(sounds_.played.contains("CONNECT"));

    click(kStopButton);
    // The peer's text ends with the closing line, so it is the last thing sent before the socket
    // closes.
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().endsWith("<Vorovaz> connection closed.  "), kWait);
    QVERIFY(control<QPushButton>(kStartButton)->isEnabled());
    QVERIFY(!control<QPushButton>(kStopButton)->isEnabled());
    QCOMPARE(control<QListWidget>(kUserList)->count(), 0);
    QCOMPARE(control<QListWidget>(kRoomList)->count(), 0);
    // CONNECT was played when the peer signed on; stopping ends with DISCONNECT.
    QCOMPARE(sounds_.played.last(), QStringLiteral("DISCONNECT"));
}

void ServerWindowTest::aTakenPortIsShownAndTheWindowStaysIdle() {
    click(kStartButton);
    // A second window on the port the first is already listening on; it lives on the stack and is
    // destroyed at the end of the test.
    ServerWindow second(prompts_, sounds_, QHostAddress::LocalHost, window_->port());
    QTest::mouseClick(second.findChild<QPushButton*>(QString::number(kStartButton)),
                      Qt::LeftButton);
    // Exactly one box: the first window's start showed none, and the failed start shows one error
    // naming the port.
    QCOMPARE(prompts_.boxes.size(), std::size_t{1});
    QCOMPARE(prompts_.boxes[0].caption, QStringLiteral("tessel chat server"));
    QVERIFY(prompts_.boxes[0].text.startsWith(
        QStringLiteral("error: could not listen on port %1").arg(window_->port())));
    QCOMPARE(prompts_.boxes[0].icon, Icon::Error);
    QVERIFY(!second.listener().isServing());
    // After the failure Start stays enabled and nothing is served, so the window can be started
    // again.
    QVERIFY(second.findChild<QPushButton*>(QString::number(kStartButton))->isEnabled());
}

void ServerWindowTest::hostMessageReachesEveryPeerAndIsCut() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    auto al = signOn("Alan(5 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)),
                              (QStringList{"Bobby(3 )", "Alan(5 )"}), kWait);
    auto* edit = control<QLineEdit>(kHostMessageEdit);
    // A limit of 70 characters means longer host messages are cut by the edit itself.
    QCOMPARE(edit->maxLength(), 70);
    QTest::keyClicks(edit, "welcome all");
    QTest::keyClick(edit, Qt::Key_Return);
    // Return sends the text to every connected peer, not only the selected one.
    for (RawPeer* peer : {bob.get(), al.get()}) {
        QTRY_VERIFY_WITH_TIMEOUT(peer->received().endsWith("<vexhost> message: welcome all  "),
                                 kWait);
    }
    // After sending, the edit is emptied, the text is copied to the clipboard, BEEP is played and
    // the chat viewer stays empty.
    QCOMPARE(edit->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("welcome all"));
    QCOMPARE(sounds_.played.last(), QStringLiteral("BEEP"));
    QVERIFY(rows(control<QListWidget>(kChatViewer)).isEmpty());

    // An empty edit sends nothing.
    sounds_.played.clear();
    // With the edit empty, pressing the send button plays nothing, which shows no message went
    // out.
    click(kOkOrSend);
    QVERIFY(sounds_.played.isEmpty());
}

void ServerWindowTest::kickClosesThePeerAndBlanksItsLines() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Bobby(3 )"},
                              kWait);
    auto al = signOn("Alan(5 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)),
                              (QStringList{"Bobby(3 )", "Alan(5 )"}), kWait);

    // Row 0 is Bobby, the first to sign on; this test waits for each sign-on in turn so the rows
    // come in that order.
    control<QListWidget>(kUserList)->setCurrentRow(0);
    click(kKickButton);
    // Both peers are told of the kick, the kicked one before its socket is closed.
    QTRY_VERIFY_WITH_TIMEOUT(al->received().contains("<vexhost> Bobby has been kicked."), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("<vexhost> Bobby has been kicked."), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(bob->socket().state(), QAbstractSocket::UnconnectedState, kWait);
    // The kicked user's row in the user and IP lists is blanked rather than removed, so Alan stays
    // at row 1; the member string loses Bobby entirely.
    QCOMPARE(rows(control<QListWidget>(kUserList)), (QStringList{"", "Alan(5 )"}));
    QCOMPARE(rows(control<QListWidget>(kIpList)), (QStringList{"", "127.0.0.1"}));
    QCOMPARE(rows(control<QListWidget>(kMemberStrings)), QStringList{" Alan(5 );"});
    QVERIFY(prompts_.boxes.empty());
}

void ServerWindowTest::aUsersMenuChokesAndUnchokes() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    auto al = signOn("Alan(5 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)),
                              (QStringList{"Bobby(3 )", "Alan(5 )"}), kWait);
    // The entries below are triggered by index, so their order is what the test relies on: 0 kick,
    // 1 ban for an hour, 2 ban until lifted, 3 choke, 4 choke for ten minutes, 5 unchoke.
    auto* menu = window_->findChild<QMenu*>("userMenu");
    QVERIFY(menu != nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << action->text();
    }
    QCOMPARE(entries, (QStringList{"&Kick", "Ban for 1 &Hour", "Ban until &Lifted", "&Choke",
                                   "Choke for 10 &Minutes", "&Unchoke"}));
    // Row 1 is Alan; choking goes to the selected row.
    control<QListWidget>(kUserList)->setCurrentRow(1);
    menu->actions().at(3)->trigger();
    // The choke is announced to the room, so Bobby sees it too.
    QTRY_VERIFY_WITH_TIMEOUT(
        bob->received().contains("<CURROOM:The Lobby><vexhost> Alan has been choked. <END>"),
        kWait);
    menu->actions().at(4)->trigger();
    // The timed choke is also told to the choked user as a private message naming the ten minutes.
    QTRY_VERIFY_WITH_TIMEOUT(
        al->received().contains("<vexhost> message: you are choked by the operator for 10 "
                                "minutes  "),
        kWait);
    menu->actions().at(5)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(
        al->received().contains("<CURROOM:The Lobby><vexhost> Alan has been unchoked. <END>"),
        kWait);
    // Choking and unchoking leave the user list untouched.
    QCOMPARE(rows(control<QListWidget>(kUserList)), (QStringList{"Bobby(3 )", "Alan(5 )"}));
}

void ServerWindowTest::operatorCommandsRunFromTheWindow() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Bobby(3 )"},
                              kWait);
    // The action opens a CommandDialog named "commands"; each Return in its field runs the line
    // typed and clears it for the next.
    window_->findChild<QAction*>("commands")->trigger();
    auto* dialog = window_->findChild<CommandDialog*>("commands");
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QTest::keyClicks(&dialog->field(), "announce Exams start at nine");
    QTest::keyClick(&dialog->field(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().contains("<vexhost> message: Exams start at nine  "),
                             kWait);
    QTest::keyClicks(&dialog->field(), "whispers off");
    QTest::keyClick(&dialog->field(), Qt::Key_Return);
    QTest::keyClicks(&dialog->field(), "history clear Nowhere");
    QTest::keyClick(&dialog->field(), Qt::Key_Return);
    // Answers build up a transcript: each command echoed after "> ", then its reply on the next
    // line, errors included, as for the unknown room Nowhere.
    QCOMPARE(dialog->answers(),
             QStringLiteral("> announce Exams start at nine\nannounced to everyone, and kept for "
                            "whoever joins a room\n> whispers off\nprivate messages "
                            "are turned off everywhere\n> history clear Nowhere\nerror: there is "
                            "no room called Nowhere"));
    // The whispers command changes the listener's controls, not only the transcript.
    QVERIFY(window_->listener().controls().whispersOffEverywhere());
}

void ServerWindowTest::aUsersMenuBansAndTheBansDialogLifts() {
    click(kStartButton);
    auto troll = signOn("Troll(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Troll(3 )"},
                              kWait);
    control<QListWidget>(kUserList)->setCurrentRow(0);
    // Entry 1 bans for an hour, which also kicks the user.
    window_->findChild<QMenu*>("userMenu")->actions().at(1)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(troll->received().contains("<vexhost> Troll has been kicked."), kWait);
    // This peer never signs on; the ban covers its address, so it is told so as soon as it
    // connects.
    auto again = std::make_unique<RawPeer>(window_->port());
    QTRY_VERIFY_WITH_TIMEOUT(
        again->received().contains("<vexhost> message: You are banned from this server.  "), kWait);

    window_->findChild<QAction*>("bans")->trigger();
    auto* dialog = window_->findChild<QDialog*>("bansDialog");
    QVERIFY(dialog != nullptr);
    auto* list = dialog->findChild<QListWidget*>("bansList");
    // One ban by nickname and one by address; only the start of each expiry time is checked, since
    // the rest depends on the clock.
    QCOMPARE(list->count(), 2);
    QVERIFY(list->item(0)->text().startsWith("Troll (nickname) until 20"));
    QVERIFY(list->item(1)->text().startsWith("127.0.0.1 (address) until 20"));
    // Row 0 is selected each time because lifting removes the row and the second ban moves up into
    // it.
    for (int i = 0; i < 2; ++i) {
        list->setCurrentRow(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>("lift"), Qt::LeftButton);
    }
    QCOMPARE(list->count(), 0);
    auto back = signOn("Troll(3 )");
    // Once both bans are lifted the same name and address can sign on again, and the server
    // answers with text holding U1=Troll(3 ).
    QTRY_VERIFY_WITH_TIMEOUT(back->received().contains("U1=Troll(3 )"), kWait);
    QVERIFY(prompts_.boxes.empty());
}

void ServerWindowTest::roomsAndBansLastAcrossAStop() {
    click(kStartButton);
    control<QLineEdit>(kRoomNameEdit)->setText("Games");
    click(kAddRoomButton);
    auto troll = signOn("Troll(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Troll(3 )"},
                              kWait);
    control<QListWidget>(kUserList)->setCurrentRow(0);
    // Entry 2 bans until lifted, which also kicks and disconnects the user.
    window_->findChild<QMenu*>("userMenu")->actions().at(2)->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(troll->socket().state(), QAbstractSocket::UnconnectedState, kWait);

    // Another window, as after the program was started again.
    window_ = std::make_unique<ServerWindow>(prompts_, sounds_, QHostAddress::LocalHost, 0);
    window_->show();
    click(kStartButton);
    // The added room comes back after The Lobby, and the address ban still turns a new connection
    // away.
    QCOMPARE(rows(control<QListWidget>(kRoomList)), (QStringList{"The Lobby", "Games"}));
    auto again = std::make_unique<RawPeer>(window_->port());
    QTRY_VERIFY_WITH_TIMEOUT(
        again->received().contains("<vexhost> message: You are banned from this server.  "), kWait);
    QVERIFY(prompts_.boxes.empty());
}

void ServerWindowTest::kickWithoutAUserIsRefused() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Bobby(3 )"},
                              kWait);
    // No row is selected yet, so this first kick is refused.
    click(kKickButton);
    bob->send("<EXIT> Bobby(3 )");
    // An EXIT line leaves a blank row behind, as a kick does.
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{""}, kWait);
    control<QListWidget>(kUserList)->setCurrentRow(0);
    // Selecting the blank row is refused the same way, giving a second identical box.
    click(kKickButton);
    QCOMPARE(prompts_.boxes.size(), std::size_t{2});
    for (const auto& box : prompts_.boxes) {
        QCOMPARE(box.caption, QStringLiteral("tessel chat server"));
        QCOMPARE(box.text, QStringLiteral("error: choose a person to kick from chat."));
    }
}

void ServerWindowTest::roomEditsFollowTheirRules_data() {
    // Each step is "+name" to type a name and press Add, "-row" to select that row and press
    // Remove, or "login" to sign a peer on. "--1" gives mid(1) "-1", and setCurrentRow(-1) clears
    // the selection.
    QTest::addColumn<QStringList>("steps"); // "+name", "-row", "login"
    QTest::addColumn<QStringList>("rooms");
    QTest::addColumn<QString>("error");
    QTest::newRow("add") << QStringList{"+Games"} << QStringList{"The Lobby", "Games"} << "";
    QTest::newRow("add twice") << QStringList{"+Games", "+Games"}
                               << QStringList{"The Lobby", "Games"}
                               << "error: there is a room of that name already.";
    // U+0430 is a Cyrillic letter drawn like a Latin a; with case ignored, "GаMES" counts as
    // Games.
    QTest::newRow("add a look-alike")
        << QStringList{"+Games", "+G\u0430MES"} << QStringList{"The Lobby", "Games"}
        << "error: there is a room of that name already.";
    QTest::newRow("add with a blank at its end")
        << QStringList{"+Games "} << QStringList{"The Lobby"}
        << "error: a room name must be 1 to 40 bytes long, cannot begin or end with a blank and "
           "cannot hold <, >, :, ;, =, //, control characters or invisible characters.";
    // A no-break space and a double blank are treated alike, so the second name counts as the
    // first.
    QTest::newRow("add a look-alike with folded blanks")
        << QStringList{"+The  Games", "+the\u00a0g\u0430mes"}
        << QStringList{"The Lobby", "The  Games"} << "error: there is a room of that name already.";
    QTest::newRow("add without a name")
        << QStringList{"+"} << QStringList{"The Lobby"}
        << "error: please enter a room name to add to the room list";
    QTest::newRow("remove") << QStringList{"+Games", "-1"} << QStringList{"The Lobby"} << "";
    QTest::newRow("remove without a selection")
        << QStringList{"+Games", "--1"} << QStringList{"The Lobby", "Games"}
        << "error: select a room to remove from the room list.";
    QTest::newRow("remove the default room") << QStringList{"-0"} << QStringList{"The Lobby"}
                                             << "error: you cannot delete the default room";
    // With someone in The Lobby, the members error is the one shown, not the default-room one.
    QTest::newRow("remove the Lobby with people in it")
        << QStringList{"login", "-0"} << QStringList{"The Lobby"}
        << "error: you cannot delete a room with members in it";
}

void ServerWindowTest::roomEditsFollowTheirRules() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, rooms);
    QFETCH(QString, error);
    click(kStartButton);
    std::unique_ptr<RawPeer> bob;
    // Steps run in order against one running server; a later step sees the rooms left by the
    // earlier ones.
    for (const auto& step : steps) {
        if (step == "login") {
            bob = signOn("Bobby(3 )");
            QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)),
                                      QStringList{"Bobby(3 )"}, kWait);
        } else if (step.startsWith('+')) {
            control<QLineEdit>(kRoomNameEdit)->setText(step.mid(1));
            click(kAddRoomButton);
        } else {
            control<QListWidget>(kRoomList)->setCurrentRow(step.mid(1).toInt());
            click(kRemoveRoomButton);
        }
    }
    QCOMPARE(rows(control<QListWidget>(kRoomList)), rooms);
    // An empty expected error means no box at all; otherwise exactly one error box with this
    // caption and text.
    if (error.isEmpty()) {
        QVERIFY(prompts_.boxes.empty());
    } else {
        QCOMPARE(prompts_.boxes.size(), std::size_t{1});
        QCOMPARE(prompts_.boxes[0].caption, QStringLiteral("tessel chat server"));
        QCOMPARE(prompts_.boxes[0].text, error);
        QCOMPARE(prompts_.boxes[0].icon, Icon::Error);
    }
}

void ServerWindowTest::roomsAddedWhileIdleStayBehindTheLobby() {
    control<QLineEdit>(kRoomNameEdit)->setText("Games");
    click(kAddRoomButton);
    // While idle the list holds only the added room; The Lobby is put in front of it when the
    // server starts.
    QCOMPARE(rows(control<QListWidget>(kRoomList)), QStringList{"Games"});
    click(kStartButton);
    QCOMPARE(rows(control<QListWidget>(kRoomList)), (QStringList{"The Lobby", "Games"}));
    auto bob = signOn("Bobby(3 )");
    // One member-string row per room: Bobby is in The Lobby, and Games has an empty row.
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kMemberStrings)),
                              (QStringList{" Bobby(3 );", ""}), kWait);
}

void ServerWindowTest::exitAsksAndSaysGoodbye() {
    click(kStartButton);
    auto bob = signOn("Bobby(3 )");
    QTRY_COMPARE_WITH_TIMEOUT(rows(control<QListWidget>(kUserList)), QStringList{"Bobby(3 )"},
                              kWait);

    // Answering no to the shutdown question keeps the window open and serving.
    prompts_.answers = {false};
    window_->close();
    QVERIFY(window_->isVisible());
    QCOMPARE(prompts_.boxes.back().caption, QStringLiteral("Shutdown Server"));
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("Do you wish to shutdown the Tessel Chat Server?"));

    prompts_.answers = {true};
    // The Exit action carries kCancel as its name; with yes answered, it hides the window, sets
    // result 1 and closes every peer with the final line.
    auto* exit = window_->findChild<QAction*>(QString::number(kCancel));
    QCOMPARE(exit->text(), QStringLiteral("&Exit"));
    exit->trigger();
    QVERIFY(!window_->isVisible());
    QCOMPARE(window_->result(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bob->received().endsWith("<Vorovaz> connection closed.  "), kWait);
}

void ServerWindowTest::helpDialogShowsItsTexts() {
    auto* help = window_->findChild<QAction*>(QString::number(kHelpCommand));
    QCOMPARE(help->text(), QStringLiteral("&Help..."));
    help->trigger();
    QDialog* dialog = nullptr;
    // The dialog is looked for by its name "1001" and may only appear once the event loop runs,
    // hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = window_->findChild<QDialog*>("1001")) != nullptr, kWait);
    QVERIFY(dialog->isVisible());
    auto* title = dialog->findChild<QLabel*>(QString::number(kHelpTitle));
    QCOMPARE(title->text(), QStringLiteral("Tessel Server Help"));
    QVERIFY(title->font().bold());
    QStringList texts;
    for (auto* label : dialog->findChildren<QLabel*>()) {
        texts << label->text();
    }
    QVERIFY(texts.contains("Stopping a Chat - click on the \"stop server\" button."));
    // The button named "1" closes the dialog, and it is deleted as well as hidden, since findChild
    // no longer finds it.
    QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window_->findChild<QDialog*>("1001") == nullptr, kWait);
}

void ServerWindowTest::dialogUnitsFollowTheFont_data() {
    QTest::addColumn<int>("charWidth");
    QTest::addColumn<int>("charHeight");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    // Horizontal values are scaled by charWidth/4 and vertical ones by charHeight/8, rounded to
    // nearest: for 6x13, x 77*6/4 = 115.5 gives 116, y 15*13/8 = 24.375 gives 24, width 46*6/4 =
    // 69, height 17*13/8 = 27.625 gives 28.
    QTest::newRow("classic 6x13") << 6 << 13 << QRect(77, 15, 46, 17) << QRect(116, 24, 69, 28);
    QTest::newRow("larger font 8x16")
        << 8 << 16 << QRect(6, 212, 175, 36) << QRect(12, 424, 350, 72);
    // With 7x14, four units across give exactly 7 pixels and eight units down give 14.
    QTest::newRow("origin") << 7 << 14 << QRect(0, 0, 4, 8) << QRect(0, 0, 7, 14);
}

void ServerWindowTest::dialogUnitsFollowTheFont() {
    QFETCH(int, charWidth);
    QFETCH(int, charHeight);
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    QCOMPARE(tessel::platform::DialogUnits(charWidth, charHeight).toPixels(units), pixels);
}

// Builds a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(ServerWindowTest)
#include "tst_server_window.moc"
