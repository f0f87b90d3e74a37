/*
 * Checks through Qt's accessibility interfaces that a screen reader can name and work the client's
 * windows. Each test gets a fresh MainWindow over a throwaway config home, with prompts and sounds
 * recorded and every line the outbox sends pushed into sent_. The helpers walk an accessible tree
 * and list each node that has no role, or that has a role from mustBeNamed with an empty name.
 * Tests fail with that list as their message. The keyboard test presses Tab, Shift+F10, Space and
 * Return, then watches which widget has focus and which popup is active.
 */
#include "client/dialogs/about_dialog.h"
#include "client/dialogs/character_dialog.h"
#include "client/dialogs/chat_dialogs.h"
#include "client/dialogs/identity_box.h"
#include "client/dialogs/info_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/dialogs/nickname_notice.h"
#include "client/dialogs/theme_dialog.h"
#include "client/session/menu_commands.h"
#include "client/window/main_window.h"
#include "client/window/vex_button.h"
#include "platform/user_paths.h"
#include "tests/support/recording_prompts.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace tessel::client;

namespace {

// What a screen reader must be able to name: everything a user can act on or read.
bool mustBeNamed(QAccessible::Role role) {
    // These are the roles a user can act on or read. Any other role may stay unnamed without
    // failing a test.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::Dialog:
    case QAccessible::Window:
        return true;
    default:
        return false;
    }
}

// Builds a line for a failure message from the object's class and objectName and the role as a
// number. A node with no QObject behind it reads as "item" with an empty name.
QString describe(QAccessibleInterface* node) {
    QObject* object = node->object();
    return QStringLiteral("%1 \"%2\" (role %3)")
        .arg(object != nullptr ? QString::fromLatin1(object->metaObject()->className())
                               : QStringLiteral("item"),
             object != nullptr ? object->objectName() : QString())
        .arg(int(node->role()));
}

// Every control below node that has no role, or no name where one is needed.
void collectNameless(QAccessibleInterface* node, QStringList& nameless, int depth = 0) {
    // The walk stops past twelve levels. Deeper nodes go unchecked, and a tree that loops back on
    // itself cannot recurse without end.
    if (node == nullptr || depth > 12) {
        return;
    }
    // Mnemonic ampersands and surrounding blanks are dropped first, so a name of "&" or of spaces
    // counts as no name.
    const QString name = node->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed();
    // A node with NoRole is listed whatever its name. A node with a role that must be named is
    // listed only when its cleaned name is empty.
    if (node->role() == QAccessible::NoRole || (mustBeNamed(node->role()) && name.isEmpty())) {
        nameless << describe(node);
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collectNameless(node->child(i), nameless, depth + 1);
    }
}

QStringList namelessIn(QWidget& window) {
    QStringList nameless;
    // The walk starts at the window's own node, so the window itself is held to the same rule as
    // its controls.
    collectNameless(QAccessible::queryAccessibleInterface(&window), nameless);
    return nameless;
}

QAccessibleInterface* accessibleOf(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyControlOfTheMainWindowIsNamed();
    void pictureButtonsAreButtonsAScreenReaderCanPress_data();
    void pictureButtonsAreButtonsAScreenReaderCanPress();
    void theMainWindowIsWorkedByKeyboard();
    void everyControlOfTheStartWindowsIsNamed();
    void everyControlOfTheChatWindowsIsNamed_data();
    void everyControlOfTheChatWindowsIsNamed();

private:
    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
    SessionState session_;
    std::vector<std::string> sent_;
    Outbox outbox_{session_, [this](const std::string& line) {
                       sent_.push_back(line);
                   }};
    std::unique_ptr<MainWindow> window_;
};

void AccessibilityTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // XDG_CONFIG_HOME is pointed at the temporary directory, so the user configuration the window
    // reads or writes starts empty for each test and is thrown away after it.
    qputenv("XDG_CONFIG_HOME", home_->path().toUtf8());
    QDir().mkpath(tessel::platform::themesFolder());
    session_ = SessionState{"Bob", "7", "The Lobby", {}, {}, false, {}, {}, {}};
    window_ = std::make_unique<MainWindow>(
        session_, MainWindowServices{prompts_, sounds_, [] { return 1; },
                                     [](const QString&) { return QString(); },
                                     [](const QUrl&) {
                                     }});
    window_->setOutbox(outbox_);
    // Two people are shown, so the people list has rows whose names the first test reads back in
    // this order.
    window_->showPeople({{"Ann", 3}, {"Bob", 7}});
    window_->show();
    // Focus and popups are only checked on a window that is shown and exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void AccessibilityTest::cleanup() {
    // Each test gets a new window from init, and dropping it here closes the old one before the
    // next test starts.
    window_.reset();
}

void AccessibilityTest::everyControlOfTheMainWindowIsNamed() {
    // The list is built a second time only to serve as the failure message.
    QVERIFY2(namelessIn(*window_).isEmpty(), qPrintable(namelessIn(*window_).join(", ")));
    QCOMPARE(accessibleOf(window_->findChild<QLineEdit*>("102"))->text(QAccessible::Name),
             QStringLiteral("Message"));
    // What a screen reader reads out: the lines of the chat and who is in the room.
    window_->showChatLine("<Ann> hello", false, IncomingColour::Blue);
    QAccessibleTextInterface* chat =
        accessibleOf(window_->findChild<QPlainTextEdit*>("100"))->textInterface();
    QVERIFY(chat != nullptr);
    // endsWith is used because the view may hold lines from before the one just shown.
    QVERIFY(chat->text(0, chat->characterCount()).endsWith(QStringLiteral("<Ann> hello")));
    QAccessibleInterface* people = accessibleOf(window_->findChild<QWidget*>("1000"));
    QStringList names;
    // The people list may have children other than rows, so only ListItem nodes are read.
    for (int i = 0; i < people->childCount(); ++i) {
        if (people->child(i)->role() == QAccessible::ListItem) {
            names << people->child(i)->text(QAccessible::Name);
        }
    }
    QCOMPARE(names, QStringList({"Ann", "Bob"}));
    // Every menu of the window is walked from its own root as well as the window.
    for (QMenu* menu : window_->findChildren<QMenu*>()) {
        QVERIFY2(namelessIn(*menu).isEmpty(), qPrintable(namelessIn(*menu).join(", ")));
    }
}

void AccessibilityTest::pictureButtonsAreButtonsAScreenReaderCanPress_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    // Each row is one round picture button: its id and the name a screen reader must read for it.
    QTest::newRow("display") << int(kDisplayButton) << "Display";
    QTest::newRow("options") << int(kOptionsButton) << "Options";
    QTest::newRow("tools") << int(kToolsButton) << "Tools";
    QTest::newRow("window") << int(kWindowButton) << "Window";
}

void AccessibilityTest::pictureButtonsAreButtonsAScreenReaderCanPress() {
    QFETCH(int, id);
    QFETCH(QString, name);
    VexButton& button = window_->button(id);
    QAccessibleInterface* node = accessibleOf(&button);
    // ButtonMenu, rather than PushButton, tells a screen reader that pressing the button opens a
    // menu.
    QCOMPARE(node->role(), QAccessible::ButtonMenu);
    QCOMPARE(node->text(QAccessible::Name), name);
    // The round buttons look alike: the tooltip and description say what the menu holds.
    QVERIFY2(button.toolTip().startsWith(name + " menu: "), qPrintable(button.toolTip()));
    QCOMPARE(node->text(QAccessible::Description), button.toolTip());
    QVERIFY(node->state().focusable);
    QAccessibleActionInterface* actions = node->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    // The button is pressed through the action interface, as a screen reader would press it. The
    // popup appears through events, so QTRY waits for it. Closing it keeps it from lasting into
    // the next row.
    actions->doAction(QAccessibleActionInterface::showMenuAction());
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QApplication::activePopupWidget()->close();
}

void AccessibilityTest::theMainWindowIsWorkedByKeyboard() {
    // Tab goes from the input line through every control and back.
    QWidget* start = window_->findChild<QLineEdit*>("102");
    start->setFocus();
    // setFocus takes effect through events, so the compare is retried until focus has moved.
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QSet<QString> visited;
    // The loop makes at most twelve presses and stops once eight names are seen. The expected set
    // has seven, so a correct cycle runs all twelve presses. Any eighth control that takes focus
    // ends the loop early and fails the compare. The limit of twelve bounds the loop if focus
    // sticks.
    for (int step = 0; step < 12 && visited.size() < 8; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    const QSet<QString> expected = {"100",
                                    "102",
                                    "1000",
                                    QString::number(kDisplayButton),
                                    QString::number(kOptionsButton),
                                    QString::number(kToolsButton),
                                    QString::number(kWindowButton)};
    QCOMPARE(visited, expected);

    // A button reached by Tab shows a ring around its picture; a click shows none.
    VexButton& tools = window_->button(kToolsButton);
    // Focus is set with a mouse reason first, so the Tab that follows brings focus to the tools
    // button with a keyboard reason.
    window_->button(kOptionsButton).setFocus(Qt::MouseFocusReason);
    QTest::keyClick(&window_->button(kOptionsButton), Qt::Key_Tab);
    QTRY_VERIFY(tools.hasFocus());
    const QColor ring = tools.palette().color(QPalette::HighlightedText);
    // The top-left pixel of a grab holds the ring's colour only when the ring is drawn.
    QCOMPARE(tools.grab().toImage().pixelColor(0, 0), ring);
    // Focus goes elsewhere first. Tools still has focus at this point, so without this step the
    // mouse-reason setFocus would bring no new focus-in.
    window_->findChild<QLineEdit*>("102")->setFocus(Qt::MouseFocusReason);
    tools.setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(tools.hasFocus());
    QVERIFY(tools.grab().toImage().pixelColor(0, 0) != ring);

    // The chat mode menu, else opened by a right click, opens from the keyboard.
    QTest::keyClick(window_->findChild<QLineEdit*>("102"), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(),
                 static_cast<QWidget*>(window_->findChild<QMenu*>("chat mode")));
    QApplication::activePopupWidget()->close();

    // A focused picture button opens its menu from Return as from Space.
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        window_->button(kToolsButton).setFocus();
        QTest::keyClick(&window_->button(kToolsButton), key);
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        QApplication::activePopupWidget()->close();
    }
}

void AccessibilityTest::everyControlOfTheStartWindowsIsNamed() {
    ChatConnection connection;
    SignOnAttempt signOn(connection, 1);
    LoginDialog login(session_, signOn, {prompts_, sounds_, runModal, [] {
                                         }});
    std::string character = "7";
    CharacterDialog characters(character);
    ThemeDialog themes(prompts_);
    AboutDialog about;
    InfoDialog welcome(InfoDialog::Kind::Welcome);
    InfoDialog ready(InfoDialog::Kind::Ready);
    NicknameNotice notice(QStringLiteral("Ann"));
    IdentityBox identity(
        IdentityCheck{IdentityCheck::Verdict::Changed, "box", "SHA256:AA", "SHA256:BB"});
    for (QWidget* window : std::initializer_list<QWidget*>{&login, &characters, &themes, &about,
                                                           &welcome, &ready, &notice, &identity}) {
        // Each window is shown before its walk, so it is checked as a user would meet it.
        window->show();
        const QStringList nameless = namelessIn(*window);
        QVERIFY2(nameless.isEmpty(),
                 qPrintable(window->windowTitle() + ": " + nameless.join(", ")));
    }
}

void AccessibilityTest::everyControlOfTheChatWindowsIsNamed_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("enter room") << int(kEnterNewRoom);
    QTest::newRow("room list") << int(kRoomList);
    QTest::newRow("away robot") << int(kAwayRobot);
    QTest::newRow("online checker") << int(kOnlineChecker);
    QTest::newRow("yell") << int(kYell);
    QTest::newRow("action") << int(kAction);
    QTest::newRow("private message") << int(kPrivateMessage);
    // Zero is no command. That row opens a conversation by delivering a whisper instead.
    QTest::newRow("conversation") << 0;
}

void AccessibilityTest::everyControlOfTheChatWindowsIsNamed() {
    QFETCH(int, command);
    RoomChange roomChange(session_, outbox_);
    QStringList nameless;
    int opened = 0;
    ChatDialogs dialogs(*window_, session_,
                        ChatDialogs::Services{prompts_, outbox_, roomChange, [&](QDialog& dialog) {
                                                  dialog.show();
                                                  nameless << namelessIn(dialog);
                                                  ++opened;
                                                  return int(QDialog::Rejected);
                                              }});
    if (command == 0) {
        dialogs.deliverWhisper(QStringLiteral("Ann"), QStringLiteral("<Ann> hi"), "Ann");
    } else {
        dialogs.open(command);
    }
    // Windows that stay open without a modal loop are checked after the command. Any that was
    // never made is null and is skipped.
    for (QWidget* window : std::initializer_list<QWidget*>{dialogs.roomList(), dialogs.awayRobot(),
                                                           dialogs.conversation("Ann")}) {
        if (window != nullptr) {
            nameless << namelessIn(*window);
            ++opened;
        }
    }
    // This makes a row fail if it opened nothing and would otherwise pass with an empty list.
    QVERIFY(opened > 0);
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
}

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
