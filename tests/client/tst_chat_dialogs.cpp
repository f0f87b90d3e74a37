/*
 * Checks the client's dialog layer: the whisper and room-change lines with their error texts, the
 * one-line windows opened by menu commands, room changes that wait for a server reply or move
 * after a timeout, the room list, the away robot's repeated lines, private-message windows per
 * peer, and names sent back byte for byte. Each test gets a fresh owner widget, a session for Bob
 * (character 7) in The Lobby, an outbox that records each line instead of sending it, and a
 * ChatDialogs whose modal runner records the dialog's object name and focused control, fills its
 * empty edits with the queued answer and clicks button 1.
 */
#include "client/dialogs/away_robot.h"
#include "client/dialogs/chat_dialogs.h"
#include "client/dialogs/private_message_window.h"
#include "client/dialogs/room_list_dialog.h"
#include "client/session/dialog_lines.h"
#include "client/session/menu_commands.h"
#include "client/session/receive_interpreter.h"
#include "tests/support/recording_prompts.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace tessel::client;

namespace {

// Controls are found by object names made of their numeric ids, so id 1 means the button named
// "1".
void click(QWidget& dialog, int id) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
}

// Returns the texts of the list widget named by id, top to bottom; the list must exist, since the
// pointer is used unchecked.
QStringList rows(QWidget& dialog, int id) {
    QStringList out;
    auto* list = dialog.findChild<QListWidget*>(QString::number(id));
    for (int i = 0; i < list->count(); ++i) {
        out << list->item(i)->text();
    }
    return out;
}

} // namespace

// QTest runs each private slot framed by init and cleanup, and each _data slot feeds its table
// rows, one run per row, to the slot of the same name.
class ChatDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checksOfWhispersAndRooms_data();
    void checksOfWhispersAndRooms();
    void oneLineWindows_data();
    void oneLineWindows();
    void enteringARoomWaitsForTheReply();
    void aFullRoomKeepsTheClientWhereItWas();
    void withoutAReplyTheClientMovesAfterAWhile();
    void roomListFillsAndEnters();
    void awayRobotSpeaksEveryPeriodUntilBack();
    void privateMessageDialogUsesTheTarget();
    void conversationsGatherInOneWindowPerPeer();
    void namesGoBackAsTheBytesTheyCameAs();

private:
    // Fills the edit of whatever window opens, then presses its first button.
    void answerWith(const QString& text) { typed_ = text; }

    // Recreated and shown in init, so every test's dialogs have a visible owner that no earlier
    // test has touched.
    std::unique_ptr<QWidget> owner_;
    RecordingPrompts prompts_;
    // Shared by reference with outbox_, roomChange_ and dialogs_; init assigns a new value into
    // this same object, so those references stay valid across tests.
    SessionState session_;
    std::vector<std::string> sent_;
    // Declared after session_ and sent_ because it is built from them; each outgoing line lands in
    // sent_ in order.
    Outbox outbox_{session_, [this](const std::string& m) {
                       sent_.push_back(m);
                   }};
    // Built from session_ and outbox_, which are declared above it, so member order matters here.
    RoomChange roomChange_{session_, outbox_};
    QString chatText_;
    // Whatever the next dialog's runner writes into its empty line edits.
    QString typed_;
    QStringList opened_;
    // Object names of the dialogs the runner has run, oldest first.
    QString focused_; // the control with the focus in the last dialog opened
    // Declared last and built in init, after every member it refers to exists.
    std::unique_ptr<ChatDialogs> dialogs_;
};

void ChatDialogsTest::init() {
    owner_ = std::make_unique<QWidget>();
    owner_->show();
    prompts_ = {};
    // Bob with character number "7" in The Lobby, with no pending room; every expected line below
    // depends on these values.
    session_ = SessionState{"Bob", "7", "The Lobby", {}, {}, false, {}, {}, {}};
    sent_.clear();
    chatText_.clear();
    opened_.clear();
    typed_.clear();
    // A 100 ms reply wait lets the no-reply test move well within QTRY's timeout, and lets the 200
    // ms waits show whether the timer fired.
    roomChange_.setReplyWaitMs(100);
    // roomChange_ outlives each test, so the old connection is removed first; otherwise every init
    // would add one more lambda.
    roomChange_.disconnect(this);
    connect(&roomChange_, &RoomChange::movedWithoutReply, this, [this](const std::string& room) {
        // Records the text a move without a reply would show, so tests can tell whether the timed
        // move happened.
        chatText_ = QString::fromStdString(nowChattingIn(room));
    });
    dialogs_ = std::make_unique<ChatDialogs>(
        *owner_, session_,
        ChatDialogs::Services{prompts_, outbox_, roomChange_,
                              [this](QDialog& dialog) {
                                  opened_ << dialog.objectName();
                                  // Taken before any edit is filled, so it shows which control the
                                  // dialog itself focused.
                                  focused_ = dialog.focusWidget() != nullptr
                                                 ? dialog.focusWidget()->objectName()
                                                 : QString();
                                  for (auto* edit : dialog.findChildren<QLineEdit*>()) {
                                      // Only empty edits are filled, so an edit the dialog
                                      // prefilled, such as the chosen nick, keeps its text.
                                      if (edit->text().isEmpty()) {
                                          edit->setText(typed_);
                                      }
                                  }
                                  // Button 1 is pressed every time, and the dialog's result after
                                  // that click is handed back as the run's result.
                                  click(dialog, 1);
                                  return dialog.result();
                              },
                              50});
}

void ChatDialogsTest::cleanup() {
    // The dialogs go first because they were built on the owner widget and refer to it.
    dialogs_.reset();
    owner_.reset();
}

void ChatDialogsTest::checksOfWhispersAndRooms_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("error");
    QTest::newRow("whisper") << "whisper"
                             << "Ann"
                             << "hi"
                             << "<WHISP><TO:Ann><FROM: Bob>;<Bob> hi"
                             << "";
    QTest::newRow("whisper to nobody") << "whisper"
                                       << ""
                                       << "hi"
                                       << ""
                                       << "error: please enter in a nick to Private Message";
    QTest::newRow("whisper saying nothing") << "whisper"
                                            << "Ann"
                                            << ""
                                            << ""
                                            << "error: please enter in something to say";
    QTest::newRow("whisper with a bracket") << "whisper"
                                            << "Ann"
                                            << "a<b"
                                            << ""
                                            << "error: message contains invalid characters.";
    QTest::newRow("whisper with two slashes") << "whisper"
                                              << "Ann"
                                              << "see http://x"
                                              << ""
                                              << "error: message contains invalid characters.";
    // A single slash passes; only the pair in the previous row is refused.
    QTest::newRow("whisper with one slash") << "whisper"
                                            << "Ann"
                                            << "and/or"
                                            << "<WHISP><TO:Ann><FROM: Bob>;<Bob> and/or"
                                            << "";
    QTest::newRow("nickname goes out unchanged") << "whisper"
                                                 << "A n!"
                                                 << "hi"
                                                 << "<WHISP><TO:A n!><FROM: Bob>;<Bob> hi"
                                                 << "";
    // The character number goes out followed by a blank: "7" becomes "7 " in the NEWROOM line.
    QTest::newRow("room, one-digit character") << "room"
                                               << "Games"
                                               << ""
                                               << "<NEWROOM:Games>Bob(7 )"
                                               << "";
    QTest::newRow("room with a blank") << "room"
                                       << "Card Games"
                                       << ""
                                       << "<NEWROOM:Card Games>Bob(7 )"
                                       << "";
    // A colon gets the short invalid-characters error, while the rows below that break the other
    // rules get the longer rules text.
    QTest::newRow("room with a colon") << "room"
                                       << "a:b"
                                       << ""
                                       << ""
                                       << "error: room name contains invalid characters.";
    const QString rules = "error: a room name must be 1 to 40 bytes long, cannot begin or end "
                          "with a blank and cannot hold <, >, :, ;, =, //, control characters or "
                          "invisible characters.";
    QTest::newRow("room with a blank at its end") << "room"
                                                  << "Games "
                                                  << ""
                                                  << "" << rules;
    QTest::newRow("room with a zero-width space") << "room"
                                                  << "Ga\u200bmes"
                                                  << ""
                                                  << "" << rules;
    // 41 bytes is one past the 40-byte limit in the rules text.
    QTest::newRow("room name too long") << "room" << QString(41, 'r') << ""
                                        << "" << rules;
}

void ChatDialogsTest::checksOfWhispersAndRooms() {
    QFETCH(QString, kind);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    QFETCH(QString, error);
    // A room row tests roomChangeTo with the first column alone; a whisper row tests whisperTo
    // with the nick and the text.
    const LineOrError result = kind == "room"
                                   ? roomChangeTo(first.toStdString(), session_)
                                   : whisperTo(first.toStdString(), second.toStdString(), session_);
    // A missing line reads as an empty string, so rows that expect an error also expect that no
    // line was built.
    QCOMPARE(QString::fromStdString(result.message.value_or("")), message);
    QCOMPARE(QString::fromStdString(result.error), error);
}

void ChatDialogsTest::oneLineWindows_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("error");
    // The window column holds the object name of the dialog that each command is expected to run.
    QTest::newRow("online checker") << int(kOnlineChecker) << "Ann"
                                    << "10012"
                                    << "<ONLINE?Ann>Bob"
                                    << "";
    QTest::newRow("online checker, empty") << int(kOnlineChecker) << ""
                                           << "10012"
                                           << ""
                                           << "error: please enter in a nick to check.";
    QTest::newRow("yell") << int(kYell) << "x"
                          << "10017"
                          << "<CURROOM:The Lobby><vexhost> Bob yells \"x\". <END>"
                          << "";
    QTest::newRow("yell, empty") << int(kYell) << ""
                                 << "10017"
                                 << ""
                                 << "error: please enter in something to yell.";
    // The action text goes out as typed, brackets included, which whispers would refuse.
    QTest::newRow("action sends as typed") << int(kAction) << "waves <hi>"
                                           << "10019"
                                           << "<CURROOM:The Lobby><vexhost> Bob waves <hi>. <END>"
                                           << "";
    QTest::newRow("action, empty") << int(kAction) << ""
                                   << "10019"
                                   << ""
                                   << "error: please enter in something to yell.";
    // A line holding <END> gets its own explanation instead of the generic error text.
    QTest::newRow("yell the server would refuse is told why")
        << int(kYell) << "say <END> now"
        << "10017"
        << ""
        << "your line was not sent: it holds the tag <END>";
    QTest::newRow("action saying reply to: me is sent")
        << int(kAction) << "says reply to: me"
        << "10019"
        << "<CURROOM:The Lobby><vexhost> Bob says reply to: me. <END>"
        << "";
    QTest::newRow("room entry, empty") << int(kEnterNewRoom) << ""
                                       << "10008"
                                       << ""
                                       << "error: please enter in a room name.";
}

void ChatDialogsTest::oneLineWindows() {
    QFETCH(int, command);
    QFETCH(QString, typed);
    QFETCH(QString, window);
    QFETCH(QString, sent);
    QFETCH(QString, error);
    answerWith(typed);
    dialogs_->open(command);
    QCOMPARE(opened_, QStringList{window});
    // Only the first sent line is compared; when nothing was sent, the expected text must be
    // empty.
    QCOMPARE(sent_.empty() ? QString() : QString::fromStdString(sent_.front()), sent);
    if (error.isEmpty()) {
        QVERIFY(prompts_.boxes.empty());
    } else {
        // An error shows exactly one box, with the client's caption.
        QCOMPARE(prompts_.boxes.size(), std::size_t{1});
        QCOMPARE(prompts_.boxes[0].caption, QStringLiteral("Tessel Chat 6.5"));
        QCOMPARE(prompts_.boxes[0].text, error);
    }
}

void ChatDialogsTest::enteringARoomWaitsForTheReply() {
    answerWith("Games");
    dialogs_->open(kEnterNewRoom);
    // Sending the request does not move the client: the current room stays put and the new one
    // waits as pending.
    QCOMPARE(sent_, std::vector<std::string>{"<NEWROOM:Games>Bob(7 )"});
    QCOMPARE(session_.currentRoom, std::string("The Lobby"));
    QCOMPARE(session_.pendingRoom, std::optional<std::string>("Games"));
    QVERIFY(chatText_.isEmpty());

    // The reply names Bob in Games: the client is there, and stays there.
    const auto effects = interpretRead(
        "<CURROOM:The Lobby><ADDN><0 >< ;><END><CURROOM:Games><ADDN><1 >< ;U1=Bob(7 );><END>",
        session_, ChatOptions{});
    QCOMPARE(session_.currentRoom, std::string("Games"));
    QVERIFY(!session_.pendingRoom);
    QVERIFY(std::holds_alternative<effects::SetChatText>(effects.at(1)));
    // Twice the 100 ms reply wait: had the timer survived the reply, it would have fired by now.
    QTest::qWait(200);
    QCOMPARE(session_.currentRoom, std::string("Games"));

    // With a two-digit character number, a name holding a colon is still refused and nothing new
    // is sent.
    session_.characterNumber = "12";
    answerWith("Games:2");
    dialogs_->open(kEnterNewRoom);
    QCOMPARE(sent_.size(), std::size_t{1});
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("error: room name contains invalid characters."));
}

void ChatDialogsTest::aFullRoomKeepsTheClientWhereItWas() {
    answerWith("Games");
    dialogs_->open(kEnterNewRoom);
    // A full-room notice clears the pending room, and the wait after it shows that the timed move
    // does not happen either.
    interpretRead("<vexhost> message: games is full.  ", session_, ChatOptions{});
    QVERIFY(!session_.pendingRoom);
    QTest::qWait(200);
    QCOMPARE(session_.currentRoom, std::string("The Lobby"));
    QVERIFY(chatText_.isEmpty());
}

void ChatDialogsTest::withoutAReplyTheClientMovesAfterAWhile() {
    answerWith("Games");
    dialogs_->open(kEnterNewRoom);
    QCOMPARE(session_.currentRoom, std::string("The Lobby"));
    // No reply ever comes, so the client moves only when the 100 ms wait runs out; QTRY polls
    // until then.
    QTRY_COMPARE(session_.currentRoom, std::string("Games"));
    QCOMPARE(chatText_, QStringLiteral("<vexhost> Now Chatting in \"Games\""));
}

void ChatDialogsTest::roomListFillsAndEnters() {
    // The room list is not open yet, so these rooms are dropped and the list opened below starts
    // empty.
    dialogs_->listRooms({"ignored"}); // no window open: nothing to fill
    dialogs_->open(kRoomList);
    RoomListDialog* list = dialogs_->roomList();
    QVERIFY(list != nullptr && list->isVisible());
    QCOMPARE(list->windowTitle(), QStringLiteral("Tessel Chat - Room List"));
    dialogs_->listRooms({"The Lobby", "Games"});
    QCOMPARE(rows(*list, 1050), (QStringList{"The Lobby", "Games"}));
    // With no row chosen, pressing enter sends nothing and shows no box.
    click(*list, 1);
    QVERIFY(sent_.empty());
    QVERIFY(prompts_.boxes.empty());
    list->findChild<QListWidget*>("1050")->setCurrentRow(1);
    click(*list, 1);
    QCOMPARE(sent_, std::vector<std::string>{"<NEWROOM:Games>Bob(7 )"});
    QCOMPARE(session_.pendingRoom, std::optional<std::string>("Games"));
}

void ChatDialogsTest::awayRobotSpeaksEveryPeriodUntilBack() {
    dialogs_->open(kAwayRobot);
    AwayRobot* robot = dialogs_->awayRobot();
    QVERIFY(robot != nullptr && robot->isVisible());
    click(*robot, 1);
    // An empty away message is refused with a box, and away mode stays off.
    QCOMPARE(prompts_.boxes.back().text, QStringLiteral("error: please enter an away message"));
    robot->findChild<QLineEdit*>("1051")->setText("lunch");
    click(*robot, 1);
    QVERIFY(robot->isAway());
    // Going away sends nothing at once; the first line comes after a period, within the 5 s
    // allowed below.
    QVERIFY(sent_.empty());
    QTRY_VERIFY_WITH_TIMEOUT(sent_.size() >= 1, 5000);
    QCOMPARE(sent_.front(), std::string("<CURROOM:The Lobby><Bob[Away]> lunch <END>"));
    // After a move, the line names the room the user is in now.
    session_.currentRoom = "Games";
    QTRY_VERIFY_WITH_TIMEOUT(sent_.size() >= 2, 5000);
    QCOMPARE(sent_.back(), std::string("<CURROOM:Games><Bob[Away]> lunch <END>"));
    // Escape ends away mode but keeps the window open and its text, and the 150 ms wait below
    // shows that no further line is sent.
    QTest::keyClick(robot, Qt::Key_Escape);
    QVERIFY(!robot->isAway());
    QVERIFY(robot->isVisible());
    const auto count = sent_.size();
    QTest::qWait(150);
    QCOMPARE(sent_.size(), count);
    QCOMPARE(robot->findChild<QLineEdit*>("1051")->text(), QStringLiteral("lunch"));
    // Button 100 closes the robot; the dialogs' pointer to it is polled until it is cleared.
    click(*robot, 100);
    QTRY_VERIFY(dialogs_->awayRobot() == nullptr);
}

void ChatDialogsTest::privateMessageDialogUsesTheTarget() {
    answerWith("");
    dialogs_->open(kPrivateMessage);
    QCOMPARE(prompts_.boxes.back().text,
             QStringLiteral("error: please enter in a nick to Private Message"));
    answerWith("see you");
    // Opening with a target fills the nick edit, so the runner fills only the message edit and
    // focus is expected on it.
    dialogs_->privateMessageTo("Ann");
    QCOMPARE(opened_.last(), QStringLiteral("10006"));
    // The person is chosen: what is left to type is the message.
    QCOMPARE(focused_, QStringLiteral("1043"));
    QCOMPARE(sent_, std::vector<std::string>{"<WHISP><TO:Ann><FROM: Bob>;<Bob> see you"});
}

void ChatDialogsTest::conversationsGatherInOneWindowPerPeer() {
    dialogs_->deliverWhisper("Private Message [Ann]", "<Ann> hi", "Ann");
    PrivateMessageWindow* ann = dialogs_->conversation("Private Message [Ann]");
    QVERIFY(ann != nullptr && ann->isVisible());
    QCOMPARE(ann->windowTitle(), QStringLiteral("Private Message [Ann]"));
    QCOMPARE(ann->peer(), std::string("Ann"));
    dialogs_->deliverWhisper("Private Message [Ann]", "<Ann> still there?", "Ann");
    dialogs_->deliverWhisper("Private Message [Cy]", "<Cy> yo", "Cy");
    // The same person under another letter case is the same conversation.
    dialogs_->deliverWhisper("Private Message [ANN]", "<ANN> it is me", "ANN");
    QCOMPARE(rows(*ann, 1045), (QStringList{"<Ann> hi", "<Ann> still there?", "<ANN> it is me"}));
    QVERIFY(dialogs_->conversation("Private Message [Cy]") != ann);

    auto* reply = ann->findChild<QLineEdit*>("1043");
    reply->setText("yes");
    // The reply goes to the window's peer and clears the edit; the list still holds 3 rows, so the
    // reply itself is not added to it.
    click(*ann, 1);
    QCOMPARE(sent_, std::vector<std::string>{"<WHISP><TO:Ann><FROM: Bob>;<Bob> yes"});
    QCOMPARE(reply->text(), QString());
    QCOMPARE(rows(*ann, 1045).size(), 3);

    ann->close();
    // A closed conversation is forgotten, so the next whisper from Ann opens a new window holding
    // only its own line.
    QTRY_VERIFY(dialogs_->conversation("Private Message [Ann]") == nullptr);
    dialogs_->deliverWhisper("Private Message [Ann]", "<Ann> back", "Ann");
    QCOMPARE(rows(*dialogs_->conversation("Private Message [Ann]"), 1045),
             QStringList{"<Ann> back"});
}

void ChatDialogsTest::namesGoBackAsTheBytesTheyCameAs() {
    // René signs on from an older client that speaks Windows-1252.
    const std::string rene = "Ren\xe9";
    const QString shown = QString::fromUtf8("Ren\xc3\xa9");
    const std::string whisperToRene = "<WHISP><TO:" + rene + "><FROM: Bob>;<Bob> ";

    answerWith("salut");
    dialogs_->privateMessageTo(rene);
    // The nick goes out as the raw byte it came as, not re-encoded as UTF-8.
    QCOMPARE(sent_.back(), whisperToRene + "salut");

    dialogs_->deliverWhisper("Private Message [" + shown + "]", "<" + shown + "> hi", rene);
    PrivateMessageWindow* window = dialogs_->conversation("Private Message [" + shown + "]");
    QVERIFY(window != nullptr);
    window->findChild<QLineEdit*>("1043")->setText("ça va");
    click(*window, 1);
    // The typed text goes out as UTF-8 while the name keeps its original byte; the literal is
    // split because a hex escape would otherwise take in the following 'a'.
    QCOMPARE(sent_.back(), whisperToRene + "\xc3\xa7"
                                           "a va");

    dialogs_->open(kRoomList);
    dialogs_->listRooms({"Caf\xe9", "Games"});
    auto* list = dialogs_->roomList()->findChild<QListWidget*>("1050");
    // The list shows the byte decoded, yet choosing the row sends the original byte back in the
    // NEWROOM line.
    QCOMPARE(list->item(0)->text(), QString::fromUtf8("Caf\xc3\xa9"));
    list->setCurrentRow(0);
    click(*dialogs_->roomList(), 1);
    QCOMPARE(sent_.back(), std::string("<NEWROOM:Caf\xe9>Bob(7 )"));
}

// These tests show widgets, so they need the full application object rather than a GUI-less main.
QTEST_MAIN(ChatDialogsTest)
#include "tst_chat_dialogs.moc"
