#pragma once

#include "platform/prompts.h"
#include "platform/sound_player.h"
#include "protocol/limits.h"
#include "server/admin/kept_state.h"
#include "server/admin/operator_console.h"
#include "server/net/chat_listener.h"
#include "server/window/command_dialog.h"

#include <QDialog>
#include <QHostAddress>
#include <QTimer>
#include <optional>

class QListWidget;
class QMenu;
class QLineEdit;
class QPushButton;

namespace tessel::server {

// The operator window: the server's tables live in its list boxes, and the
// operator starts and stops serving, sends host messages, kicks users and edits
// the room list from here.
class ServerWindow : public QDialog {
    Q_OBJECT

public:
    // New chat lines wait at most this long to be shown, so a busy chat is drawn
    // a few times a second rather than once a line.
    static constexpr int kChatViewerRefreshMs = 100;

    ServerWindow(platform::Prompts& prompts, platform::SoundPlayer& sounds,
                 QHostAddress address = QHostAddress::AnyIPv4, quint16 port = protocol::kChatPort,
                 QWidget* parent = nullptr);

    // Asks whether to show this machine's address, as the window opens.
    void offerAddress();

    // What Start does: serves, or says why it cannot.
    void startServing();

    const ChatListener& listener() const { return listener_; }
    void setMaxPerAddress(int count) { listener_.setMaxPerAddress(count); }
    quint16 port() const { return listener_.port(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void buildMenu();
    // A user's context menu in the user list: Kick, Choke, Unchoke.
    void buildUserMenu();
    void chokeUser(bool choked);
    void banUser(std::optional<QDateTime> until);
    void showBans();
    // The TLS port beside the plain one, with the certificate kept beside the rooms and bans.
    void serveEncrypted();
    // Opens the web door, the chat page for browsers, on the port after the TLS one.
    void serveWeb();
    void showFingerprint();
    void showPageAddress();
    // The addresses the server is reached at: the one it is bound to, or every one of this machine.
    QList<QHostAddress> servedAddresses() const;
    // The console's commands (whispers, timed chokes, the announcement, history).
    void showCommands();
    // Writes the rooms and bans the operator has now, so they last.
    void keepState();
    void stopServing();
    void sendHostMessage();
    void kickUser();
    void addRoom();
    void removeRoom();
    void tellRoomEdit(ChatRouter::RoomEdit outcome);
    void showHelp();
    void confirmExit();
    void showTables();
    void showNewChatLines();
    void playSound(ServerSound sound);
    void tell(const QString& text);

    template <typename Widget> Widget* control(int id) const;

    platform::Prompts& prompts_;
    platform::SoundPlayer& sounds_;
    QHostAddress address_;
    quint16 requestedPort_;
    ChatListener listener_;
    BanKeeper bans_{listener_};
    KeptState kept_{listener_, bans_, KeptStateFile::defaultDirectory()};
    OperatorConsole console_{listener_, bans_};
    CommandDialog* commands_ = nullptr;
    QWidget* controls_ = nullptr;
    QMenu* userMenu_ = nullptr;
    std::size_t chatLinesShown_ = 0; // of the chat viewer's lines ever added
    QTimer chatViewerRefresh_;
};

// Where users reach this machine, one line per kind: the first IPv4 address and
// the first IPv6 address of addresses that are neither loopback nor link-local
// (which another machine cannot use as typed); "0.0.0.0" when there is neither.
QString describeMachineAddresses(const QList<QHostAddress>& addresses);
// The chat page's addresses for browsers, one a line, on port.
QString describePageAddresses(const QList<QHostAddress>& addresses, quint16 port);

// The same for this machine's own addresses.
QString machineAddress();

} // namespace tessel::server
