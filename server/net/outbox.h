#pragma once

#include "platform/deadline_timer.h"
#include "server/core/server_state.h"
#include "server/net/connection.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tessel::server {

// Everything the server owes its connections, and the one way anything
// reaches them: a link per slot holds the connection, when it opened and the
// messages waiting for their spacing; a connection that got no slot is said
// goodbye to through a link of its own. What one connection is owed, queued
// here or inside its transport (TLS records, WebSocket frames and the pongs
// the WebSocket layer answers by itself), is held to one bound; every closing
// connection is aborted at a deadline, and a slot is handed back only once
// its connection is gone.
class Outbox : public QObject {
    Q_OBJECT

public:
    using Clock = platform::DeadlineTimer::Clock;
    using Time = std::chrono::microseconds; // since the outbox was made

    // A connection owed more than this does not read, and is dropped.
    static constexpr qint64 kMaxOwedBytes = 256 * 1024;
    // What is left between two messages to one plain connection, unless set:
    // an older peer takes one read as one message, so two must not reach it
    // together. Our own clients on the TLS port and pages join reads.
    static constexpr std::chrono::milliseconds kDefaultSpacing{20};
    // At most this many messages wait for their spacing to one plain connection;
    // what comes past it is dropped and counted, never joined to another.
    static constexpr std::size_t kMaxSpacedWaiting = 64;
    // How long a closing connection may take to hand over what it is owed.
    static constexpr std::chrono::milliseconds kClosingLimit{3000};
    // A plain connection with messages waiting that takes nothing for this
    // long does not read (what waits for it is bounded, what it misses is
    // dropped, so the byte bound alone would never find it), and is dropped.
    static constexpr std::chrono::milliseconds kStallLimit{5000};

    explicit Outbox(Clock::time_point started, QObject* parent = nullptr);
    ~Outbox() override;

    void setSpacing(std::chrono::milliseconds spacing) { spacing_ = spacing; }
    std::chrono::milliseconds spacing() const { return spacing_; }

    // Gives slot to connection, which the outbox owns from now on.
    void open(int slot, Connection* connection);
    // The open connection of slot; null when none is, or it is closing.
    Connection* connectionOf(int slot) const;
    // When slot's connection opened.
    Clock::time_point openedAt(int slot) const;
    // Whether slot is held by a connection, open or closing.
    bool isHeld(int slot) const;

    // Sends bytes to slot's connection as one message: now when its spacing
    // allows, else after what waits for it, at least gapBefore after the one
    // before it.
    void send(int slot, const QByteArray& bytes, Time gapBefore = {});
    // What slot's connection is still owed, queued here and in its transport.
    qint64 owed(int slot) const;

    // Closes slot's connection once what it is owed has gone, each message
    // spaced as it would have been; the slot stays held until it is gone.
    void close(int slot);
    // Closes slot's connection at once; what it was owed is dropped.
    void drop(int slot);
    // Says goodbye to a connection that got no slot, each message alone, then
    // closes it; it never holds its descriptor past the closing limit.
    void leave(Connection& connection, const std::vector<QByteArray>& goodbye);

signals:
    // The peer of slot closed its connection.
    void peerClosed(int slot);
    // slot's connection is gone, its descriptor closed: the slot may be handed out again.
    void released(int slot);
    // slot's connection is owed more than it may be.
    void overBound(int slot);
    // Messages to slot's plain connection were dropped, not joined: more came
    // than its spacing lets out. Its queue is empty again.
    void messagesDropped(int slot, int count);

private:
    struct Spaced {
        QByteArray bytes;
        Time gapBefore{};
    };
    struct Link {
        QPointer<Connection> connection;
        bool closing = false;
        Clock::time_point openedAt{};
        std::deque<Spaced> waiting;
        qint64 waitingBytes = 0;
        Time lastWriteAt = Time::min() / 2;
        int dropped = 0; // messages dropped since the queue last emptied
        // Since when a plain connection has not taken the message before the next.
        std::optional<Time> stalledSince;
    };

    Link* linkOf(int slot);
    const Link* linkOf(int slot) const;
    // Writes what is due on every link, and arms the timer for the next.
    void writeDue();
    // Writes what is due on link; the moment the next is due, if any waits.
    std::optional<Time> writeDueOn(Link& link, int slot, Time at);
    void schedule(const Link& link);
    Time spacingOf(const Connection& connection, Time gapBefore) const;
    // Closes link's connection now that nothing waits for it, within the closing limit.
    void finishClosing(Link& link);
    void closedByTransport(int slot, Connection* connection);
    Time now() const { return std::chrono::duration_cast<Time>(Clock::now() - started_); }

    const Clock::time_point started_;
    std::array<Link, kSlotCount> links_{};
    std::vector<std::unique_ptr<Link>> leaving_; // goodbyes to connections without a slot
    std::chrono::milliseconds spacing_ = kDefaultSpacing;
    platform::DeadlineTimer timer_{[this] {
        writeDue();
    }};
};

} // namespace tessel::server
