#pragma once

#include "platform/avahi_announcer.h"
#include "platform/event_log_output.h"
#include "platform/standard_input.h"
#include "platform/termination_signals.h"
#include "server/admin/control_socket.h"
#include "server/admin/kept_state.h"
#include "server/admin/operator_console.h"
#include "server/core/event_log_text.h"
#include "server/net/chat_listener.h"
#include "server/service/announcement_keeper.h"
#include "server/service/serve_options.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <unistd.h>

namespace tessel::server {

// Serves without a window: one line per event on standard output; SIGINT or
// SIGTERM say goodbye to every connection and end the program. Lines on standard
// input are operator commands, answered on standard output.
class HeadlessRunner : public QObject {
    Q_OBJECT

public:
    explicit HeadlessRunner(QObject* parent = nullptr);
    ~HeadlessRunner() override;

    // What the options and the configuration file say.
    void configure(const ServeOptions& options);

    // Starts serving; false (with the reason on standard error) when it cannot.
    bool start();

private:
    void print(const QString& line, EventLevel level = EventLevel::Info);
    // Writes what print() holds back.
    void flushPrinted();
    // "127.0.0.1:6387", "[::1]:6387", or every address.
    static QString listeningPlace(const QHostAddress& address, quint16 port);
    // The chat page's address for a browser, on address.
    QString pageAddress(const QHostAddress& address) const;
    // "6387 and 6388 (TLS)", for the service manager.
    QString servingPorts() const;
    // On the local network, through Avahi, when it is there.
    void announce();
    platform::ServiceAnnouncement announcement() const;
    // How many are signed on, for `systemctl status`.
    void tellStatus();
    void shutDown();
    void runCommand(const QString& line);
    // One operator command, from the console or the control socket alike.
    ControlSocket::Reply command(const QString& line);
    // SIGHUP or "reload": the configuration file again, with what can change
    // applied now; what was done, in words.
    OperatorConsole::Answer reload();
    void restoreState();
    // Keeps the rooms and bans; why not, or "" when kept.
    QString saveState();
    // Writes the rooms' recent lines when they are kept and changed.
    void saveHistory();

    ChatListener listener_;
    BanKeeper bans_{listener_};
    OperatorConsole console_{listener_, bans_};
    platform::StandardInput input_;
    platform::TerminationSignals signals_;
    bool shuttingDown_ = false;
    bool toJournal_ = false;
    LineClock clock_;
    std::string unprinted_;
    platform::EventLogOutput log_{STDOUT_FILENO};
    std::chrono::steady_clock::time_point unprintedSince_;
    QTimer printTimer_;
    // How often kept history is written while it changes: a crash loses at most this much.
    static constexpr int kHistoryWriteMs = 10000;
    QTimer historyTimer_;
    std::unique_ptr<platform::AvahiAnnouncer> announcer_;
    std::unique_ptr<AnnouncementKeeper> keeper_;
    bool ready_ = false;
    int usersTold_ = 0;
    QString configPath_;
    Settings settings_;
    std::vector<std::string> fromCommandLine_; // a reload leaves these as they are
    std::optional<KeptState> kept_{std::in_place, listener_, bans_,
                                   KeptStateFile::defaultDirectory()};
    ControlSocket control_{[this](const QString& line) {
        return command(line);
    }};
};

// What serving headless does, for --help.
QString headlessDescription();

// Serves without a window until SIGINT, SIGTERM or the console's stop; the exit code.
int serveHeadless(const ServeOptions& options);

} // namespace tessel::server
