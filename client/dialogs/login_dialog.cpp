/*
 * Runs the sign-on window. It builds its controls from a fixed template inside an inner widget,
 * adds a menu bar, and starts a SignOnAttempt with the typed host and nickname. The attempt
 * reports back through signals that set the status label, enable or disable Sign On, play sounds,
 * show errors and accept the dialog on success. When a ServiceFinder is given, the servers it
 * finds are offered in a completer popup on the host field. prepare runs the first-run guide,
 * insists on a theme and loads the stored character into the session.
 */
#include "client/dialogs/login_dialog.h"

#include "client/dialogs/about_dialog.h"
#include "client/dialogs/character_dialog.h"
#include "client/dialogs/info_dialog.h"
#include "client/dialogs/theme_dialog.h"
#include "client/session/client_settings.h"
#include "client/session/found_servers.h"
#include "client/session/outgoing_line.h"
#include "platform/dialog_template.h"
#include "platform/user_paths.h"
#include "tessel/version.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tessel::client {

namespace {

using platform::ControlKind;
using platform::kNoId;

const platform::DialogTemplate& loginTemplate() {
    static const platform::DialogTemplate dialog{
        QCoreApplication::translate("Dialog", "%1 Login Screen")
            .arg(QLatin1String(version::kChatTitle)),
        QStringLiteral("Arial Black"),
        8,
        {166, 173},
        {
            {kNoId, ControlKind::Picture, QStringLiteral(":/bitmaps/107.bmp"), {7, 7, 153, 57}},
            {kNoId,
             ControlKind::GroupBox,
             QT_TRANSLATE_NOOP("Dialog", "Connect:"),
             {19, 81, 129, 39}},
            {1,
             ControlKind::DefaultPushButton,
             QT_TRANSLATE_NOOP("Dialog", "&Sign On"),
             {20, 121, 41, 14}},
            {100,
             ControlKind::PushButton,
             QT_TRANSLATE_NOOP("Dialog", "&Character"),
             {63, 121, 41, 14}},
            {2, ControlKind::PushButton, QT_TRANSLATE_NOOP("Dialog", "&Exit"), {106, 121, 41, 14}},
            {1017, ControlKind::Edit, {}, {59, 90, 82, 12}, platform::NoFlags, 70},
            {1016, ControlKind::Edit, {}, {59, 103, 82, 12}, platform::NoFlags, 10},
            {1018,
             ControlKind::Static,
             QT_TRANSLATE_NOOP("Dialog", "Status: Waiting to Sign on..."),
             {37, 73, 94, 10}},
            {kNoId, ControlKind::Static, QT_TRANSLATE_NOOP("Dialog", "Host IP:"), {32, 92, 27, 10}},
            {kNoId,
             ControlKind::Static,
             QT_TRANSLATE_NOOP("Dialog", "       Nick:"),
             {26, 105, 30, 10}},
            {1019,
             ControlKind::CentredStatic,
             QCoreApplication::translate("Dialog", "%1\nA room-based chat for your network.")
                 .arg(QLatin1String(version::kChatTitle)),
             {35, 138, 99, 25}},
        }};
    return dialog;
}

} // namespace

LoginDialog::LoginDialog(SessionState& session, SignOnAttempt& signOn, Services services,
                         QWidget* parent)
    : QDialog(parent), session_(session), signOn_(signOn), services_(std::move(services)) {
    setObjectName(QStringLiteral("10004"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* controls = new QWidget(this);
    // The controls live on an inner widget so that the dialog's own layout can carry the menu bar
    // above them. findChild still finds them, because it searches all descendants.
    platform::buildDialog(*controls, loginTemplate());
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(controls);
    // SetFixedSize makes the dialog exactly as big as the template plus the menu and stops the
    // user from resizing it.
    box->setSizeConstraint(QLayout::SetFixedSize);
    // This call must come after the layout is created, because buildMenu puts the menu bar into
    // layout().
    buildMenu();

    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(10);
    small.setWeight(QFont::Light);
    // Only the caption under the buttons gets the small Arial font; the other controls keep the
    // template font.
    findChild<QLabel*>(QStringLiteral("1019"))->setFont(small);

    auto* signOnButton = findChild<QPushButton*>(QStringLiteral("1"));
    auto* host = findChild<QLineEdit*>(QStringLiteral("1017"));
    auto* nickname = findChild<QLineEdit*>(QStringLiteral("1016"));
    // The user starts typing the host, then Tab leads to the nickname and Sign On.
    setTabOrder(host, nickname);
    setTabOrder(nickname, signOnButton);
    host->setFocus();
    // Enter in either field presses the default button, and only that signs on.
    signOnButton->setDefault(true);
    connect(signOnButton, &QPushButton::clicked, this, &LoginDialog::signOn);
    connect(findChild<QPushButton*>(QStringLiteral("100")), &QPushButton::clicked, this,
            &LoginDialog::chooseCharacter);
    connect(findChild<QPushButton*>(QStringLiteral("2")), &QPushButton::clicked, this,
            &LoginDialog::confirmExit);

    auto* status = findChild<QLabel*>(QStringLiteral("1018"));
    connect(&signOn_, &SignOnAttempt::statusChanged, status, &QLabel::setText);
    connect(&signOn_, &SignOnAttempt::busyChanged, signOnButton,
            [signOnButton](bool busy) { signOnButton->setEnabled(!busy); });
    connect(&signOn_, &SignOnAttempt::soundRequested, this,
            [this](const QString& name) { services_.sounds.play(name); });
    connect(&signOn_, &SignOnAttempt::failed, this, [this](const SignOnError& error) {
        services_.prompts.tell(error.caption, error.text, platform::Prompts::Icon::Error);
    });
    // Success closes the login dialog with Accepted, while a failure leaves it open behind the
    // error prompt.
    connect(&signOn_, &SignOnAttempt::succeeded, this, &QDialog::accept);
    offerFoundServers();
}

namespace {
constexpr int kHostRole = Qt::UserRole;     // what choosing a server puts in the host field
constexpr int kNameRole = Qt::UserRole + 1; // the name it is announced under
// The cap and the padding, in pixels, for the width of the found-servers popup.
constexpr int kWidestFoundList = 480;
constexpr int kFoundListMargin = 24;
} // namespace

void LoginDialog::offerFoundServers() {
    // Without a finder, no completer or event filter is set up, and showFoundServers does nothing
    // because found_ stays null.
    if (services_.finder == nullptr) {
        return;
    }
    auto* host = findChild<QLineEdit*>(QStringLiteral("1017"));
    foundModel_ = new QStandardItemModel(this);
    found_ = new QCompleter(foundModel_, this);
    found_->setObjectName(QStringLiteral("foundServers"));
    // Shown when asked for (an empty field taking the focus, the Down key), never
    // while an address is typed; choosing one fills the field.
    found_->setWidget(host);
    // Unfiltered, so the popup lists every found server whatever is already typed.
    found_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    found_->setCompletionRole(kHostRole);
    connect(found_, QOverload<const QModelIndex&>::of(&QCompleter::activated), host,
            [host](const QModelIndex& index) { host->setText(index.data(kHostRole).toString()); });
    host->installEventFilter(this);
    const auto forget = [this](const QString& name) {
        // The rows are walked from the last one down, so removing a row never shifts a row still
        // to be checked; every row with that name goes.
        for (int row = foundModel_->rowCount() - 1; row >= 0; --row) {
            if (foundModel_->item(row)->data(kNameRole).toString() == name) {
                foundModel_->removeRow(row);
            }
        }
    };
    connect(
        services_.finder, &platform::ServiceFinder::found, this,
        [this, host, forget](const platform::FoundService& service) {
            const auto offered = offeredServer(service, signOn_.port());
            if (!offered) {
                return;
            }
            // Any row under the same name is dropped first, so a repeated announcement replaces
            // its row instead of adding a copy.
            forget(offered->name);
            if (offered->tlsPort) {
                // Only announcements that carry a TLS port tell the attempt about it, keyed by
                // address and port.
                signOn_.rememberTlsPort(offered->address, offered->port, *offered->tlsPort);
            }
            auto* item = new QStandardItem(offered->label);
            item->setData(offered->host, kHostRole);
            item->setData(offered->name, kNameRole);
            item->setEditable(false);
            foundModel_->appendRow(item);
            // Wide enough for the whole line, as wide as the field at least.
            QAbstractItemView* popup = found_->popup();
            // The width only grows. A label 300 pixels wide asks for 324, one 600 wide is held to
            // 480, and a narrower label later never shrinks the popup.
            popup->setMinimumWidth(std::max(
                popup->minimumWidth(),
                std::min(kWidestFoundList, popup->fontMetrics().horizontalAdvance(offered->label) +
                                               kFoundListMargin)));
            // The popup opens at once only for a user already waiting in an empty host field.
            if (host->hasFocus() && host->text().isEmpty()) {
                showFoundServers();
            }
        });
    connect(services_.finder, &platform::ServiceFinder::lost, this, forget);
}

void LoginDialog::showFoundServers() {
    // Nothing shows before the dialog is visible or while no server is known.
    if (found_ != nullptr && foundModel_->rowCount() > 0 && isVisible()) {
        found_->complete();
    }
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    // The host field is looked up on every event the dialog filters. Only events of the host field
    // are acted on, and every event then goes on to QDialog::eventFilter.
    auto* host = findChild<QLineEdit*>(QStringLiteral("1017"));
    if (watched == host) {
        const bool emptyFocus = event->type() == QEvent::FocusIn && host->text().isEmpty();
        const bool down = event->type() == QEvent::KeyPress &&
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down;
        if (emptyFocus || down) {
            // After the focus has settled, or the popup would lose it at once.
            QTimer::singleShot(0, this, &LoginDialog::showFoundServers);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::buildMenu() {
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("ZEDIVAD"));
    QMenu* menu = menuBar->addMenu(tr("&Tessel Chat Menu"));
    const auto add = [menu](int id, const QString& text, auto slot, QObject* receiver) {
        // Each item gets its command id as its object name, the same id as the matching button
        // where one exists, so both can be found the same way.
        QAction* item = menu->addAction(text, receiver, slot);
        item->setObjectName(QString::number(id));
    };
    add(
        100, tr("&Character Selection"), [this] { chooseCharacter(); }, this);
    menu->addSeparator();
    add(
        101, tr("&Help"), [this] { services_.openHelp(); }, this);
    add(
        102, tr("&About"), [this] { about(); }, this);
    menu->addSeparator();
    add(
        2, tr("&Exit"), [this] { confirmExit(); }, this);
    layout()->setMenuBar(menuBar);
}

void LoginDialog::prepare() {
    // The folder is made on every call; mkpath also succeeds when it already exists.
    QDir().mkpath(platform::themesFolder());
    // A value shorter than two characters counts as not run yet; the "TRUE" written here has four.
    if (readSetting(kRanOnceKey).size() < 2) {
        // Written first, so the guide never repeats even if the user leaves it half way.
        writeSetting(kRanOnceKey, QStringLiteral("TRUE"));
        InfoDialog welcome(InfoDialog::Kind::Welcome, this);
        services_.runModal(welcome);
        // The guide runs in this order: welcome, character, theme, history choice, then the ready
        // note. Each step is modal and waits for the one before it to close.
        chooseCharacter();
        chooseTheme();
        askAboutHistory();
        InfoDialog ready(InfoDialog::Kind::Ready, this);
        services_.runModal(ready);
    }
    // This is checked after the guide too, so a user who closed the theme chooser there without
    // choosing is told and asked once more.
    if (readSetting(kBackgroundKey).isEmpty()) {
        services_.prompts.tell(
            QString::fromLatin1(version::kChatTitle),
            tr("You must select an Interface Theme for %1").arg(QLatin1String(version::kChatTitle)),
            platform::Prompts::Icon::Warning);
        chooseTheme();
    }
    // The character is reloaded last, because the guide's character chooser may have written a new
    // number.
    session_.characterNumber = readSetting(kCharacterKey).toStdString();
}

void LoginDialog::askAboutHistory() {
    // A new user who just presses Enter keeps the history, as most chats do.
    const bool keep = services_.prompts.ask(
        QString::fromLatin1(version::kChatTitle),
        tr("Keep the chat's history in the chat view?\n\nYes: the view keeps the last 5,000 "
           "lines to scroll back through and search.\nNo: the view stays short and empties "
           "itself now and then.\n\nThe chat log keeps every line either way. Options > Keep "
           "Chat History changes this later."),
        platform::Prompts::Icon::Question);
    // The answer to ask is stored as the switch: Yes keeps the history.
    writeSwitch(kKeepChatHistoryKey, keep);
}

void LoginDialog::signOn() {
    const QString host = findChild<QLineEdit*>(QStringLiteral("1017"))->text();
    const QString nickname = findChild<QLineEdit*>(QStringLiteral("1016"))->text();
    // Ignored while an attempt is running, so a second Enter or click can't start another one.
    if (signOn_.isRunning()) {
        return;
    }
    // The session gets the nickname as typed, before the attempt knows whether it is accepted.
    session_.nickname = nickname.toStdString();
    // Without a character the server could not read the login at all; the first
    // picture stands in until the user chooses one.
    session_.characterNumber = characterNumberToSend(session_.characterNumber);
    signOn_.start(host, nickname);
}

void LoginDialog::chooseCharacter() {
    // The chooser writes its result straight into the session's string when OK is pressed.
    CharacterDialog dialog(session_.characterNumber, this);
    services_.runModal(dialog);
}

void LoginDialog::chooseTheme() {
    ThemeDialog dialog(services_.prompts, this);
    // Forwarded so that whoever listens on the login dialog hears of a theme applied, whether
    // during the guide or later.
    connect(&dialog, &ThemeDialog::themeApplied, this, &LoginDialog::themeApplied);
    services_.runModal(dialog);
}

void LoginDialog::about() {
    AboutDialog dialog(this);
    services_.runModal(dialog);
}

void LoginDialog::confirmExit() {
    if (services_.prompts.ask(tr("exit..."),
                              tr("Do you wish to exit %1?").arg(QLatin1String(version::kChatTitle)),
                              platform::Prompts::Icon::Error)) {
        // Calls QDialog::reject, not this class's override, which would only ask again.
        QDialog::reject();
    }
}

void LoginDialog::reject() {
    // Escape and the close box ask the same question as "&Exit".
    confirmExit();
}

void LoginDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr) {
        // A left press on the dialog's own area drags the window through the window system.
        // windowHandle is null until the native window exists.
        windowHandle()->startSystemMove();
    }
}

} // namespace tessel::client
