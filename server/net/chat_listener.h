#pragma once

#include "platform/deadline_timer.h"
#include "server/core/chat_router.h"
#include "server/core/refusal_runs.h"
#include "server/core/relay_pacer.h"
#include "server/net/connection_server.h"
#include "server/net/doors.h"
#include "server/net/outbox.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tessel::server {

// The server's network: what comes in through its doors gets a slot (or a
// goodbye), every message is read and handed to the router, and what the
// router decides is carried out, everything written leaving through the
// outbox. Chat lines wait out their relay pause on a timer, never blocking
// the loop.
class ChatListener : public QObject {
    Q_OBJECT

public:
    // A connection that has not signed on this long after it opened is closed.
    static constexpr std::chrono::milliseconds kSignOnLimit{30000};

    // What the server leaves between two messages to one plain connection, unless set.
    static constexpr std::chrono::milliseconds kDefaultMessageSpacing = Outbox::kDefaultSpacing;

    explicit ChatListener(QObject* parent = nullptr,
                          std::chrono::milliseconds signOnLimit = kSignOnLimit);
    ~ChatListener() override;

    // Starts serving on address and port (0 lets the system pick one). On
    // failure nothing is serving and errorString() says why.
    bool start(const QHostAddress& address, quint16 port);
    // The same on several addresses at once, all on one port.
    bool start(const std::vector<QHostAddress>& addresses, quint16 port);

    // The TLS port beside the plain one, on the same addresses (none: every
    // address), on port (0 lets the system pick one); call after start. On
    // failure errorString() says why.
    bool startTls(const std::vector<QHostAddress>& addresses, quint16 port,
                  const TlsIdentity& identity);
    // The web door (the chat page and its WebSocket) on the same addresses
    // (none: every address), on port (0 lets the system pick one); call after
    // start. On failure (also in a build without it) errorString() says why.
    // With identity (that of the TLS port), the door answers HTTPS and WSS too.
    bool startWeb(const std::vector<QHostAddress>& addresses, quint16 port,
                  const TlsIdentity* identity = nullptr);
    // The web door's port; 0 without one.
    quint16 webPort() const { return doors_.webPort(); }
    // Names the web door answers to besides this machine's own.
    void setWebHostNames(const QStringList& names) { doors_.setWebHostNames(names); }
    // Whether start() opens the plain port; off, only TLS connections come in.
    void setPlainPortOpen(bool open) { plainPortOpen_ = open; }

    // A TLS connection whose handshake has not finished this long after it opened is closed.
    static constexpr std::chrono::milliseconds kHandshakeLimit{10000};
    // A refused TLS connection is told why once its handshake is done, if it is
    // done this soon; at most this many wait for that at once, and per address.
    static constexpr std::chrono::milliseconds kRefusedHandshakeLimit{3000};
    static constexpr int kMaxRefusedHandshakes = 32;
    static constexpr int kMaxRefusedHandshakesPerAddress = 2;
    // On a busy server (reading more often than this) a relayed line
    // whose pause is over goes out with whatever the server reads next, or at
    // the latest this much later: it then wakes up once per line it reads
    // instead of twice, and nobody notices 20 ms. A quiet server sends on time.
    static constexpr std::chrono::milliseconds kRelaySlack{20};

    // Sends every connection the closing notice, closes them and empties the tables.
    void stop();
    // Whether any connection is still open or closing.
    bool hasConnections() const;

    // The operator's commands; see ChatRouter.
    void sendHostMessage(const QString& text);
    // A line each user is sent, from the host, right after its sign-on; "" for none.
    void setWelcome(const std::string& line) { router_.setWelcome(line); }
    void kickSlot(int slot);
    void chokeSlot(int slot, bool choked);
    void chokeSlotFor(int slot, std::int64_t seconds, const std::string& reason);
    // A host message to everyone now, kept for newcomers; nothing clears it.
    void announce(std::optional<std::string> text);
    // Each room's recent lines and the operator's controls of private messages,
    // chokes and the announcement; see ChatRouter.
    RoomHistory& history() { return router_.history(); }
    const RoomHistory& history() const { return router_.history(); }
    OperatorControls& controls() { return router_.controls(); }
    const OperatorControls& controls() const { return router_.controls(); }
    void setWallClock(ChatRouter::WallClock clock) { router_.setWallClock(std::move(clock)); }
    std::int64_t wallNow() const { return router_.wallNow(); }
    // What the operator changed that matters, for the log at notice level.
    void logNotice(const std::string& line);
    void setMaxPerAddress(int count) { router_.setMaxPerAddress(count); }
    void setMessageSpacing(std::chrono::milliseconds spacing) { outbox_.setSpacing(spacing); }
    // Who may not come in: a connection from an address this says yes to is told
    // so and closed before anything it sends is read; a sign-on under a nickname
    // the other says yes to is refused.
    void setAddressBan(std::function<bool(const QHostAddress&)> banned) {
        addressBan_ = std::move(banned);
    }
    void setNicknameBan(std::function<bool(const std::string&)> banned) {
        router_.setNicknameBan(std::move(banned));
    }
    ChatRouter::RoomEdit addRoom(const QString& name);
    ChatRouter::RoomEdit removeRoom(int roomIndex);

    bool isServing() const { return router_.state().serving; }
    quint16 port() const { return doors_.plainPort(); }
    quint16 tlsPort() const { return doors_.tlsPort(); }
    // The TLS certificate's fingerprint ("SHA256:..."), or "" without a TLS port.
    QString tlsFingerprint() const { return doors_.tlsFingerprint(); }
    QString errorString() const { return doors_.errorString(); }
    const ServerState& state() const { return router_.state(); }

    // A line for the operator's log, as the listener's own events are logged.
    void log(const std::string& line, EventLevel level = EventLevel::Info);

signals:
    void eventLogged(const QString& line, tessel::server::EventLevel level);
    void soundRequested(tessel::server::ServerSound sound);
    void tablesChanged();
    void chatViewerChanged();

private:
    void admit(Connection* connection);
    void readConnection(int slot);
    void apply(RouteResult result);
    void deliver(const Delivery& delivery);
    // What slot is told in words, as a host message.
    void tell(int slot, const std::string& words);
    void scheduleHeld();
    void logEndedBursts();
    void logAll(const std::vector<LogEvent>& events);
    // Since the listener was made.
    RefusalRuns::Time elapsed() const;
    qint64 msElapsed() const;
    void closeConnection(int slot);
    void dropNonReaders();
    // Closes slot's connection at once, logging why.
    void dropConnection(int slot, const std::string& why);
    // Says goodbye to a connection that got no slot: a plain one at once; a TLS
    // one once its handshake is done, within kRefusedHandshakeLimit, unless too
    // many refused ones wait for theirs already (then it is closed unspoken).
    void refuse(Connection& connection, const std::vector<std::string>& goodbye);
    void sweep();
    // Arms the relay timer for the first line waiting, unless it is armed.
    void scheduleRelay();
    // Arms it for the first line waiting, or stops it when none waits.
    void armRelayTimer();
    void relayWhatIsDue();
    void relayDue();
    RelayPacer::Time now() const;
    Connection* connectionOf(int slot) const { return outbox_.connectionOf(slot); }

    ChatRouter router_;
    RelayPacer pacer_;
    RelayPacer::Time lastReadAt_{};
    RelayPacer::Time readGap_ = RelayPacer::Time::max(); // between the last two reads
    std::function<bool(const QHostAddress&)> addressBan_;
    Doors doors_;
    bool plainPortOpen_ = true;
    using Clock = platform::DeadlineTimer::Clock;
    const Clock::time_point started_ = Clock::now();
    Outbox outbox_{started_};
    platform::DeadlineTimer relayTimer_{[this] {
        relayDue();
    }};
    std::chrono::milliseconds signOnLimit_;
    QTimer sweep_;
    RefusalRuns refusalRuns_;
    std::vector<int> nonReaders_; // connections found not reading, to be closed
    // Refused TLS connections waiting for their handshake, in all and per address.
    int refusedHandshakes_ = 0;
    std::map<QString, int> refusedHandshakesFrom_;

    QTimer heldTimer_; // answers requests that waited for their turn
    std::optional<ChatRouter::Time> heldDueAt_;
};

} // namespace tessel::server
