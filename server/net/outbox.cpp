/*
 * Keeps one Link per slot, plus a list of leaving links for connections without a slot, and sends
 * every outgoing message through them. send writes at once when nothing waits and the link's
 * spacing has passed; otherwise it queues the message. schedule and writeDue share one
 * DeadlineTimer that wakes at the earliest due moment and drains each queue in order. close marks
 * a link closing and closes its connection once its queue is empty, with an abort timer as a
 * backstop; drop aborts at once. A link is reset only when its transport reports closed, and only
 * then is released emitted.
 */
#include "server/net/outbox.h"

#include <QTimer>
#include <algorithm>

namespace tessel::server {

Outbox::Outbox(Clock::time_point started, QObject* parent) : QObject(parent), started_(started) {}

Outbox::~Outbox() {
    // Connections still here go with the outbox, without a word to anyone.
    for (auto& link : links_) {
        if (link.connection) {
            link.connection->disconnect(this);
        }
    }
    for (auto& link : leaving_) {
        if (link->connection) {
            link->connection->disconnect(this);
        }
    }
}

Outbox::Link* Outbox::linkOf(int slot) {
    // Slot 1 maps to links_[0] and slot kSlotCount to the last link; 0 or anything outside that
    // range gives null, so every public call on such a slot does nothing.
    if (slot < 1 || slot > kSlotCount) {
        return nullptr;
    }
    return &links_[static_cast<std::size_t>(slot - 1)];
}

const Outbox::Link* Outbox::linkOf(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return nullptr;
    }
    return &links_[static_cast<std::size_t>(slot - 1)];
}

void Outbox::open(int slot, Connection* connection) {
    Link* link = linkOf(slot);
    if (link == nullptr) {
        return;
    }
    *link = Link{};
    link->connection = connection;
    link->openedAt = Clock::now();
    connection->setParent(this);
    connect(connection, &Connection::closed, this,
            [this, slot, connection] { closedByTransport(slot, connection); });
    // The transport queued something by itself (a pong): checked once it has.
    connect(
        connection, &Connection::owedGrew, this,
        [this, slot, connection] {
            // The queued check runs after the transport has finished its write, and is skipped if
            // the slot has since closed or passed to another connection.
            if (connectionOf(slot) == connection && owed(slot) > kMaxOwedBytes) {
                emit overBound(slot);
            }
        },
        Qt::QueuedConnection);
}

Connection* Outbox::connectionOf(int slot) const {
    const Link* link = linkOf(slot);
    // A closing link reports null, so callers stop sending to it while its queue drains.
    return link == nullptr || link->closing ? nullptr : link->connection.data();
}

Outbox::Clock::time_point Outbox::openedAt(int slot) const {
    const Link* link = linkOf(slot);
    return link == nullptr ? Clock::time_point{} : link->openedAt;
}

bool Outbox::isHeld(int slot) const {
    const Link* link = linkOf(slot);
    return link != nullptr && !link->connection.isNull();
}

qint64 Outbox::owed(int slot) const {
    const Link* link = linkOf(slot);
    if (link == nullptr || !link->connection) {
        return 0;
    }
    // Counts both the queue here and the transport's unsent bytes: 200 KiB waiting plus 70 KiB
    // unsent is 270 KiB, which is past the 256 KiB bound.
    return link->waitingBytes + link->connection->unsentBytes();
}

Outbox::Time Outbox::spacingOf(const Connection& connection, Time gapBefore) const {
    // Only plain connections get the spacing: with 20 ms spacing and a 5 ms gap, plain waits 20 ms
    // and others wait 5 ms.
    return std::max<Time>(connection.isPlain() ? Time(spacing_) : Time(0), gapBefore);
}

void Outbox::send(int slot, const QByteArray& bytes, Time gapBefore) {
    Link* link = linkOf(slot);
    if (link == nullptr || link->closing || !link->connection) {
        return;
    }
    Connection& connection = *link->connection;
    const bool plain = connection.isPlain();
    const Time at = now();
    // lastWriteAt starts at Time::min()/2, so adding a spacing cannot overflow and the first
    // message is always due; a non-empty queue forces queuing so order is kept.
    if (link->waiting.empty() && at >= link->lastWriteAt + spacingOf(connection, gapBefore) &&
        !(plain && connection.unsentBytes() > 0)) {
        connection.send(bytes);
        link->lastWriteAt = at;
    } else if (plain && link->waiting.size() >= kMaxSpacedWaiting) {
        // Joined to another, an older peer would take both for one message.
        ++link->dropped;
    } else {
        link->waiting.push_back({bytes, gapBefore});
        link->waitingBytes += bytes.size();
        schedule(*link);
    }
    // The bound is checked on every path, including after a drop.
    if (owed(slot) > kMaxOwedBytes) {
        emit overBound(slot);
    }
}

void Outbox::schedule(const Link& link) {
    if (link.waiting.empty() || !link.connection) {
        return;
    }
    // For example, a last write at 1000 µs with 20 ms spacing is due at 21000 µs.
    const Time due = link.lastWriteAt + spacingOf(*link.connection, link.waiting.front().gapBefore);
    // Spacing is a least gap, not a moment: rounded up to the millisecond, the
    // messages for many receivers that come due within one go out in one wake-up.
    const auto wake = started_ + std::chrono::ceil<std::chrono::milliseconds>(due);
    // The timer is only ever moved earlier; later due moments are picked up when writeDue re-arms
    // it.
    if (!timer_.isActive() || wake < *timer_.dueAt()) {
        timer_.startAt(wake);
    }
}

// A slot of 0 marks a leaving link, for which no overBound or messagesDropped is emitted.
std::optional<Outbox::Time> Outbox::writeDueOn(Link& link, int slot, Time at) {
    Connection* connection = link.connection.data();
    if (connection == nullptr) {
        return std::nullopt;
    }
    const bool plain = connection->isPlain();
    while (!link.waiting.empty()) {
        const Spaced& front = link.waiting.front();
        const Time due = link.lastWriteAt + spacingOf(*connection, front.gapBefore);
        if (due > at) {
            return due;
        }
        if (plain && connection->unsentBytes() > 0) {
            // The one before has not all left yet: this one waits, or it would join it.
            if (!link.stalledSince) {
                link.stalledSince = at;
            } else if (slot != 0 && at - *link.stalledSince >= kStallLimit) {
                emit overBound(slot);
            }
            return at + std::max<Time>(Time(spacing_), std::chrono::milliseconds(10));
        }
        // The bytes are moved out before send, because send may report closed at once and reset
        // the link, which empties this deque.
        const QByteArray bytes = std::move(link.waiting.front().bytes);
        link.waiting.pop_front();
        link.waitingBytes -= bytes.size();
        link.stalledSince.reset();
        link.lastWriteAt = at;
        connection->send(bytes);
        if (link.connection != connection) {
            // The write found the connection gone, and its link was emptied.
            return std::nullopt;
        }
    }
    if (link.closing) {
        finishClosing(link);
        return std::nullopt;
    }
    if (link.dropped > 0 && slot != 0) {
        // Dropped messages are reported only once the queue is empty, and exchange zeroes the
        // count as it is emitted.
        emit messagesDropped(slot, std::exchange(link.dropped, 0));
    }
    return std::nullopt;
}

void Outbox::writeDue() {
    const Time at = now();
    std::optional<Time> next;
    const auto keep = [&next](std::optional<Time> due) {
        if (due) {
            next = next ? std::min(*next, *due) : due;
        }
    };
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        Link& link = links_[static_cast<std::size_t>(slot - 1)];
        if (!link.waiting.empty() || link.dropped > 0) {
            keep(writeDueOn(link, slot, at));
        }
    }
    // Finishing a goodbye may take the link off the list.
    for (std::size_t i = leaving_.size(); i-- > 0;) {
        if (i < leaving_.size() && !leaving_[i]->waiting.empty()) {
            keep(writeDueOn(*leaving_[i], 0, at));
        }
    }
    if (next) {
        const auto wake = started_ + std::chrono::ceil<std::chrono::milliseconds>(*next);
        if (!timer_.isActive() || wake < *timer_.dueAt()) {
            timer_.startAt(wake);
        }
    }
}

void Outbox::close(int slot) {
    Link* link = linkOf(slot);
    if (link == nullptr || link->closing || !link->connection) {
        return;
    }
    link->closing = true;
    // Zeroed so that a closing slot never reports dropped messages.
    link->dropped = 0;
    // Never longer than the closing limit after the last of what it is owed was due.
    const auto limit = kClosingLimit + spacing_ * static_cast<int>(link->waiting.size());
    // The connection is the timer's context, so the abort is skipped if the connection is already
    // destroyed.
    QTimer::singleShot(limit, link->connection.data(), &Connection::abort);
    if (link->waiting.empty()) {
        finishClosing(*link);
    } else {
        schedule(*link);
    }
}

void Outbox::finishClosing(Link& link) {
    // Closing may say at once that the connection is gone, which empties the link.
    const QPointer<Connection> connection = link.connection;
    if (connection) {
        connection->close();
    }
}

void Outbox::drop(int slot) {
    Link* link = linkOf(slot);
    if (link == nullptr || !link->connection) {
        return;
    }
    link->closing = true;
    // closing stays true, so connectionOf gives null and send ignores the slot until the transport
    // reports closed.
    link->waiting.clear();
    link->waitingBytes = 0;
    const QPointer<Connection> connection = link->connection;
    connection->abort();
}

void Outbox::leave(Connection& connection, const std::vector<QByteArray>& goodbye) {
    auto link = std::make_unique<Link>();
    link->connection = &connection;
    link->closing = true;
    link->openedAt = Clock::now();
    for (const auto& bytes : goodbye) {
        // Goodbyes carry no extra gap, only the plain spacing.
        link->waiting.push_back({bytes, {}});
        link->waitingBytes += bytes.size();
    }
    connection.setParent(this);
    // raw stays valid while leaving_ holds the unique_ptr, and removal from leaving_ waits for a
    // queued call.
    Link* raw = link.get();
    connect(&connection, &Connection::closed, this, [this, raw] {
        // Closing may be found in the middle of writing to the link, so the
        // link itself goes once that is over.
        *raw = Link{};
        QMetaObject::invokeMethod(
            this,
            [this] {
                leaving_.erase(std::remove_if(leaving_.begin(), leaving_.end(),
                                              [](const auto& held) { return !held->connection; }),
                               leaving_.end());
            },
            Qt::QueuedConnection);
    });
    // For example, 2 goodbyes at 20 ms spacing give an abort at 3040 ms.
    QTimer::singleShot(kClosingLimit + spacing_ * static_cast<int>(goodbye.size()), &connection,
                       &Connection::abort);
    leaving_.push_back(std::move(link));
    if (raw->waiting.empty()) {
        finishClosing(*raw);
        return;
    }
    // The first goes now, the rest after their spacing.
    if (auto next = writeDueOn(*raw, 0, now())) {
        const auto wake = started_ + std::chrono::ceil<std::chrono::milliseconds>(*next);
        if (!timer_.isActive() || wake < *timer_.dueAt()) {
            timer_.startAt(wake);
        }
    }
}

void Outbox::closedByTransport(int slot, Connection* connection) {
    Link* link = linkOf(slot);
    // A closed signal from a connection that no longer holds this slot is ignored.
    if (link == nullptr || link->connection != connection) {
        return;
    }
    const bool wasClosing = link->closing;
    *link = Link{};
    // peerClosed is emitted only when neither close nor drop had set closing, that is, when the
    // peer ended the connection.
    if (!wasClosing) {
        emit peerClosed(slot);
    }
    emit released(slot);
}

} // namespace tessel::server
