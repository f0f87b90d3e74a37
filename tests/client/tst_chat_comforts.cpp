/*
 * Tests the chat view's comforts by driving a shown MainWindow. Each test gets a fresh window over
 * a throwaway config home. The window's page opener records pages in opened_ rather than opening
 * them. say feeds numbered or repeated lines in the incoming blue. send types a line into the
 * input box and presses Return. topLine reads the block at the view's top left. Settings changed
 * through menu actions are read back with readSetting. Clocks set on the view fix the times that
 * lines show.
 */
#include "client/session/chat_links.h"
#include "client/session/chat_log.h"
#include "client/session/client_settings.h"
#include "client/window/chat_transcript.h"
#include "client/window/find_bar.h"
#include "client/window/main_window.h"
#include "tests/support/recording_prompts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace tessel::client;

// The chat view's comforts, driven through the real main window: kept history,
// links, the input line's history, times and the find bar.
class ChatComfortsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void historyKeepsTheLast5000Lines();
    void roomChangesAddToTheHistory_data();
    void roomChangesAddToTheHistory();
    void readingOlderLinesIsNotInterrupted_data();
    void readingOlderLinesIsNotInterrupted();
    void linesAreCutIntoTextAndAddresses_data();
    void linesAreCutIntoTextAndAddresses();
    void aClickOpensOnlyTheAddressShown_data();
    void aClickOpensOnlyTheAddressShown();
    void upAndDownWalkTheSentLines_data();
    void upAndDownWalkTheSentLines();
    void inputHistoryKeepsTheLast100Lines();
    void timesShowBesideLinesInAMutedColour();
    void timesDoNotCountTowardsTheLimits();
    void theLogCarriesTheTime();
    void findStepsThroughMatches();
    void earlierLinesShowApartUnderOneDivider();
    void aMarkShowsWhereReadingStopped();

private:
    ChatTranscript& view() { return window_->chatView(); }
    void say(int count, const QString& what = QStringLiteral("<Al> line %1"));
    void send(const QString& line);
    // The first line the view shows at its top.
    QString topLine() const;

    std::unique_ptr<QTemporaryDir> home_;
    RecordingPrompts prompts_;
    RecordingSoundPlayer sounds_;
    SessionState session_;
    QList<QUrl> opened_;
    std::unique_ptr<MainWindow> window_;
};

void ChatComfortsTest::init() {
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    qputenv("XDG_CONFIG_HOME", home_->path().toUtf8());
    opened_.clear();
    session_ = SessionState{"Bob", "3", "The Lobby", {}, {}, false, {}, {}, {}};
    window_ = std::make_unique<MainWindow>(
        session_, MainWindowServices{prompts_, sounds_, [] { return 1; },
                                     [](const QString&) { return QString(); },
                                     [this](const QUrl& page) {
                                         opened_ << page;
                                     }});
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // The window is made active because the away-mark test depends on which window is active when
    // lines arrive.
    window_->activateWindow();
}

void ChatComfortsTest::cleanup() {
    window_.reset();
}

void ChatComfortsTest::say(int count, const QString& what) {
    for (int i = 0; i < count; ++i) {
        // A pattern with %1 numbers each line from 0. Any other text is repeated as it is.
        const QString line = what.contains(QLatin1String("%1")) ? what.arg(i) : what;
        window_->showChatLine(line.toStdString(), true, IncomingColour::Blue);
    }
}

void ChatComfortsTest::send(const QString& line) {
    QTest::keyClicks(&window_->inputLine(), line);
    QTest::keyClick(&window_->inputLine(), Qt::Key_Return);
    // The session empties the line once it is sent.
    window_->clearTypedText();
}

QString ChatComfortsTest::topLine() const {
    // The block under a point just inside the viewport's top-left corner is the first line
    // visible.
    return window_->chatView().cursorForPosition(QPoint(2, 2)).block().text();
}

void ChatComfortsTest::historyKeepsTheLast5000Lines() {
    window_->menus().action(kKeepChatHistory)->trigger();
    QVERIFY(view().keepsHistory());
    QCOMPARE(readSetting(kKeepChatHistoryKey), QStringLiteral("TRUE"));
    say(6000);
    QCOMPARE(view().blockCount(), ChatTranscript::kKeptLines);
    QCOMPARE(view().document()->firstBlock().text(), QStringLiteral("<Al> line 1000"));
    QCOMPARE(view().document()->lastBlock().text(), QStringLiteral("<Al> line 5999"));
    // Only the newest line is in colour; the rest went back to the default.
    const QTextBlock newest = view().document()->lastBlock();
    QCOMPARE(newest.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
    QVERIFY(!newest.previous().begin().fragment().charFormat().hasProperty(
        QTextFormat::ForegroundBrush));
    // The view followed the lines: the newest is on screen.
    QCOMPARE(view().verticalScrollBar()->value(), view().verticalScrollBar()->maximum());

    // Turned off, the next line empties the long view as the chat always did.
    window_->menus().action(kKeepChatHistory)->trigger();
    say(1, "<Al> after");
    QCOMPARE(view().linesText(),
             QStringLiteral("<vexhost> chat buffer cleared by host.\n<Al> after"));
}

void ChatComfortsTest::roomChangesAddToTheHistory_data() {
    QTest::addColumn<bool>("keepHistory");
    QTest::addColumn<QString>("after");
    QTest::newRow("kept") << true
                          << "<vexhost> Now Chatting in \"The Lobby\"\n<Al> line 0\n"
                             "<vexhost> Now Chatting in \"Games\"";
    QTest::newRow("not kept") << false << "<vexhost> Now Chatting in \"Games\"";
}

void ChatComfortsTest::roomChangesAddToTheHistory() {
    QFETCH(bool, keepHistory);
    QFETCH(QString, after);
    if (keepHistory) {
        window_->menus().action(kKeepChatHistory)->trigger();
    }
    say(1);
    window_->showChatText("<vexhost> Now Chatting in \"Games\"");
    QCOMPARE(view().linesText(), after);
}

void ChatComfortsTest::readingOlderLinesIsNotInterrupted_data() {
    QTest::addColumn<int>("before");
    QTest::newRow("a few hundred lines") << 300;
    // This row fills the view to its limit. Each new line then drops the oldest and shifts every
    // block up by one, yet the reader's place must hold.
    QTest::newRow("a full view, the oldest line going") << ChatTranscript::kKeptLines;
}

void ChatComfortsTest::readingOlderLinesIsNotInterrupted() {
    QFETCH(int, before);
    window_->menus().action(kKeepChatHistory)->trigger();
    say(before);
    QScrollBar& bar = *view().verticalScrollBar();
    QVERIFY(view().newLinesMark().isHidden());
    // Scrolling halfway puts the reader among older lines, away from the end.
    bar.setValue(bar.maximum() / 2);
    const QString reading = topLine();
    say(3, "<Al> new %1");
    // Asking the view to scroll to its end must not move a reader who is above it. The mark tells
    // that reader that new lines came.
    window_->scrollChatToEnd();
    QCOMPARE(topLine(), reading);
    QVERIFY(view().newLinesMark().isVisible());
    QCOMPARE(view().newLinesMark().text(), QStringLiteral("new lines below"));

    // A click on the mark jumps to the end and hides the mark.
    QTest::mouseClick(&view().newLinesMark(), Qt::LeftButton);
    QCOMPARE(bar.value(), bar.maximum());
    QVERIFY(view().newLinesMark().isHidden());
    // At the end, the view follows new lines with no mark.
    say(1, "<Al> newest");
    QCOMPARE(bar.value(), bar.maximum());
    QVERIFY(view().newLinesMark().isHidden());
}

void ChatComfortsTest::linesAreCutIntoTextAndAddresses_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("address with a query")
        << "<Al> see https://example.org/a?b=c now" << QStringList{"https://example.org/a?b=c"};
    QTest::newRow("mail and plain web")
        << "mailto:ann@example.org or http://example.org"
        << QStringList{"mailto:ann@example.org", "http://example.org"};
    // Trailing punctuation, and a closing bracket the address did not open, fall outside the link.
    // A bracket pair inside the address stays in it.
    QTest::newRow("sentence punctuation stays outside")
        << "(look at https://example.org/x)." << QStringList{"https://example.org/x"};
    QTest::newRow("brackets the address opened stay inside")
        << "https://en.example.org/Tea_(drink), yes"
        << QStringList{"https://en.example.org/Tea_(drink)"};
    QTest::newRow("chat brackets end it")
        << "<https://example.org>" << QStringList{"https://example.org"};
    QTest::newRow("scheme in capitals")
        << "HTTPS://EXAMPLE.ORG" << QStringList{"HTTPS://EXAMPLE.ORG"};
    QTest::newRow("accented address")
        << "https://cs.example.org/Plzeň" << QStringList{"https://cs.example.org/Plzeň"};
    // Only web and mail schemes become links. javascript and file text stays plain, as do bare
    // host names and a scheme with nothing after it.
    QTest::newRow("javascript") << "javascript:alert(1)" << QStringList{};
    QTest::newRow("file") << "file:///etc/passwd" << QStringList{};
    QTest::newRow("no scheme") << "example.org and www.example.org" << QStringList{};
    QTest::newRow("scheme alone") << "http:// and mailto:" << QStringList{};
    // A scheme counts only at the start of a word.
    QTest::newRow("scheme inside a word") << "xhttps://example.org" << QStringList{};
    // Control-picture and replacement characters end an address, so text after them cannot ride
    // along in the link.
    QTest::newRow("a mark for a control ends it")
        << QString("https://example.org\u240Djavascript:x") << QStringList{"https://example.org"};
    QTest::newRow("a mark for an invisible character ends it")
        << QString("https://example.org\uFFFDevil") << QStringList{"https://example.org"};
}

void ChatComfortsTest::linesAreCutIntoTextAndAddresses() {
    QFETCH(QString, line);
    QFETCH(QStringList, links);
    QString joined;
    QStringList found;
    // The pieces must join back into the whole line, losing and adding nothing, and each linked
    // piece's URL must be built from its own text.
    for (const LinePiece& piece : linePieces(line)) {
        joined += piece.text;
        if (!piece.link.isEmpty()) {
            // What shows is exactly what opens.
            QCOMPARE(piece.link, QUrl(piece.text));
            found << piece.text;
        }
    }
    QCOMPARE(joined, line);
    QCOMPARE(found, links);
}

void ChatComfortsTest::aClickOpensOnlyTheAddressShown_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("clickOn");
    QTest::addColumn<QString>("opens"); // "" for nothing
    QTest::newRow("web address") << "<Al> look: https://example.org/a?b=c ok"
                                 << "example"
                                 << "https://example.org/a?b=c";
    QTest::newRow("mail address") << "<Al> mailto:ann@example.org"
                                  << "ann"
                                  << "mailto:ann@example.org";
    QTest::newRow("javascript") << "<Al> javascript:alert(1)"
                                << "alert"
                                << "";
    QTest::newRow("file") << "<Al> file:///etc/passwd"
                          << "passwd"
                          << "";
    QTest::newRow("looks like an address") << "<Al> example.org"
                                           << "example"
                                           << "";
}

void ChatComfortsTest::aClickOpensOnlyTheAddressShown() {
    QFETCH(QString, line);
    QFETCH(QString, clickOn);
    QFETCH(QString, opens);
    window_->showChatLine(line.toStdString(), true, IncomingColour::Blue);
    QTextCursor at = view().document()->find(clickOn);
    QVERIFY(!at.isNull());
    // The cursor moves one character into the found word. The point is then inside the word, not
    // on its edge where the previous character could be hit.
    at.setPosition(at.selectionStart() + 1);
    const QPoint point = view().cursorRect(at).center();
    QTest::mouseMove(view().viewport(), point);
    // Hovering puts the link into the view's accessible name, so a screen reader says where a
    // click would go. Over plain text the name stays "Chat".
    QCOMPARE(view().accessibleName(),
             opens.isEmpty() ? QStringLiteral("Chat") : QStringLiteral("Chat, link ") + opens);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, point);
    // opened_ holds what the window asked to open. It stays empty when the click lands on text
    // that is not a link.
    QCOMPARE(opened_, opens.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(opens)});
}

void ChatComfortsTest::upAndDownWalkTheSentLines_data() {
    QTest::addColumn<QString>("keys"); // U: up, D: down, E: escape
    QTest::addColumn<QString>("shown");
    QTest::newRow("up once") << "U"
                             << "three";
    // Up twice skips the second "three", because the same line sent twice in a row is kept once.
    QTest::newRow("up twice") << "UU"
                              << "/me two";
    // Up stops at the oldest line rather than wrapping around.
    QTest::newRow("up past the oldest") << "UUUU"
                                        << "one";
    QTest::newRow("up and down") << "UUD"
                                 << "three";
    // Down past the newest line brings back what was typed before the walk began.
    QTest::newRow("down past the newest") << "UD"
                                          << "draft";
    // Escape ends the walk and restores the draft.
    QTest::newRow("escape") << "UUE"
                            << "draft";
    // Down with no walk begun changes nothing.
    QTest::newRow("down alone") << "D"
                                << "draft";
}

void ChatComfortsTest::upAndDownWalkTheSentLines() {
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    send("one");
    send("/me two");
    send("three");
    send("three");
    // This line is typed but not sent. It is the draft the walk must give back.
    QTest::keyClicks(&window_->inputLine(), "draft");
    for (const QChar key : keys) {
        QTest::keyClick(&window_->inputLine(), key == 'U'   ? Qt::Key_Up
                                               : key == 'D' ? Qt::Key_Down
                                                            : Qt::Key_Escape);
    }
    QCOMPARE(window_->inputLine().text(), shown);
}

void ChatComfortsTest::inputHistoryKeepsTheLast100Lines() {
    for (int i = 0; i < 105; ++i) {
        send(QStringLiteral("line %1").arg(i));
    }
    for (int i = 0; i < 150; ++i) {
        QTest::keyClick(&window_->inputLine(), Qt::Key_Up);
    }
    QCOMPARE(window_->inputLine().text(), QStringLiteral("line 5"));
    // A line sent from the history starts the next walk at the newest line.
    QTest::keyClick(&window_->inputLine(), Qt::Key_Return);
    window_->clearTypedText();
    QTest::keyClick(&window_->inputLine(), Qt::Key_Up);
    QCOMPARE(window_->inputLine().text(), QStringLiteral("line 5"));
}

void ChatComfortsTest::timesShowBesideLinesInAMutedColour() {
    // The clock's time when a line arrives is kept with the line. "before" arrives at 14:05 with
    // times off. Once times are turned on, it shows [14:05] even though the clock then reads
    // 09:30.
    view().setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(14, 5)); });
    window_->menus().action(kKeepChatHistory)->trigger();
    say(1, "<Al> before");
    view().setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(9, 30)); });
    window_->menus().action(kShowTimes)->trigger();
    QCOMPARE(readSetting(kShowTimesKey), QStringLiteral("TRUE"));
    say(1, "<Al> after");
    const QTextBlock newest = view().document()->lastBlock();
    QCOMPARE(newest.text(), QStringLiteral("[09:30] <Al> after"));
    QCOMPARE(newest.previous().text(), QStringLiteral("[14:05] <Al> before"));
    // The time is muted and stays so; the line is in the incoming colour.
    const QColor time = newest.begin().fragment().charFormat().foreground().color();
    // A grey level between 0x40 and 0xA0 is neither near black nor near white.
    QVERIFY(qGray(time.rgb()) > 0x40 && qGray(time.rgb()) < 0xA0);
    QCOMPARE(time, newest.previous().begin().fragment().charFormat().foreground().color());
    QTextCursor line(newest);
    line.movePosition(QTextCursor::EndOfBlock);
    QCOMPARE(line.charFormat().foreground().color(), QColor(0, 0, 255));

    // Turning times off redraws the lines without their prefixes.
    window_->menus().action(kShowTimes)->trigger();
    QCOMPARE(view().document()->lastBlock().text(), QStringLiteral("<Al> after"));
}

void ChatComfortsTest::timesDoNotCountTowardsTheLimits() {
    window_->menus().action(kShowTimes)->trigger();
    // 495 characters of chat: past 500 only if its time were counted.
    window_->setChatText(QString(495, 'x'));
    QVERIFY(view().toPlainText().size() > 500);
    say(1, "<Al> x");
    // The next line does not clear the view, so the limit is counted on the lines' own text,
    // without their times.
    QCOMPARE(view().linesText(), QString(495, 'x') + "\n<Al> x");
}

void ChatComfortsTest::theLogCarriesTheTime() {
    const QDateTime at(QDate(2026, 12, 14), QTime(14, 5));
    QCOMPARE(chatLogLine("<Al> hi", at), std::string("[2026-12-14 14:05] <Al> hi\n"));
    // A newline inside a chat line is written as U+240A, so each entry stays on one line of the
    // log.
    QCOMPARE(chatLogLine("<Al> a\nb", at), std::string("[2026-12-14 14:05] <Al> a\u240Ab\n"));
}

void ChatComfortsTest::findStepsThroughMatches() {
    window_->menus().action(kKeepChatHistory)->trigger();
    say(1, "<Al> see you Friday");
    say(40);
    say(1, "<Bo> friday it is");
    say(1, "<Cy> FRIDAY!");
    const QRect chatArea = view().geometry();
    // Ctrl+F on the window opens the bar with its field focused. The bar takes its room from the
    // bottom of the chat area and ends where the chat ended.
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
    FindBar& bar = window_->findBar();
    QVERIFY(bar.isVisible());
    QVERIFY(bar.field().hasFocus());
    QCOMPARE(view().geometry().bottom() + 1, bar.geometry().top());
    QCOMPARE(bar.geometry().bottom(), chatArea.bottom());

    QTest::keyClicks(&bar.field(), "friday");
    // Matching ignores case, which gives three matches. The first search lands on the newest one.
    QCOMPARE(bar.status(), QStringLiteral("3 of 3"));
    QCOMPARE(view().textCursor().block().text(), QStringLiteral("<Cy> FRIDAY!"));
    // Return steps forward, wrapping from the last match to the first and bringing that line to
    // the top of the view.
    QTest::keyClick(&bar.field(), Qt::Key_Return);
    QCOMPARE(bar.status(), QStringLiteral("1 of 3"));
    QCOMPARE(view().textCursor().selectedText(), QStringLiteral("Friday"));
    QCOMPARE(topLine(), QStringLiteral("<Al> see you Friday"));
    QTest::keyClick(&bar.field(), Qt::Key_Return);
    QCOMPARE(bar.status(), QStringLiteral("2 of 3"));
    // Shift+Return steps back, from 2 to 1 and then, wrapping, to 3.
    QTest::keyClick(&bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&bar.field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(bar.status(), QStringLiteral("3 of 3"));

    // Typing "s" makes the search "fridays", which nothing matches.
    QTest::keyClicks(&bar.field(), "s");
    QCOMPARE(bar.status(), QStringLiteral("No matches"));
    // Escape closes the bar, gives the chat its height back and returns focus to the input line.
    QTest::keyClick(&bar.field(), Qt::Key_Escape);
    QVERIFY(!bar.isVisible());
    QCOMPARE(view().geometry(), chatArea);
    QVERIFY(window_->inputLine().hasFocus());
}

void ChatComfortsTest::earlierLinesShowApartUnderOneDivider() {
    window_->menus().action(kKeepChatHistory)->trigger();
    window_->menus().action(kShowTimes)->trigger();
    const QDateTime said(QDate(2026, 12, 14), QTime(9, 15));
    // Earlier lines carry their own times in seconds since the epoch. The view's clock only stamps
    // live lines.
    window_->showEarlierLine("<Al> morning", said.toSecsSinceEpoch());
    window_->showEarlierLine("<vexhost> Al waves. ", said.addSecs(60).toSecsSinceEpoch());
    view().setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); });
    say(1, "<Bo> hello");
    // The view's first line is left out. The divider comes once, before both earlier lines, and
    // the live line follows them.
    QStringList lines = view().linesText().split('\n');
    QCOMPARE(lines.mid(1), (QStringList{QString("\u2014\u2014 earlier in this room \u2014\u2014"),
                                        "<Al> morning", "<vexhost> Al waves. ", "<Bo> hello"}));
    // Each earlier line shows when it was said, muted for good; the live line is in colour.
    QTextBlock block = view().document()->findBlockByNumber(2);
    // Block 0 is the view's first line and block 1 is the divider, so block 2 is the first earlier
    // line, stamped 09:15, the time it was said.
    QCOMPARE(block.text(), QStringLiteral("[09:15] <Al> morning"));
    QTextCursor inside(block);
    inside.movePosition(QTextCursor::EndOfBlock);
    const QColor muted = inside.charFormat().foreground().color();
    QVERIFY(muted != QColor(0, 0, 255) && qGray(muted.rgb()) > 0x40);
    QCOMPARE(view().document()->lastBlock().text(), QStringLiteral("[10:00] <Bo> hello"));
    say(1, "<Bo> again");
    // Block 3, the second earlier line, keeps the muted colour after another live line arrives.
    inside = QTextCursor(view().document()->findBlockByNumber(3));
    inside.movePosition(QTextCursor::EndOfBlock);
    QCOMPARE(inside.charFormat().foreground().color(), muted);

    // A later answer (another room) has its own divider.
    window_->showEarlierLine("<Cy> in games", said.toSecsSinceEpoch());
    lines = view().linesText().split('\n');
    // The eight lines are the first line, the first divider, two earlier lines, two live lines,
    // then a second divider and its line.
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines.at(6).contains("earlier in this room"));
}

void ChatComfortsTest::aMarkShowsWhereReadingStopped() {
    window_->menus().action(kKeepChatHistory)->trigger();
    say(2, "<Al> seen %1");
    // Making a second window active leaves the main window inactive, and lines that arrive in that
    // state get the mark.
    QWidget elsewhere;
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    QTRY_VERIFY(!window_->isActiveWindow());
    say(2, "<Al> missed %1");
    const QString mark = QString("\u2014\u2014 new since you were away \u2014\u2014");
    // The mark goes before the first line that came while the user was away.
    QCOMPARE(view().linesText().split('\n').mid(1),
             (QStringList{"<Al> seen 0", "<Al> seen 1", mark, "<Al> missed 0", "<Al> missed 1"}));
    // Back, and away again: only the newest mark stays.
    QApplication::setActiveWindow(window_.get());
    QTRY_VERIFY(window_->isActiveWindow());
    say(1, "<Al> read");
    QApplication::setActiveWindow(&elsewhere);
    QTRY_VERIFY(!window_->isActiveWindow());
    say(1, "<Al> missed again");
    // The older mark is gone. The new mark sits before the line that came during this absence.
    QCOMPARE(view().linesText().split('\n').mid(1),
             (QStringList{"<Al> seen 0", "<Al> seen 1", "<Al> missed 0", "<Al> missed 1",
                          "<Al> read", mark, "<Al> missed again"}));
}

QTEST_MAIN(ChatComfortsTest)
#include "tst_chat_comforts.moc"
