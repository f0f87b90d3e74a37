/*
 * Builds the frameless, fixed-size main window from a ChatTranscript, an input line, a FindBar, a
 * PeopleList and one VexButton per entry in kButtonIds, placed by the layout of the current
 * SkinMode. Menus, buttons, shortcuts and the tray all reach runCommand: ChatMenus first handles
 * option check marks, and other ids open menus, emit dialogRequested, or send through outbox_ when
 * it is set. Incoming lines pass through showChatLine, which counts unread lines while the window
 * is inactive and places the reading mark. Theme images are loaded on a change of look and on
 * show, and paintEvent only draws what is loaded.
 */
#include "client/window/main_window.h"

#include "client/session/client_settings.h"
#include "client/session/dialog_lines.h"
#include "client/session/wire_names.h"
#include "client/window/chat_transcript.h"
#include "client/window/find_bar.h"
#include "client/window/people_list.h"
#include "client/window/vex_button.h"
#include "platform/help_page.h"
#include "protocol/limits.h"
#include "protocol/server_messages.h"
#include "tessel/version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

namespace tessel::client {

namespace {

// Any value not matched above, Blue included, gives blue.
QColor colourOf(IncomingColour colour) {
    switch (colour) {
    case IncomingColour::Red:
        return {255, 0, 0};
    case IncomingColour::Green:
        return {0, 150, 0};
    case IncomingColour::Blue:
        break;
    }
    return {0, 0, 255};
}

// Loads the cursor picture from the resources; the hot spot is the pixel that points.
QCursor cursorNamed(const QString& name, QPoint hotSpot) {
    return QCursor(QPixmap(QStringLiteral(":/cursors/%1.png").arg(name)), hotSpot.x(), hotSpot.y());
}

// Pixel size rather than point size, so the text height stays the same whatever the screen's DPI
// setting.
QFont chatFont(const QString& family) {
    QFont font(family);
    font.setPixelSize(11);
    // Regular weight: asking for a light one gets the stand-in face's thin cut,
    // whose text is faint.
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

// The order matters: menus_ must exist before the buttons, which read their menus' titles, and
// findBar_ before setMode, whose placeChatArea reads it. The lobby line is written before
// applyViewOptions, which may then add its time prefix or switch to the history view.
MainWindow::MainWindow(SessionState& session, MainWindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), session_(session),
      services_(std::move(services)) {
    setObjectName(QStringLiteral("Tessel_Chat65"));
    setWindowTitle(QString::fromLatin1(version::kChatTitle));
    setWindowIcon(QIcon(QStringLiteral(":/icons/100.png")));
    setCursor(cursorNamed(QStringLiteral("VEX"), {1, 1}));
    setAttribute(Qt::WA_OpaquePaintEvent);

    menus_ = new ChatMenus(this, session_.options);
    connect(menus_, &ChatMenus::command, this, &MainWindow::runCommand);

    chatView_ = new ChatTranscript(this);
    chatView_->setObjectName(QStringLiteral("100"));
    connect(chatView_, &ChatTranscript::linkActivated, this,
            [this](const QUrl& address) { services_.openDocument(address); });
    inputLine_ = new QLineEdit(this);
    inputLine_->setObjectName(QStringLiteral("102"));
    // A pasted line longer than the server passes on is not cut unseen: the box
    // says how much is left or too much, and sending it is refused in words.
    connect(inputLine_, &QLineEdit::textChanged, this, &MainWindow::showCharactersLeft);
    connect(inputLine_, &QLineEdit::returnPressed, this, [this] { runCommand(kSendChat); });
    inputLine_->installEventFilter(this);
    findBar_ = new FindBar(*chatView_, this);
    connect(findBar_, &FindBar::closed, this, [this] {
        placeChatArea();
        inputLine_->setFocus();
    });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, &MainWindow::openFindBar);

    inputLine_->setAccessibleName(tr("Message"));
    people_ = new PeopleList(this);
    people_->setAccessibleName(tr("People in the room"));
    connect(people_, &PeopleList::privateMessageRequested, this,
            [this] { runCommand(kPrivateMessageToSelected); });

    const QFont font = chatFont(QStringLiteral("Verdana"));
    chatView_->setFont(font);
    inputLine_->setFont(font);
    chatView_->setText(QString::fromStdString(nowChattingIn(std::string(protocol::kLobbyName))));

    for (const int id : kButtonIds) {
        auto* button = new VexButton(
            id, [this](bool down) { return buttonPicture(down); }, this);
        const QMenu* menu = menus_->forButton(id);
        button->setAccessibleName(menu->title().remove(QLatin1Char('&')));
        // The round buttons look alike: each says what its menu holds.
        QStringList items;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                items << action->text().remove(QLatin1Char('&')).remove(QStringLiteral("..."));
            }
        }
        // The description names at most four items. Example: a menu of six items lists the first
        // four followed by "and more".
        const QString holds =
            items.size() > 4
                ? tr("%1 menu: %2, and more")
                      .arg(button->accessibleName(), items.mid(0, 4).join(QStringLiteral(", ")))
                : tr("%1 menu: %2").arg(button->accessibleName(), items.join(QStringLiteral(", ")));
        button->setToolTip(holds);
        button->setAccessibleDescription(holds);
        connect(button, &VexButton::clicked, this, &MainWindow::runCommand);
        buttons_.push_back(button);
    }
    // The chat mode menu opens by a right click below the chat view; from the
    // keyboard, by the usual context menu key.
    auto* chatModeKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(chatModeKey, &QShortcut::activated, this, [this] {
        menus_->chatMode()->popup(chatView_->mapToGlobal(QPoint(0, chatView_->height())));
    });
    const QCursor vex = cursorNamed(QStringLiteral("VEX"), {1, 1});
    chatView_->setCursor(vex);
    chatView_->viewport()->setCursor(vex);
    inputLine_->setCursor(vex);

    applyViewOptions();
    setMode(SkinMode::Plain);
    move(100, 100);
    // Typing goes straight into the input line.
    inputLine_->setFocus();
}

// An unknown id falls back to the first button, so buttons_ must not be empty.
VexButton& MainWindow::button(int id) {
    for (auto* button : buttons_) {
        if (button->id() == id) {
            return *button;
        }
    }
    return *buttons_.front();
}

// Buttons take their geometry by index from layout.buttons, so buttons_ keeps the order of
// kButtonIds. The mask cuts the frameless window to the shape windowRegion gives for the mode.
void MainWindow::setMode(SkinMode mode) {
    mode_ = mode;
    const ModeLayout& layout = layoutFor(mode);
    // Applied once per change of look, never from painting, so nothing repaints without end.
    setFixedSize(layout.windowSize);
    placeChatArea();
    inputLine_->setGeometry(layout.inputLine);
    people_->setGeometry(layout.peopleList);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setGeometry(layout.buttons[i]);
    }
    setMask(windowRegion(mode));
    reloadTheme();
}

// The skinned look reads its three bitmap paths from the settings; the plain look uses built-in
// resources. A file that fails to load gives a null image, which paintEvent skips.
void MainWindow::reloadTheme() {
    // Read here, when the look may have changed, and never while painting.
    if (mode_ == SkinMode::Skinned) {
        theme_ = {QImage(themeBitmapPath(readSetting(kBackgroundKey))),
                  QImage(themeBitmapPath(readSetting(kButtonUpKey))),
                  QImage(themeBitmapPath(readSetting(kButtonDownKey)))};
    } else {
        theme_ = {QImage(QStringLiteral(":/bitmaps/108.bmp")),
                  QImage(QStringLiteral(":/bitmaps/109.bmp")),
                  QImage(QStringLiteral(":/bitmaps/110.bmp"))};
    }
    update();
    for (VexButton* button : buttons_) {
        button->update();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    reloadTheme();
    QWidget::showEvent(event);
}

QImage MainWindow::buttonPicture(bool down) const {
    return down ? theme_.buttonDown : theme_.buttonUp;
}

// WA_OpaquePaintEvent means Qt does not clear the background, so the fill in black first covers
// every pixel that the image leaves out.
void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!theme_.background.isNull()) {
        painter.drawImage(mode_ == SkinMode::Skinned ? kSkinOrigin : QPoint(0, 0),
                          theme_.background);
    }
}

// startSystemMove lets the window manager drag the frameless window; windowHandle is null until
// the window has a native window. The move cursor stays until the next release puts back the usual
// one.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && inDragZone(mode_, at)) {
        setCursor(cursorNamed(QStringLiteral("MOVE"), {16, 16}));
        if (windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
        }
    } else if (event->button() == Qt::RightButton && inChatModeMenuZone(at)) {
        menus_->chatMode()->popup(event->globalPosition().toPoint());
    }
}

void MainWindow::mouseReleaseEvent(QMouseEvent*) {
    setCursor(cursorNamed(QStringLiteral("VEX"), {1, 1}));
}

// Hiding needs both a tray icon that is shown and the keepInTray option; otherwise the close is
// accepted and quitRequested is emitted.
void MainWindow::closeEvent(QCloseEvent* event) {
    // Kept in the tray, closing only hides the window: the chat goes on.
    if (trayShown_ && session_.options.keepInTray) {
        event->ignore();
        hide();
        return;
    }
    // Closed by the system (not through Exit): no question is asked.
    event->accept();
    emit quitRequested();
}

// lookedAt_ becomes true on the first activation and stays true. The unread count is reset, and
// the signal sent, only when it was not already zero.
void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        lookedAt_ = true;
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && unread_ != 0) {
        unread_ = 0;
        emit unreadChanged(0);
    }
    QWidget::changeEvent(event);
}

void MainWindow::openMenuFromButton(int buttonId) {
    QMenu* menu = menus_->forButton(buttonId);
    if (menu != nullptr) {
        menu->popup(mapToGlobal(button(buttonId).geometry().topLeft()));
    }
}

// Option items change check marks in ChatMenus and session_.options. For the stay-on-top pair,
// applyStayOnTop reads which item ended up checked. applyViewOptions then runs after every option
// change, since keeping history or showing times may have changed.
void MainWindow::runCommand(int id) {
    if (menus_->applyCheckMarks(id)) {
        if (id == kStayOnTop || id == kNoStayOnTop) {
            applyStayOnTop(id);
        }
        applyViewOptions();
        return;
    }
    switch (id) {
    case kDisplayButton:
    case kOptionsButton:
    case kToolsButton:
    case kWindowButton:
        openMenuFromButton(id);
        break;
    case kMinimize:
        showMinimized();
        break;
    case kSendChat:
        // The text is remembered before the signal, since a listener may clear the input line.
        inputHistory_.remember(inputLine_->text());
        emit chatLineEntered();
        break;
    case kRoomList:
        if (outbox_ != nullptr) {
            outbox_->roomListRequest();
        }
        emit dialogRequested(id);
        break;
    case kEnterNewRoom:
    case kAwayRobot:
    case kSelectTheme:
    case kOnlineChecker:
    case kAbout:
    case kYell:
    case kAction:
    case kPrivateMessage:
        emit dialogRequested(id);
        break;
    case kArialFont:
        setChatViewFont(QStringLiteral("Arial"));
        break;
    case kVerdanaFont:
        setChatViewFont(QStringLiteral("Verdana"));
        break;
    case kComicFont:
        setChatViewFont(QStringLiteral("Comic Sans MS"));
        break;
    case kSansSerifFont:
        setChatViewFont(QStringLiteral("MS Sans Serif"));
        break;
    case kHelp:
        openHelp({});
        break;
    case kDownloadThemes:
        // There is no download page; the help page says how to add a theme.
        openHelp(QStringLiteral("themes"));
        break;
    case kExit:
        confirmExit();
        break;
    case kPlaySound:
        playSoundInChat();
        break;
    case kRollDice:
        rollDice();
        break;
    case kSlap:
        slap();
        break;
    case kToggleTransparency:
        setMode(mode_ == SkinMode::Plain ? SkinMode::Skinned : SkinMode::Plain);
        // Hiding and then showing normally brings the window back in its new look and restores it
        // if it was minimized.
        hide();
        showNormal();
        break;
    case kPrivateMessageToSelected:
        if (const auto nickname = people_->selectedNickname()) {
            emit privateMessageRequested(*nickname);
        }
        break;
    default:
        break;
    }
}

void MainWindow::appendChatLine(const QString& line, bool withLimits, const QColor& colour) {
    chatView_->appendLine(line, withLimits, colour);
}

void MainWindow::setChatText(const QString& text) {
    chatView_->setText(text);
}

void MainWindow::showChatText(const std::string& text) {
    setChatText(shownName(text));
}

// The reading mark goes in only before the first unread line and only once the window has been
// active. Example: with the window inactive and unread_ at 0, the mark is added, then the line,
// and unread_ becomes 1; the next line adds no mark.
void MainWindow::showChatLine(const std::string& line, bool withLimits, IncomingColour colour) {
    const bool away = !isActiveWindow();
    // Only a user who has looked at the chat has a place where they stopped reading.
    if (away && unread_ == 0 && lookedAt_) {
        chatView_->markReadingStopped();
    }
    appendChatLine(shownName(line), withLimits, colourOf(colour));
    if (away) {
        emit unreadChanged(++unread_);
    }
}

void MainWindow::showEarlierLine(const std::string& line, std::int64_t saidAt) {
    chatView_->appendEarlierLine(shownName(line), QDateTime::fromSecsSinceEpoch(saidAt));
}

// Positions are numbered from 1 in the order the server listed the members.
void MainWindow::showPeople(const std::vector<protocol::MemberEntry>& members) {
    people_->clear();
    int position = 0;
    for (const auto& member : members) {
        people_->addPerson(++position, member.characterNumber, member.nickname);
    }
}

void MainWindow::removePeople(const std::string& nickname) {
    people_->removeNamed(nickname);
}

void MainWindow::setTypingEnabled(bool enabled) {
    inputLine_->setEnabled(enabled);
}

std::string MainWindow::typedText() const {
    return inputLine_->text().toStdString();
}

void MainWindow::clearTypedText() {
    inputLine_->clear();
}

void MainWindow::drawAttention() {
    QApplication::alert(this);
}

void MainWindow::scrollChatToEnd() {
    chatView_->scrollToEnd();
}

void MainWindow::readKeptOptions() {
    menus_->readKeptOptions();
    applyViewOptions();
}

// Characters are counted as code points through toUcs4, so a character outside the BMP counts once
// rather than as two UTF-16 units. Nothing is shown while 100 or more remain; the popup appears
// only while the line has focus, but the tooltip and accessible description are always set.
void MainWindow::showCharactersLeft(const QString& text) {
    constexpr qsizetype kShownFrom = 100;
    const qsizetype left =
        static_cast<qsizetype>(protocol::kMaxTypedCharacters) - text.toUcs4().size();
    if (left >= kShownFrom) {
        inputLine_->setToolTip({});
        inputLine_->setAccessibleDescription({});
        QToolTip::hideText();
        return;
    }
    const QString said = left == 1   ? tr("1 character left")
                         : left >= 0 ? tr("%1 characters left").arg(left)
                         : left == -1
                             ? tr("1 character too many: the line is not sent")
                             : tr("%1 characters too many: the line is not sent").arg(-left);
    inputLine_->setToolTip(said);
    inputLine_->setAccessibleDescription(said);
    if (inputLine_->hasFocus()) {
        QToolTip::showText(inputLine_->mapToGlobal(QPoint(0, inputLine_->height())), said,
                           inputLine_);
    }
}

void MainWindow::openFindBar() {
    findBar_->open();
    placeChatArea();
}

// The find bar takes its height from the bottom of the layout's chat rectangle. QRect::bottom is
// inclusive, hence the +1. Example: a chat rectangle at y 10 with height 200 and a bar 24 high
// leaves the chat 176 high, with bottom 185, and puts the bar at y 186.
void MainWindow::placeChatArea() {
    QRect chat = layoutFor(mode_).chatView;
    if (!findBar_->isHidden()) {
        const int height = findBar_->sizeHint().height();
        chat.setHeight(chat.height() - height);
        findBar_->setGeometry(chat.x(), chat.bottom() + 1, chat.width(), height);
    }
    chatView_->setGeometry(chat);
}

// When the input history returns nothing, the key is not consumed, so for example Escape with
// nothing to give up reaches the line edit.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inputLine_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        std::optional<QString> recalled;
        if (key == Qt::Key_Up) {
            recalled = inputHistory_.older(inputLine_->text());
        } else if (key == Qt::Key_Down) {
            recalled = inputHistory_.newer();
        } else if (key == Qt::Key_Escape) {
            recalled = inputHistory_.giveUp();
        }
        if (recalled) {
            inputLine_->setText(*recalled);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Both setters are cheap when nothing changed; setShowTimes returns at once in that case, so this
// is called after every option change.
void MainWindow::applyViewOptions() {
    chatView_->setKeepHistory(session_.options.keepChatHistory);
    chatView_->setShowTimes(session_.options.showTimes);
}

void MainWindow::setChatViewFont(const QString& family) {
    chatView_->setFont(chatFont(family));
}

// Changing a window flag on a visible widget hides it, hence the show at the end. The window
// returns to 100,100 only when the chosen item is now the checked one.
void MainWindow::applyStayOnTop(int command) {
    const bool chosenNowChecked = menus_->isChecked(command);
    setWindowFlag(Qt::WindowStaysOnTopHint, menus_->isChecked(kStayOnTop));
    if (chosenNowChecked) {
        move(100, 100);
    }
    show();
}

// Declining the prompt ends here; otherwise the exit notice is queued, if there is an outbox,
// before the delayed quit.
void MainWindow::confirmExit() {
    if (!services_.prompts.ask(
            tr("Exit"), tr("Do you wish to exit %1?").arg(QLatin1String(version::kChatTitle)),
            platform::Prompts::Icon::Question)) {
        return;
    }
    if (outbox_ != nullptr) {
        outbox_->exit();
    }
    // The exit notice gets a moment to leave before the connection goes.
    QTimer::singleShot(kExitDelayMs, Qt::PreciseTimer, this, [this] { emit quitRequested(); });
}

// An empty path from exportHelpPage means nothing opens; a non-empty section becomes the URL
// fragment.
void MainWindow::openHelp(const QString& section) {
    if (const QString path = platform::exportHelpPage(); !path.isEmpty()) {
        QUrl page = QUrl::fromLocalFile(path);
        page.setFragment(section.isEmpty() ? QString() : section);
        services_.openDocument(page);
    }
}

// The chosen file becomes the starting place for the next choice; a cancelled choice changes
// nothing.
void MainWindow::playSoundInChat() {
    const QString path = services_.chooseWaveFile(lastWavePath_);
    if (path.isEmpty()) {
        return;
    }
    lastWavePath_ = path;
    if (outbox_ != nullptr) {
        outbox_->sound(path.toStdString());
    }
}

// Both dice come from the services, so tests can supply their own rolls; nothing is sent without
// an outbox.
void MainWindow::rollDice() {
    const int first = services_.rollDie();
    const int second = services_.rollDie();
    if (outbox_ != nullptr) {
        outbox_->dice(first, second);
    }
}

// Nothing is sent unless a person is selected and there is an outbox.
void MainWindow::slap() {
    if (const auto victim = people_->selectedNickname(); victim && outbox_ != nullptr) {
        outbox_->slap(*victim);
    }
}

} // namespace tessel::client
