/*
 * Drives the main chat window through its commands, menus, buttons and views, with each outside
 * effect sent to a recorder in the fixture. Prompts and sounds go to recording doubles, and dice
 * rolls and file choices come from queues the test fills. Opened pages collect in opened_, and
 * lines the Outbox would send land in sent_. init builds a fresh window for each test under a new
 * temporary XDG_CONFIG_HOME, and cleanup destroys it. The tests check layout per skin mode, theme
 * painting, menu defaults and check-mark rules, the lines commands send, the exit sequence,
 * input-length hints, and how appended chat lines are coloured and trimmed.
 */
#include "client/session/client_settings.h"
#include "client/window/chat_transcript.h"
#include "client/window/main_window.h"
#include "client/window/people_list.h"
#include "client/window/vex_button.h"
#include "platform/theme_installer.h"
#include "platform/user_paths.h"
#include "tests/support/recording_prompts.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <deque>

using namespace tessel::client;
using Icon = tessel::platform::Prompts::Icon;

// Needed so SkinMode can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(tessel::client::SkinMode)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsPlainWithItsControlsInPlace();
    void controlsMoveWithTheLook_data();
    void controlsMoveWithTheLook();
    void skinnedLookDrawsTheThemeFromX15();
    void skinnedLookWithoutAThemeIsBlack();
    void menusStartWithTheirDefaults();
    void helpOpensAtItsSection_data();
    void helpOpensAtItsSection();
    void checkMarksFollowTheirRules_data();
    void checkMarksFollowTheirRules();
    void stayOnTopFollowsItsPair();
    void commandsSendTheirLines_data();
    void commandsSendTheirLines();
    void playSoundRemembersThePathAndCancelSendsNothing();
    void exitAsksThenSaysGoodbyeAndQuits();
    void fontsChangeTheChatViewOnly();
    void buttonsOpenTheirMenusAtTheirCorners();
    void enterInTheInputLineSendsChat();
    void aLongLineSaysWhatIsLeft_data();
    void aLongLineSaysWhatIsLeft();
    void onlyTheNewestLineIsColoured_data();
    void onlyTheNewestLineIsColoured();
    void chatTextIsDrawnInFullColour();
    void appendsKeepTheViewShort_data();
    void appendsKeepTheViewShort();

private:
    // Replaced in every init; replacing it destroys the previous QTemporaryDir, which removes that
    // directory.
    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
    SessionState session_;
    // Each dice roll takes the front value, so a test must queue one value per die;
    // commandsSendTheirLines queues 2 and 6.
    std::deque<int> dice_;
    // Each file request takes the first entry, in order; the empty middle entry in the play-sound
    // test is the one after which nothing is sent.
    std::vector<QString> chosenFiles_;
    // Records the path handed to the file chooser on each request, so the test can see what the
    // window remembered.
    QStringList lastPathsOffered_;
    std::vector<std::string> sent_;
    // Declared after session_ so session_ is already constructed when the Outbox is built on it;
    // the sink only collects lines.
    Outbox outbox_{session_, [this](const std::string& line) {
                       sent_.push_back(line);
                   }};
    QList<QUrl> opened_;
    // Declared last, so it is destroyed before the outbox, session and recorders it was built
    // against.
    std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::init() {
    // Every test starts as a new user with no settings.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    // Set before the window is built, so whatever the window reads under the config home comes
    // from the empty directory.
    qputenv("XDG_CONFIG_HOME", home_->path().toUtf8());
    // QTest runs every slot on one fixture object, so recorders and queues must be emptied by hand
    // between tests.
    prompts_ = {};
    sent_.clear();
    dice_.clear();
    chosenFiles_.clear();
    lastPathsOffered_.clear();
    opened_.clear();
    // Name "Bob", character number "3" and room "The Lobby" are what the expected wire lines below
    // are built from, such as "<GETROOMS:Bob(3)>".
    session_ = SessionState{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    // Services in order: prompts, sounds, the dice source, the file chooser, which receives the
    // last path, and the page opener.
    MainWindowServices services{
        prompts_,
        sounds_,
        [this] {
            const int die = dice_.front();
            dice_.pop_front();
            return die;
        },
        [this](const QString& last) {
            lastPathsOffered_ << last;
            const QString chosen = chosenFiles_.front();
            chosenFiles_.erase(chosenFiles_.begin());
            return chosen;
        },
        [this](const QUrl& page) { opened_ << page; },
    };
    window_ = std::make_unique<MainWindow>(session_, services);
    window_->setOutbox(outbox_);
    window_->show();
    // Geometry and grab() checks need a window that has actually been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainWindowTest::cleanup() {
    window_.reset();
}

void MainWindowTest::startsPlainWithItsControlsInPlace() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Tessel Chat 6.5"));
    QCOMPARE(window_->objectName(), QStringLiteral("Tessel_Chat65"));
    QVERIFY(window_->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window_->mode(), SkinMode::Plain);
    QCOMPARE(window_->chatView().toPlainText(),
             QStringLiteral("<vexhost> Now Chatting in \"The Lobby\""));
    QVERIFY(window_->chatView().isReadOnly());
    // Each button is found by an object name equal to its numeric id.
    for (const int id : kButtonIds) {
        QVERIFY(window_->findChild<VexButton*>(QString::number(id)) != nullptr);
    }
    // The built-in plain background fills the window.
    const QImage shown = window_->grab().toImage();
    const QImage plain(":/bitmaps/108.bmp");
    QCOMPARE(shown.pixel(3, 3), plain.pixel(3, 3));
}

void MainWindowTest::controlsMoveWithTheLook_data() {
    QTest::addColumn<SkinMode>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("chat");
    QTest::addColumn<QRect>("input");
    QTest::addColumn<QRect>("people");
    QTest::addColumn<QRect>("tools");
    QTest::newRow("plain") << SkinMode::Plain << QSize(527, 290) << QRect(10, 30, 390, 200)
                           << QRect(10, 235, 390, 25) << QRect(405, 30, 100, 200)
                           << QRect(445, 235, 15, 15);
    QTest::newRow("skinned") << SkinMode::Skinned << QSize(697, 344) << QRect(104, 66, 420, 206)
                             << QRect(79, 312, 442, 23) << QRect(575, 45, 95, 208)
                             << QRect(28, 123, 22, 21);
}

void MainWindowTest::controlsMoveWithTheLook() {
    QFETCH(SkinMode, mode);
    QFETCH(QSize, size);
    QFETCH(QRect, chat);
    QFETCH(QRect, input);
    QFETCH(QRect, people);
    QFETCH(QRect, tools);
    // Every window starts Plain, so the skinned row reaches its mode by toggling transparency once
    // and the plain row runs no command.
    if (mode != window_->mode()) {
        window_->runCommand(kToggleTransparency);
    }
    QCOMPARE(window_->mode(), mode);
    QCOMPARE(window_->size(), size);
    QCOMPARE(window_->chatView().geometry(), chat);
    QCOMPARE(window_->inputLine().geometry(), input);
    QCOMPARE(window_->peopleList().geometry(), people);
    QCOMPARE(window_->button(kToolsButton).geometry(), tools);
    // The window's shape must follow the mode as well as its size.
    QCOMPARE(window_->mask(), windowRegion(mode));
    QVERIFY(window_->isVisible());
}

void MainWindowTest::skinnedLookDrawsTheThemeFromX15() {
    // The three settings below name bundled files that must already be in the themes folder when
    // the window loads them.
    tessel::platform::installBundledThemes(tessel::platform::themesFolder());
    writeSetting(kBackgroundKey, "ember_bg.bmp");
    writeSetting(kButtonUpKey, "ember_up.bmp");
    writeSetting(kButtonDownKey, "ember_down.bmp");
    window_->setMode(SkinMode::Skinned);
    const QImage shown = window_->grab().toImage();
    const QImage theme(tessel::platform::themesFolder() + "ember_bg.bmp");
    // The skinned background is drawn 15 pixels in, so window pixel (315, 30) must equal theme
    // pixel (300, 30), while x = 5 stays black.
    QCOMPARE(shown.pixel(15 + 300, 30), theme.pixel(300, 30));
    QCOMPARE(QColor(shown.pixel(5, 30)), QColor(Qt::black));
    const QImage button = window_->button(kDisplayButton).grab().toImage();
    // The 22 by 21 size matches the skinned tools button rectangle in controlsMoveWithTheLook.
    QCOMPARE(button.size(), QSize(22, 21));
    QCOMPARE(button.pixel(11, 10),
             QImage(tessel::platform::themesFolder() + "ember_up.bmp").pixel(11, 10));

    // Painting reads no settings; a newly chosen theme shows once the window
    // reloads it, as choosing one in the theme dialog makes it do.
    writeSetting(kBackgroundKey, "meadow_bg.bmp");
    // After only the setting changes, the old ember pixel is still shown.
    QCOMPARE(window_->grab().toImage().pixel(15 + 300, 30), theme.pixel(300, 30));
    window_->reloadTheme();
    const QImage meadow(tessel::platform::themesFolder() + "meadow_bg.bmp");
    QCOMPARE(window_->grab().toImage().pixel(15 + 300, 30), meadow.pixel(300, 30));
}

void MainWindowTest::skinnedLookWithoutAThemeIsBlack() {
    window_->runCommand(kToggleTransparency);
    const QImage shown = window_->grab().toImage();
    // With no theme settings written, both the skinned background and a button paint black.
    QCOMPARE(QColor(shown.pixel(80, 150)), QColor(Qt::black));
    const QImage button = window_->button(kDisplayButton).grab().toImage();
    QCOMPARE(QColor(button.pixel(5, 5)), QColor(Qt::black));
}

void MainWindowTest::menusStartWithTheirDefaults() {
    ChatMenus& menus = window_->menus();
    // Every other non-separator item must be unchecked; each item's object name is its command id
    // written as text.
    const QList<int> checked = {kBlueText,     kLogChat,     kLaughterSound, kWhisperingSound,
                                kIncomingBeep, kNoStayOnTop, kAutoReconnect, kDesktopNotifications};
    for (QMenu* menu :
         {menus.display(), menus.options(), menus.tools(), menus.window(), menus.chatMode()}) {
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator()) {
                QCOMPARE(item->isChecked(), checked.contains(item->objectName().toInt()));
            }
        }
    }
    QStringList window;
    for (QAction* item : menus.window()->actions()) {
        // Separators appear as "-" and other items as "text=id", so order, labels and ids are all
        // checked at once.
        window << (item->isSeparator() ? "-" : item->text() + "=" + item->objectName());
    }
    QCOMPARE(window,
             (QStringList{"&Minimize=2", "-", "&About...=120", "&Help...=150", "-", "&Exit=200"}));
    QStringList optionItems;
    for (QAction* item : menus.options()->actions()) {
        optionItems << (item->isSeparator() ? "-" : item->text() + "=" + item->objectName());
    }
    // The new options come last, so every older item keeps its place.
    QCOMPARE(optionItems,
             (QStringList{"&Log Chat=201", "&Do not Log Chat=202", "-", "&Laughter Sound=203",
                          "&Whispering Sound=204", "&Incoming Beep Sound=205", "-",
                          "&Stay on Top=209", "&No Stay on Top=210", "-", "Auto &Reconnect=218",
                          "Desktop &Notifications=219", "Encrypted &Only=220", "Keep in &Tray=221",
                          "Keep Chat &History=222", "Show &Times=223"}));
    QStringList display;
    for (QAction* item : menus.display()->actions()) {
        display << (item->isSeparator() ? "-" : item->text() + "=" + item->objectName());
    }
    QCOMPARE(display,
             (QStringList{"&Arial Chat View=122", "&Comic Sans MS Chat View=124",
                          "&Verdana Chat View=123", "&MS Sans Serif Chat View=125", "-",
                          "&Blue Incoming Text=206", "&Red Incoming Text=207",
                          "&Green Incoming Text=208", "-", "&Select Interface Theme=13",
                          "&Download More Themes=151", "-", "&Toggle Interface Transparency=217"}));
    // The options read back follow the default check marks, with Blue as the default colour.
    const ChatOptions options = menus.chatOptions();
    QVERIFY(options.logChat && options.laughterSound && options.whisperingSound &&
            options.incomingBeep && !options.simulationChat);
    QCOMPARE(options.colour, IncomingColour::Blue);
}

void MainWindowTest::helpOpensAtItsSection_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("fragment");
    // Plain help opens with no fragment, while the theme download opens the "themes" section.
    QTest::newRow("help") << int(kHelp) << QString();
    QTest::newRow("download more themes") << int(kDownloadThemes) << "themes";
}

void MainWindowTest::helpOpensAtItsSection() {
    QFETCH(int, command);
    QFETCH(QString, fragment);
    window_->runCommand(command);
    QCOMPARE(opened_.size(), 1);
    QCOMPARE(opened_.front().fragment(), fragment);
    QFile page(opened_.front().toLocalFile());
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    // With an empty fragment this searches for id="", which must not be found; with "themes" the
    // section's id must be present.
    QCOMPARE(html.contains("id=\"" + fragment.toUtf8() + "\""), !fragment.isEmpty());
    if (!fragment.isEmpty()) {
        // The section says where themes live and how a theme file is written.
        const QByteArray section = html.mid(html.indexOf("id=\"themes\""));
        for (const char* words :
             {"Tessel Chat/Themes/", "[Tessel Chat 6.5 Theme]", "Theme Name=", "Background=",
              "Button-Up=", "Button-Down=", "Select Interface Theme"}) {
            QVERIFY2(section.contains(words), words);
        }
    }
}

void MainWindowTest::checkMarksFollowTheirRules_data() {
    QTest::addColumn<QList<int>>("chosen");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<QList<int>>("unchecked");
    // Log Chat starts checked, so one trigger unchecks it and checks Do not Log Chat, while a
    // second trigger restores it.
    QTest::newRow("log once") << QList<int>{kLogChat} << QList<int>{kDoNotLogChat}
                              << QList<int>{kLogChat};
    QTest::newRow("log twice") << QList<int>{kLogChat, kLogChat} << QList<int>{kLogChat}
                               << QList<int>{kDoNotLogChat};
    QTest::newRow("do not log") << QList<int>{kDoNotLogChat} << QList<int>{kDoNotLogChat}
                                << QList<int>{kLogChat};
    QTest::newRow("red") << QList<int>{kRedText} << QList<int>{kRedText}
                         << QList<int>{kBlueText, kGreenText};
    // Choosing the checked colour again unchecks it, leaving no colour marked; the options still
    // report Blue, as checked at the end.
    QTest::newRow("red twice leaves none") << QList<int>{kRedText, kRedText} << QList<int>{}
                                           << QList<int>{kBlueText, kRedText, kGreenText};
    // Turning laughter off leaves whispering checked, so the sounds are not one exclusive group.
    QTest::newRow("laughter off") << QList<int>{kLaughterSound} << QList<int>{kWhisperingSound}
                                  << QList<int>{kLaughterSound};
    QTest::newRow("simulation on")
        << QList<int>{kSimulationChat} << QList<int>{kSimulationChat} << QList<int>{};
}

void MainWindowTest::checkMarksFollowTheirRules() {
    QFETCH(QList<int>, chosen);
    QFETCH(QList<int>, checked);
    QFETCH(QList<int>, unchecked);
    for (const int command : chosen) {
        window_->menus().action(command)->trigger();
    }
    for (const int command : checked) {
        QVERIFY2(window_->menus().isChecked(command), qPrintable(QString::number(command)));
    }
    for (const int command : unchecked) {
        QVERIFY2(!window_->menus().isChecked(command), qPrintable(QString::number(command)));
    }
    if (chosen == QList<int>{kRedText, kRedText}) {
        QCOMPARE(window_->menus().chatOptions().colour, IncomingColour::Blue);
    }
}

void MainWindowTest::stayOnTopFollowsItsPair() {
    // No Stay on Top starts checked, so triggering it switches to Stay on Top and sets the window
    // flag; triggering it again clears both.
    window_->menus().action(kNoStayOnTop)->trigger();
    QVERIFY(window_->menus().isChecked(kStayOnTop));
    QVERIFY(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window_->menus().action(kNoStayOnTop)->trigger();
    QVERIFY(!window_->menus().isChecked(kStayOnTop));
    QVERIFY(!window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void MainWindowTest::commandsSendTheirLines_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("dice") << int(kRollDice) << QStringList{}
                          << QStringList{"<CURROOM:The Lobby><vexhost> Bob rolled a 2 and a 6 for "
                                         "a total of 8. <END>"};
    QTest::newRow("slap") << int(kSlap) << QStringList{"Alice"}
                          << QStringList{"<CURROOM:The Lobby><vexhost> Bob viciously slaps Alice "
                                         "across the face. <END>"};
    // A slap needs exactly one selected person; with two or none, nothing is sent.
    QTest::newRow("slap with two selected")
        << int(kSlap) << QStringList{"Alice", "Cy"} << QStringList{};
    QTest::newRow("slap with nobody selected") << int(kSlap) << QStringList{} << QStringList{};
    QTest::newRow("room list") << int(kRoomList) << QStringList{}
                               << QStringList{"<GETROOMS:Bob(3)>"};
}

void MainWindowTest::commandsSendTheirLines() {
    QFETCH(int, command);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, lines);
    // Two dice are queued, which gives "a 2 and a 6 for a total of 8" in the dice row.
    dice_ = {2, 6};
    PeopleList& people = window_->peopleList();
    for (const char* name : {"Alice", "Cy", "Dee"}) {
        people.addPerson(people.count() + 1, 1, name);
    }
    for (int i = 0; i < people.count(); ++i) {
        // Selection is set by name, so each row picks the people it lists.
        people.item(i)->setSelected(selected.contains(people.item(i)->text()));
    }
    window_->runCommand(command);
    QStringList sent;
    for (const auto& line : sent_) {
        sent << QString::fromStdString(line);
    }
    QCOMPARE(sent, lines);
}

void MainWindowTest::playSoundRemembersThePathAndCancelSendsNothing() {
    // Three requests: tada, an empty choice, then ding.
    chosenFiles_ = {"/home/bob/tada.wav", "", "/home/bob/ding.wav"};
    for (int i = 0; i < 3; ++i) {
        window_->runCommand(kPlaySound);
    }
    // The first request is offered an empty path; after tada, tada is offered, and the empty
    // choice leaves tada remembered for the third request.
    QCOMPARE(lastPathsOffered_, (QStringList{"", "/home/bob/tada.wav", "/home/bob/tada.wav"}));
    // Only the two non-empty choices send a line.
    QCOMPARE(sent_.size(), std::size_t{2});
    // The sent line has two spaces before <END>.
    QCOMPARE(
        sent_[0],
        std::string("<CURROOM:The Lobby><vexhost> wav being played: /home/bob/tada.wav  <END>"));
}

void MainWindowTest::exitAsksThenSaysGoodbyeAndQuits() {
    QSignalSpy quits(window_.get(), &MainWindow::quitRequested);
    // Answering no still shows the question box but sends nothing.
    prompts_.answers = {false};
    window_->runCommand(kExit);
    QCOMPARE(prompts_.boxes.back().caption, QStringLiteral("Exit"));
    QCOMPARE(prompts_.boxes.back().text, QStringLiteral("Do you wish to exit Tessel Chat 6.5?"));
    QCOMPARE(prompts_.boxes.back().icon, Icon::Question);
    QVERIFY(sent_.empty());

    // The exit line must carry the character number changed after the window was built, here
    // giving "Bob(12)".
    session_.characterNumber = "12";
    prompts_.answers = {true};
    QElapsedTimer clock;
    clock.start();
    window_->runCommand(kExit);
    QCOMPARE(sent_, std::vector<std::string>{"<EXIT> Bob(12)"});
    // quitRequested is not emitted during runCommand; it comes later, after at least kExitDelayMs,
    // with 10 ms allowed for timer slack and up to 2000 ms of waiting.
    QCOMPARE(quits.count(), 0);
    QVERIFY(quits.wait(2000));
    QVERIFY(clock.elapsed() >= MainWindow::kExitDelayMs - 10);
}

void MainWindowTest::fontsChangeTheChatViewOnly() {
    const QFont inputFont = window_->inputLine().font();
    window_->runCommand(kComicFont);
    QCOMPARE(window_->chatView().font().family(), QStringLiteral("Comic Sans MS"));
    // The chat view gets an 11-pixel Comic Sans MS font, and the input line must keep its font.
    QCOMPARE(window_->chatView().font().pixelSize(), 11);
    QCOMPARE(window_->inputLine().font(), inputFont);
}

void MainWindowTest::buttonsOpenTheirMenusAtTheirCorners() {
    VexButton& tools = window_->button(kToolsButton);
    QTest::mouseClick(&tools, Qt::LeftButton, {}, QPoint(3, 3));
    QMenu* menu = window_->menus().tools();
    QTRY_VERIFY(menu->isVisible());
    // The tools menu opens at the button's top-left corner in the plain layout, (445, 235), mapped
    // to screen coordinates.
    QCOMPARE(menu->pos(), window_->mapToGlobal(QPoint(445, 235)));
    menu->hide();
}

void MainWindowTest::enterInTheInputLineSendsChat() {
    QSignalSpy chat(window_.get(), &MainWindow::chatLineEntered);
    QTest::keyClicks(&window_->inputLine(), "hi");
    QTest::keyClick(&window_->inputLine(), Qt::Key_Return);
    // One Return gives exactly one chatLineEntered.
    QCOMPARE(chat.count(), 1);
}

void MainWindowTest::aLongLineSaysWhatIsLeft_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("said");
    // The limit is 1023 characters: 1000 leaves 23, 1023 leaves 0, 1100 is 77 too many, and 900
    // gives no hint.
    QTest::newRow("far from the end") << 900 << "";
    QTest::newRow("near it") << 1000 << "23 characters left";
    QTest::newRow("at it") << 1023 << "0 characters left";
    // Pasted whole, never cut: the box says it will not go.
    QTest::newRow("past it") << 1100 << "77 characters too many: the line is not sent";
}

void MainWindowTest::aLongLineSaysWhatIsLeft() {
    QFETCH(int, length);
    QFETCH(QString, said);
    // A non-ASCII letter takes two UTF-8 bytes, so the hints must count characters, not bytes; the
    // text keeps its full length either way.
    window_->inputLine().setText(QString(length, QChar(0x0416)));
    QCOMPARE(window_->inputLine().text().size(), length);
    QCOMPARE(window_->inputLine().accessibleDescription(), said);
    QCOMPARE(window_->inputLine().toolTip(), said);
}

void MainWindowTest::chatTextIsDrawnInFullColour() {
    window_->setChatText("<vexhost> now connected for chatting");
    window_->appendChatLine("<Al> hello there, how are you", true, QColor(0, 0, 255));
    const QImage picture = window_->chatView().viewport()->grab().toImage();
    // The strongest ink of each line: a faint face never reaches its colour.
    int darkest = 255 * 3;
    int bluest = 0;
    // The top half of the picture is taken as the first line's rows, so blue pixels there are
    // skipped and only the grey-or-black ink counts.
    const int rowsPerLine = picture.height() / 2;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            // A pixel counts as blue ink when blue exceeds red by more than 64; its blue-minus-red
            // must reach 0xF0 somewhere.
            if (pixel.blue() > pixel.red() + 64) {
                bluest = std::max(bluest, pixel.blue() - pixel.red());
            } else if (y < rowsPerLine) {
                darkest = std::min(darkest, pixel.red() + pixel.green() + pixel.blue());
            }
        }
    }
    QVERIFY2(darkest <= 3 * 0x20, qPrintable(QString("darkest text %1").arg(darkest / 3)));
    QVERIFY2(bluest >= 0xF0, qPrintable(QString("bluest text %1").arg(bluest)));
}

void MainWindowTest::appendsKeepTheViewShort_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("withLimits");
    QTest::addColumn<QString>("after");
    // The appended line ends in two spaces, which must survive into the view.
    const QString line = "<Bob> hi  ";
    QTest::newRow("short view grows") << "<vexhost> now connected for chatting" << true
                                      << "<vexhost> now connected for chatting\n" + line;
    // A view of 600 characters is replaced by the host's cleared notice before the new line is
    // added.
    QTest::newRow("600 characters")
        << QString(600, 'x') << true << "<vexhost> chat buffer cleared by host.\n" + line;
    // Fourteen lines trigger a reset to a single space line, while thirteen are kept and the new
    // line is appended.
    QTest::newRow("14 lines") << QString("a\n").repeated(13) + "a" << true << " \n" + line;
    QTest::newRow("13 lines stay")
        << QString("a\n").repeated(12) + "a" << true << QString("a\n").repeated(12) + "a\n" + line;
    // Fifty "ab " pieces wrap across visual lines, which push the twelve real lines past the
    // limit.
    QTest::newRow("wrapped pieces count as lines")
        << QString("a\n").repeated(12) + QString("ab ").repeated(50) << true << " \n" + line;
    QTest::newRow("without limits")
        << QString(600, 'x') << false << QString(600, 'x') + "\n" + line;
    // Without limits, a 1100-character view is cut to 1023, and the new line does not appear.
    QTest::newRow("cut after 1023 characters") << QString(1100, 'x') << false << QString(1023, 'x');
}

void MainWindowTest::appendsKeepTheViewShort() {
    QFETCH(QString, before);
    QFETCH(bool, withLimits);
    QFETCH(QString, after);
    window_->setChatText(before);
    window_->appendChatLine("<Bob> hi  ", withLimits, QColor(255, 0, 0));
    QCOMPARE(window_->chatView().toPlainText(), after);
    // The last character must be red, while the character just before its block, the end of the
    // previous line, must not be.
    if (after.endsWith("hi  ")) {
        QTextCursor cursor(window_->chatView().document());
        cursor.movePosition(QTextCursor::End);
        QCOMPARE(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::Left);
        QVERIFY(cursor.charFormat().foreground().color() != QColor(255, 0, 0));
    }
}

namespace {

// "text:colour" for each run of one colour in the chat view, the default
// colour written as "-".
QStringList colourRuns(const QTextDocument& document) {
    QStringList runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Each fragment is a run of one format; "-" means no foreground was set at all, so an
            // explicit default colour would still show a name.
            runs << fragment.text() + ":" +
                        (format.hasProperty(QTextFormat::ForegroundBrush)
                             ? format.foreground().color().name()
                             : QStringLiteral("-"));
        }
    }
    return runs;
}

} // namespace

void MainWindowTest::onlyTheNewestLineIsColoured_data() {
    QTest::addColumn<int>("selectFrom"); // -1: no selection before the third append
    QTest::newRow("untouched view") << -1;
    // Only 12 is told apart: it puts the cursor inside "<Al> two" without a selection, while any
    // other non-negative value selects four characters there.
    QTest::newRow("after a click in a coloured line") << 12;
    QTest::newRow("after selecting a coloured line") << 10;
}

void MainWindowTest::onlyTheNewestLineIsColoured() {
    QFETCH(int, selectFrom);
    QPlainTextEdit& view = window_->chatView();
    window_->setChatText("<vexhost> now connected for chatting");
    window_->appendChatLine("<Al> one", true, QColor(0, 0, 255));
    window_->appendChatLine("<Al> two", true, QColor(0, 0, 255));
    if (selectFrom >= 0) {
        const int twoStarts = view.toPlainText().indexOf("<Al> two");
        QTextCursor cursor(view.document());
        cursor.setPosition(twoStarts + 2);
        if (selectFrom != 12) {
            cursor.setPosition(twoStarts + 6, QTextCursor::KeepAnchor);
        }
        view.setTextCursor(cursor);
    }
    // The earlier blue lines must lose their colour and only this newest line keeps red, wherever
    // the user's cursor or selection sits.
    window_->appendChatLine("<Al> three", true, QColor(255, 0, 0));
    QCOMPARE(colourRuns(*view.document()),
             (QStringList{"<vexhost> now connected for chatting:-", "<Al> one:-", "<Al> two:-",
                          "<Al> three:#ff0000"}));

    // A line that replaces the view comes in the default colour.
    view.setTextCursor(QTextCursor(view.document()->lastBlock()));
    window_->setChatText("<vexhost> Now Chatting in \"Games\"");
    QCOMPARE(colourRuns(*view.document()), QStringList{"<vexhost> Now Chatting in \"Games\":-"});
}

// Unlike the found-servers test, this one creates an application object, which the widgets need.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
