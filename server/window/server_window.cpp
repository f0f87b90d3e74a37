/*
 * Builds the operator window's controls from operatorWindowTemplate, wires them to a ChatListener,
 * and mirrors the listener's tables and chat lines into list boxes. Start opens the plain chat
 * port first, then a TLS port one above it and a browser page port two above it; if the TLS or
 * page port fails, the operator is warned and the plain port keeps serving. A row in the user list
 * is listener slot row + 1. After bans, room edits, timed chokes and operator commands, state is
 * saved through kept_, and saved state is restored after each successful start. Closing the window
 * and choosing Exit both go through confirmExit.
 */
#include "server/window/server_window.h"

#include "protocol/text_rules.h"
#include "server/core/event_log_text.h"
#include "server/core/operator_text.h"
#include "server/core/room_edit_errors.h"
#include "server/window/bans_dialog.h"
#include "server/window/help_dialog.h"
#include "server/window/server_dialogs.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace tessel::server {

namespace {

const QString kCaption = QStringLiteral("tessel chat server");

// Every line that reaches a list box passes through protocol::visibleText first.
QString shown(const std::string& line) {
    return QString::fromStdString(protocol::visibleText(line));
}

// Shows lines in a list box, changing only the rows that differ, so the
// operator's selection stays where it was.
void showLines(QListWidget& list, const std::vector<std::string>& lines) {
    // Surplus rows are removed from the end first, then each remaining row is rewritten only when
    // its text differs and missing rows are appended. For example, with 5 rows and 3 lines, rows 3
    // and 4 go and rows 0 to 2 change only where they differ. takeItem gives up the item, hence
    // the delete.
    const int count = static_cast<int>(lines.size());
    while (list.count() > count) {
        delete list.takeItem(list.count() - 1);
    }
    for (int row = 0; row < count; ++row) {
        const QString text = shown(lines[static_cast<std::size_t>(row)]);
        if (row >= list.count()) {
            list.addItem(text);
        } else if (list.item(row)->text() != text) {
            list.item(row)->setText(text);
        }
    }
}

} // namespace

namespace {

// The first address of each kind that others can reach this machine at.
QList<QHostAddress> reachableAddresses(const QList<QHostAddress>& addresses) {
    // Returns at most two addresses, IPv4 before IPv6, each the first of its kind in input order
    // that is not loopback, link-local or null.
    QList<QHostAddress> reachable;
    for (const auto kind : {QAbstractSocket::IPv4Protocol, QAbstractSocket::IPv6Protocol}) {
        const auto usable = std::find_if(addresses.begin(), addresses.end(), [kind](const auto& a) {
            return a.protocol() == kind && !a.isLoopback() && !a.isLinkLocal() && !a.isNull();
        });
        if (usable != addresses.end()) {
            reachable << *usable;
        }
    }
    return reachable;
}

} // namespace

QString describeMachineAddresses(const QList<QHostAddress>& addresses) {
    QStringList lines;
    for (const auto& address : reachableAddresses(addresses)) {
        lines << address.toString();
    }
    return lines.isEmpty() ? QStringLiteral("0.0.0.0") : lines.join(QLatin1Char('\n'));
}

QString describePageAddresses(const QList<QHostAddress>& addresses, quint16 port) {
    QStringList lines;
    auto reachable = reachableAddresses(addresses);
    if (reachable.isEmpty()) {
        // Only this machine itself can reach the page.
        reachable << QHostAddress(QHostAddress::LocalHost);
    }
    for (const auto& address : reachable) {
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(address.toString())
                                 : address.toString();
        lines << QStringLiteral("http://%1:%2/").arg(host).arg(port);
    }
    return lines.join(QLatin1Char('\n'));
}

// Uses the addresses of every interface, whatever address the server is bound to; servedAddresses
// narrows the list for a bound server.
QString machineAddress() {
    return describeMachineAddresses(QNetworkInterface::allAddresses());
}

// The address and port are kept for startServing; nothing listens until Start is pressed.
ServerWindow::ServerWindow(platform::Prompts& prompts, platform::SoundPlayer& sounds,
                           QHostAddress address, quint16 port, QWidget* parent)
    : QDialog(parent), prompts_(prompts), sounds_(sounds), address_(std::move(address)),
      requestedPort_(port) {
    setObjectName(QStringLiteral("Tessel_Server60"));
    const auto& layout = operatorWindowTemplate();
    setWindowTitle(layout.caption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/100.png")));

    controls_ = new QWidget(this);
    // The controls live in their own child widget, which control() searches, so the menu bar can
    // sit above them in the outer layout.
    platform::buildDialog(*controls_, layout);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(controls_);
    // Must come after the box exists: buildMenu hands the menu bar to layout(), which is this box.
    buildMenu();
    // The window takes its contents' size and cannot be resized.
    box->setSizeConstraint(QLayout::SetFixedSize);

    auto* viewer = control<QListWidget>(kChatViewer);
    viewer->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every line is one row of text: the list need not measure each of thousands.
    viewer->setUniformItemSizes(true);
    // Lines that arrive close together are shown together, in one redraw.
    chatViewerRefresh_.setSingleShot(true);
    // Together with the check in the chatViewerChanged handler below, a burst of signals starts
    // the timer once and leads to one showNewChatLines after kChatViewerRefreshMs.
    chatViewerRefresh_.setInterval(kChatViewerRefreshMs);
    connect(&chatViewerRefresh_, &QTimer::timeout, this, &ServerWindow::showNewChatLines);

    connect(control<QPushButton>(kStartButton), &QPushButton::clicked, this,
            &ServerWindow::startServing);
    connect(control<QPushButton>(kStopButton), &QPushButton::clicked, this,
            &ServerWindow::stopServing);
    connect(control<QPushButton>(kOkOrSend), &QPushButton::clicked, this,
            &ServerWindow::sendHostMessage);
    connect(control<QLineEdit>(kHostMessageEdit), &QLineEdit::returnPressed, this,
            &ServerWindow::sendHostMessage);
    connect(control<QPushButton>(kKickButton), &QPushButton::clicked, this,
            &ServerWindow::kickUser);
    buildUserMenu();
    connect(control<QPushButton>(kAddRoomButton), &QPushButton::clicked, this,
            &ServerWindow::addRoom);
    connect(control<QPushButton>(kRemoveRoomButton), &QPushButton::clicked, this,
            &ServerWindow::removeRoom);
    connect(&listener_, &ChatListener::tablesChanged, this, &ServerWindow::showTables);
    connect(&listener_, &ChatListener::chatViewerChanged, this, [this] {
        if (!chatViewerRefresh_.isActive()) {
            chatViewerRefresh_.start();
        }
    });
    connect(&listener_, &ChatListener::soundRequested, this, &ServerWindow::playSound);
}

// Finds a control by the object name made from its id. It returns null when the id is not in the
// template, and the callers dereference the result straight away.
template <typename Widget> Widget* ServerWindow::control(int id) const {
    return controls_->findChild<Widget*>(QString::number(id));
}

void ServerWindow::buildMenu() {
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("VEXSERVER"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* help = file->addAction(QStringLiteral("&Help..."), this, &ServerWindow::showHelp);
    help->setObjectName(QString::number(kHelpCommand));
    QAction* bans = file->addAction(QStringLiteral("&Bans..."), this, &ServerWindow::showBans);
    file->addAction(QStringLiteral("TLS &Fingerprint..."), this, &ServerWindow::showFingerprint)
        ->setObjectName(QStringLiteral("fingerprint"));
    file->addAction(QStringLiteral("Chat &Page..."), this, &ServerWindow::showPageAddress)
        ->setObjectName(QStringLiteral("page"));
    file->addAction(QStringLiteral("Operator &Commands..."), this, &ServerWindow::showCommands)
        ->setObjectName(QStringLiteral("commands"));
    bans->setObjectName(QStringLiteral("bans"));
    file->addSeparator();
    QAction* exit = file->addAction(QStringLiteral("&Exit"), this, &ServerWindow::confirmExit);
    // The Exit action is named after the kCancel id.
    exit->setObjectName(QString::number(kCancel));
    layout()->setMenuBar(menuBar);
}

// The menu opens only over a row with text; that row is made current first, because every action
// acts on the current row.
void ServerWindow::buildUserMenu() {
    auto* users = control<QListWidget>(kUserList);
    userMenu_ = new QMenu(this);
    userMenu_->setObjectName(QStringLiteral("userMenu"));
    userMenu_->addAction(QStringLiteral("&Kick"), this, &ServerWindow::kickUser);
    userMenu_->addAction(QStringLiteral("Ban for 1 &Hour"), this,
                         [this] { banUser(QDateTime::currentDateTimeUtc().addSecs(3600)); });
    userMenu_->addAction(QStringLiteral("Ban until &Lifted"), this,
                         [this] { banUser(std::nullopt); });
    userMenu_->addAction(QStringLiteral("&Choke"), this, [this] { chokeUser(true); });
    // 600 seconds is the ten minutes; unlike the plain Choke, this one saves state.
    userMenu_->addAction(QStringLiteral("Choke for 10 &Minutes"), this, [this] {
        if (const int row = control<QListWidget>(kUserList)->currentRow(); row >= 0) {
            listener_.chokeSlotFor(row + 1, 600, {});
            keepState();
        }
    });
    userMenu_->addAction(QStringLiteral("&Unchoke"), this, [this] { chokeUser(false); });
    users->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(users, &QWidget::customContextMenuRequested, this, [this, users](const QPoint& at) {
        if (QListWidgetItem* item = users->itemAt(at); item != nullptr && !item->text().isEmpty()) {
            users->setCurrentItem(item);
            userMenu_->popup(users->viewport()->mapToGlobal(at));
        }
    });
}

// std::nullopt bans until lifted. State is saved only when banSlot returns non-empty text.
void ServerWindow::banUser(std::optional<QDateTime> until) {
    const int row = control<QListWidget>(kUserList)->currentRow();
    if (row >= 0 && !bans_.banSlot(row + 1, until).isEmpty()) {
        keepState();
    }
}

// A new dialog is made each time and deleted when it closes; open() returns at once, and each lift
// saves state through the callback.
void ServerWindow::showBans() {
    auto* dialog = new BansDialog(
        bans_, [this] { keepState(); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// A failed save is reported to the operator and not retried.
void ServerWindow::keepState() {
    if (const QString error = kept_.save(); !error.isEmpty()) {
        tell(QStringLiteral("error: ") + error);
    }
}

// Neither choke nor unchoke saves state here.
void ServerWindow::chokeUser(bool choked) {
    const int row = control<QListWidget>(kUserList)->currentRow();
    if (row >= 0) {
        listener_.chokeSlot(row + 1, choked);
    }
}

// The label changes only when the operator answers yes.
void ServerWindow::offerAddress() {
    if (prompts_.ask(QStringLiteral("Aquire IP?"),
                     QStringLiteral("Would you like Tessel Chat Server to aquire your current IP "
                                    "address?"),
                     platform::Prompts::Icon::Error)) {
        control<QLabel>(kAddressLabel)->setText(machineAddress());
    }
}

// If the plain port fails, nothing else opens and the buttons stay as they were. Restored state
// comes after the ports open, and each warning gets its own prompt.
void ServerWindow::startServing() {
    if (!listener_.start(address_, requestedPort_)) {
        tell(QStringLiteral("error: could not listen on port %1: %2")
                 .arg(requestedPort_)
                 .arg(listener_.errorString()));
        return;
    }
    serveEncrypted();
    serveWeb();
    control<QPushButton>(kStartButton)->setEnabled(false);
    control<QPushButton>(kStopButton)->setEnabled(true);
    for (const QString& warning : kept_.restore()) {
        tell(QStringLiteral("error: ") + warning);
    }
}

// Port 0 asks for any free port; otherwise the port is the bound chat port plus one, so 5000 gives
// 5001. A chat port of 65535 would wrap to 0 in quint16, so TLS is refused there. The certificate
// is kept in the state file's folder and named for the machine.
void ServerWindow::serveEncrypted() {
    // Our clients try TLS on the port after the chat port first.
    const quint16 port =
        requestedPort_ == 0 ? quint16{0} : static_cast<quint16>(listener_.port() + 1);
    auto identity =
        keptTlsIdentity(QFileInfo(kept_.filePath()).absolutePath(), QSysInfo::machineHostName());
    QString error;
    if (const auto* why = std::get_if<QString>(&identity)) {
        error = *why;
    } else if (listener_.port() == 65535 ||
               !listener_.startTls({address_}, port, std::get<TlsIdentity>(identity))) {
        error = listener_.errorString();
    }
    if (!error.isEmpty()) {
        tell(QStringLiteral("error: serving without encryption: %1").arg(error));
    }
}

void ServerWindow::showFingerprint() {
    // An empty fingerprint means no TLS port is open.
    const QString fingerprint = listener_.tlsFingerprint();
    prompts_.tell(kCaption,
                  fingerprint.isEmpty()
                      ? QStringLiteral("The server is not serving encrypted connections now.")
                      : QStringLiteral("Encrypted connections come in on port %1. The first time "
                                       "users sign on encrypted, their client keeps this "
                                       "fingerprint of the server's certificate; tell it to "
                                       "them so they can compare:\n\n%2")
                            .arg(listener_.tlsPort())
                            .arg(fingerprint),
                  platform::Prompts::Icon::Information);
}

void ServerWindow::serveWeb() {
    // Without built-in web support nothing opens and the operator is not told.
    if (!WebDoors::isBuiltIn()) {
        return;
    }
    // The chat port plus two, so 5000 gives 5002; above 65533 it would wrap past 65535, so port 0
    // is asked for instead.
    const quint16 port = requestedPort_ == 0 || listener_.port() > 65533
                             ? quint16{0}
                             : static_cast<quint16>(listener_.port() + 2);
    // Over HTTPS too, with the TLS port's certificate, when there is one.
    auto identity =
        keptTlsIdentity(QFileInfo(kept_.filePath()).absolutePath(), QSysInfo::machineHostName());
    // The page is served over HTTPS only when the TLS port opened and the identity could be read;
    // the identity is read again here.
    const auto* tls = std::get_if<TlsIdentity>(&identity);
    if (!listener_.startWeb({address_}, port, listener_.tlsPort() != 0 ? tls : nullptr)) {
        tell(QStringLiteral("error: serving without the chat page for browsers: %1")
                 .arg(listener_.errorString()));
        return;
    }
    // Every page address goes into one log line, joined with " and ".
    listener_.log("the chat page for browsers is at " +
                  describePageAddresses(servedAddresses(), listener_.webPort())
                      .replace(QLatin1Char('\n'), QStringLiteral(" and "))
                      .toStdString());
}

// The dialog is made once and kept, so its answers persist between openings.
void ServerWindow::showCommands() {
    if (commands_ == nullptr) {
        commands_ = new CommandDialog(
            [this](const QString& line) {
                const OperatorConsole::Answer answer = console_.run(line);
                // A stop goes through the same confirmation as Exit; if the operator declines, the
                // command returns nothing.
                if (answer.stop) {
                    // The window asks first; when it is still here, nothing stopped.
                    confirmExit();
                    return QStringList{};
                }
                // State is saved after every command that is not a stop, whatever the command
                // changed.
                keepState();
                QStringList lines;
                // Names in an answer come from peers: shown with their controls made visible.
                for (const QString& text : answer.lines) {
                    lines << QString::fromStdString(eventLogText(text.toStdString()));
                }
                return lines;
            },
            this);
    }
    commands_->show();
    commands_->raise();
    commands_->field().setFocus();
}

// A wildcard bind serves every interface's address; the caller then picks the reachable ones.
QList<QHostAddress> ServerWindow::servedAddresses() const {
    // Bound to one address, the server is reached there alone.
    if (address_ == QHostAddress(QHostAddress::Any) ||
        address_ == QHostAddress(QHostAddress::AnyIPv4) ||
        address_ == QHostAddress(QHostAddress::AnyIPv6)) {
        return QNetworkInterface::allAddresses();
    }
    return {address_};
}

void ServerWindow::showPageAddress() {
    // A web port of 0 means the page is not being served.
    prompts_.tell(kCaption,
                  listener_.webPort() == 0
                      ? QStringLiteral("The server is not serving the chat page now.")
                      : QStringLiteral("Anyone on the network can chat from a browser, with "
                                       "nothing to install, at:\n\n%1")
                            .arg(describePageAddresses(servedAddresses(), listener_.webPort())),
                  platform::Prompts::Icon::Information);
}

// Stopping does not save state.
void ServerWindow::stopServing() {
    listener_.stop();
    control<QPushButton>(kStartButton)->setEnabled(true);
    control<QPushButton>(kStopButton)->setEnabled(false);
}

// An empty field sends nothing, silently. When operatorTextProblem objects, its words complete "it
// ..." and the text stays in the field.
void ServerWindow::sendHostMessage() {
    auto* edit = control<QLineEdit>(kHostMessageEdit);
    if (edit->text().isEmpty()) {
        return;
    }
    if (const auto problem = operatorTextProblem(edit->text().toStdString())) {
        tell(QStringLiteral("error: the message was not sent: it %1.")
                 .arg(QString::fromStdString(*problem)));
        return;
    }
    listener_.sendHostMessage(edit->text());
    // Cut, not cleared: the operator can paste the message again.
    edit->selectAll();
    edit->cut();
    sounds_.play(QStringLiteral("BEEP"));
}

// A row with empty text counts as no choice. Kicking does not save state.
void ServerWindow::kickUser() {
    auto* users = control<QListWidget>(kUserList);
    const int row = users->currentRow();
    if (row < 0 || users->item(row)->text().isEmpty()) {
        tell(QStringLiteral("error: choose a person to kick from chat."));
        return;
    }
    listener_.kickSlot(row + 1);
}

// State is saved whether or not the edit succeeded.
void ServerWindow::addRoom() {
    tellRoomEdit(listener_.addRoom(control<QLineEdit>(kRoomNameEdit)->text()));
    keepState();
}

void ServerWindow::removeRoom() {
    // currentRow is passed as is, -1 when no room is chosen; any error text from the outcome is
    // shown.
    tellRoomEdit(listener_.removeRoom(control<QListWidget>(kRoomList)->currentRow()));
    keepState();
}

void ServerWindow::tellRoomEdit(ChatRouter::RoomEdit outcome) {
    if (const std::string error = roomEditError(outcome); !error.empty()) {
        tell(QString::fromStdString(error));
    }
}

void ServerWindow::showHelp() {
    auto* help = new HelpDialog(this);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->open();
}

// On no, nothing changes. On yes, any serving stops and the window ends with result 1.
void ServerWindow::confirmExit() {
    if (!prompts_.ask(QStringLiteral("Shutdown Server"),
                      QStringLiteral("Do you wish to shutdown the Tessel Chat Server?"),
                      platform::Prompts::Icon::Error)) {
        return;
    }
    if (listener_.isServing()) {
        listener_.stop();
    }
    done(1);
}

// The event is ignored so the window stays open unless confirmExit ends it.
void ServerWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    confirmExit();
}

// Left empty: QDialog's own reject would close the window on Escape.
void ServerWindow::reject() {
    // Escape does not end the server; only Exit and the close box ask to.
}

// All four lists are updated in place, so selections survive.
void ServerWindow::showTables() {
    const ServerState& state = listener_.state();
    showLines(*control<QListWidget>(kIpList), state.ipList());
    showLines(*control<QListWidget>(kUserList), state.userList());
    showLines(*control<QListWidget>(kRoomList), state.roomList());
    showLines(*control<QListWidget>(kMemberStrings), state.memberStrings());
}

// chatViewerTotal counts every line ever added, while chatViewer holds only the latest. Shown 100,
// total 130 and 20 held gives fresh = 20: those 20 are appended and 10 are never shown. The viewer
// is then trimmed to kChatViewerLines, and the last row is selected so the newest line is in view.
void ServerWindow::showNewChatLines() {
    const ServerState& state = listener_.state();
    auto* viewer = control<QListWidget>(kChatViewer);
    // Only what was added since the last time: a full viewer is never drawn anew.
    const std::size_t fresh =
        std::min(state.chatViewerTotal - chatLinesShown_, state.chatViewer.size());
    chatLinesShown_ = state.chatViewerTotal;
    QStringList lines;
    for (auto line = state.chatViewer.end() - static_cast<std::ptrdiff_t>(fresh);
         line != state.chatViewer.end(); ++line) {
        lines << shown(*line);
    }
    viewer->addItems(lines);
    const int surplus = viewer->count() - static_cast<int>(kChatViewerLines);
    if (surplus > 0) {
        // The oldest rows go in one removal rather than a row at a time.
        viewer->model()->removeRows(0, surplus);
    }
    if (viewer->count() > 0) {
        viewer->setCurrentRow(viewer->count() - 1);
    }
}

// Connect plays CONNECT; any other sound plays DISCONNECT.
void ServerWindow::playSound(ServerSound sound) {
    sounds_.play(sound == ServerSound::Connect ? QStringLiteral("CONNECT")
                                               : QStringLiteral("DISCONNECT"));
}

// Every message, errors or not, is shown with the error icon.
void ServerWindow::tell(const QString& text) {
    prompts_.tell(kCaption, text, platform::Prompts::Icon::Error);
}

} // namespace tessel::server
