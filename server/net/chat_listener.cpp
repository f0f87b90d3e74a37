#include "server/net/chat_listener.h"

#include "protocol/limits.h"
#include "protocol/long_lines.h"
#include "protocol/message_fields.h"
#include "protocol/notices.h"
#include "protocol/relay_policy.h"
#include "protocol/server_messages.h"
#include "protocol/text_encoding.h"
#include "protocol/wire.h"
#include "server/core/event_log_text.h"
#include "server/net/peer_address.h"

#include <QTimer>

namespace tessel::server {

namespace {

// The bytes of message on the wire; nothing for a message the peer could not read whole.
std::optional<QByteArray> wireBytes(const std::string& message) {
    const std::string encoded = protocol::encodeWire(message);
    if (encoded.size() > protocol::kMaxWireMessage) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(encoded);
}

// The bytes of a relayed line for one kind of connection: whole for our own
// clients on the TLS port, which join reads; for a plain connection, whose peer
// may take one read of 512 bytes as one message, a long line goes as several.
std::vector<QByteArray> relayedBytes(const std::string& message, bool plain) {
    std::vector<QByteArray> pieces;
    if (!plain) {
        const std::string encoded = protocol::encodeWire(message);
        if (encoded.size() <= protocol::kMaxJoinedMessage) {
            pieces.push_back(QByteArray::fromStdString(encoded));
        }
        return pieces;
    }
    for (const auto& piece : protocol::piecesForOlderPeers(message, protocol::kMaxWireMessage)) {
        pieces.push_back(QByteArray::fromStdString(protocol::encodeWire(piece)));
    }
    return pieces;
}

} // namespace

ChatListener::ChatListener(QObject* parent, std::chrono::milliseconds signOnLimit)
    : QObject(parent), signOnLimit_(signOnLimit) {
    heldTimer_.setSingleShot(true);
    connect(&heldTimer_, &QTimer::timeout, this, [this] {
        heldDueAt_.reset();
        apply(router_.answerHeld(ChatRouter::Time(msElapsed())));
    });
    connect(&doors_, &Doors::connectionArrived, this, &ChatListener::admit);
    // One sweep for every connection, rather than a timer each, keeps a storm of
    // short connections cheap.
    sweep_.setInterval(
        std::min<std::chrono::milliseconds>(std::chrono::seconds(1), signOnLimit_ / 3));
    connect(&sweep_, &QTimer::timeout, this, &ChatListener::sweep);
    connect(&outbox_, &Outbox::peerClosed, this, [this](int slot) {
        logAll(refusalRuns_.endSlotRun(slot));
        apply(router_.connectionClosing(slot));
    });
    connect(&outbox_, &Outbox::released, this, [this](int slot) {
        logAll(refusalRuns_.endSlotRun(slot));
        router_.connectionReleased(slot);
    });
    connect(&outbox_, &Outbox::overBound, this, [this](int slot) {
        nonReaders_.push_back(slot);
        // Found while sending, it is dropped once what is being sent has gone;
        // found on its own, at the next pass of the loop.
        QMetaObject::invokeMethod(this, &ChatListener::dropNonReaders, Qt::QueuedConnection);
    });
    connect(&outbox_, &Outbox::messagesDropped, this, [this](int slot, int count) {
        log("slot " + std::to_string(slot) +
                " was sent more than its connection takes: " + std::to_string(count) + " message" +
                (count == 1 ? " was" : "s were") + " not sent to it",
            EventLevel::Warning);
        tell(slot, protocol::notice::messagesNotSent(count));
    });
}

ChatListener::~ChatListener() {
    if (isServing()) {
        stop();
    }
}

bool ChatListener::start(const QHostAddress& address, quint16 port) {
    return start(std::vector<QHostAddress>{address}, port);
}

bool ChatListener::start(const std::vector<QHostAddress>& addresses, quint16 port) {
    if (isServing()) {
        return true;
    }
    if (plainPortOpen_ && !doors_.openPlain(addresses, port)) {
        return false;
    }
    sweep_.start();
    apply(router_.start());
    return true;
}

bool ChatListener::startTls(const std::vector<QHostAddress>& addresses, quint16 port,
                            const TlsIdentity& identity) {
    return doors_.openTls(addresses, port, identity);
}

bool ChatListener::startWeb(const std::vector<QHostAddress>& addresses, quint16 port,
                            const TlsIdentity* identity) {
    return doors_.openWeb(addresses, port, identity);
}

void ChatListener::stop() {
    logAll(refusalRuns_.endConnectionRun());
    relayTimer_.stop();
    heldTimer_.stop();
    sweep_.stop();
    pacer_.clear();
    doors_.close();
    apply(router_.stop());
}

bool ChatListener::hasConnections() const {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (outbox_.isHeld(slot)) {
            return true;
        }
    }
    return false;
}

void ChatListener::sendHostMessage(const QString& text) {
    apply(router_.hostMessage(text.toStdString()));
}

void ChatListener::chokeSlot(int slot, bool choked) {
    apply(router_.chokeSlot(slot, choked));
}

void ChatListener::chokeSlotFor(int slot, std::int64_t seconds, const std::string& reason) {
    apply(router_.chokeSlotFor(slot, seconds, reason));
}

void ChatListener::announce(std::optional<std::string> text) {
    apply(router_.announce(std::move(text)));
}

void ChatListener::logNotice(const std::string& line) {
    log(line, EventLevel::Notice);
}

void ChatListener::kickSlot(int slot) {
    // What a thrown-out user had waiting is not said after all.
    pacer_.forget(slot);
    apply(router_.kickSlot(slot));
}

ChatRouter::RoomEdit ChatListener::addRoom(const QString& name) {
    RouteResult result;
    const auto outcome = router_.addRoom(name.toStdString(), result);
    apply(std::move(result));
    return outcome;
}

ChatRouter::RoomEdit ChatListener::removeRoom(int roomIndex) {
    RouteResult result;
    const auto outcome = router_.removeRoom(roomIndex, result);
    apply(std::move(result));
    return outcome;
}

void ChatListener::admit(Connection* connection) {
    // A banned address is told so before anything it sends is read.
    const QHostAddress address = connection->peerAddress();
    if (addressBan_ && addressBan_(address)) {
        refuse(*connection, {protocol::composeServerNotice(protocol::notice::banned()),
                             protocol::composeClosingNotice()});
        logAll(refusalRuns_.connectionRefused("refused connection from " +
                                                  plainAddress(address).toString().toStdString() +
                                                  ": the address is banned",
                                              elapsed()));
        return;
    }
    auto admission = router_.connectionOpened(
        plainAddress(address).toString().toStdString(), peerNetwork(address).toStdString(),
        connection->kind() == Connection::Kind::Tls, connection->kind() == Connection::Kind::Web);
    if (admission.slot == 0) {
        refuse(*connection, admission.goodbye);
        if (!admission.refused.empty()) {
            logAll(refusalRuns_.connectionRefused(admission.refused, elapsed()));
        }
        apply(std::move(admission.result));
        return;
    }
    const int slot = admission.slot;
    outbox_.open(slot, connection);
    connect(connection, &Connection::readyRead, this, [this, slot, connection] {
        if (connectionOf(slot) == connection) {
            readConnection(slot);
        }
    });
    logAll(refusalRuns_.endSlotRun(slot));
    apply(std::move(admission.result));
    // Data may have arrived together with the connection.
    readConnection(slot);
}

void ChatListener::refuse(Connection& connection, const std::vector<std::string>& goodbye) {
    std::vector<QByteArray> messages;
    for (const auto& message : goodbye) {
        if (auto bytes = wireBytes(message)) {
            messages.push_back(std::move(*bytes));
        }
    }
    if (connection.isReady()) {
        outbox_.leave(connection, messages);
        return;
    }
    // Words can go only once the handshake is done, and a refused connection
    // may not hold a descriptor for long: the waiting ones are few and brief.
    const QString address = plainAddress(connection.peerAddress()).toString();
    int& fromAddress = refusedHandshakesFrom_[address];
    if (refusedHandshakes_ >= kMaxRefusedHandshakes ||
        fromAddress >= kMaxRefusedHandshakesPerAddress) {
        if (fromAddress == 0) {
            refusedHandshakesFrom_.erase(address);
        }
        connection.abort();
        return;
    }
    ++refusedHandshakes_;
    ++fromAddress;
    connect(&connection, &QObject::destroyed, this, [this, address] {
        --refusedHandshakes_;
        if (--refusedHandshakesFrom_[address] <= 0) {
            refusedHandshakesFrom_.erase(address);
        }
    });
    connect(&connection, &Connection::ready, this,
            [this, &connection, messages] { outbox_.leave(connection, messages); });
    QTimer::singleShot(kRefusedHandshakeLimit, &connection, [&connection] { connection.abort(); });
}

void ChatListener::readConnection(int slot) {
    // A plain connection reads straight from the system, where a flood never runs
    // dry: after a few reads the others have their turn, and its reading goes on
    // at the next pass of the event loop. A TLS connection decrypts a bounded
    // amount per turn, announced once, so that is read to the end.
    constexpr int kPlainReadsPerTurn = 8;
    for (int reads = 0; Connection* connection = connectionOf(slot); ++reads) {
        if (connection->bytesAvailable() <= 0) {
            return;
        }
        if (reads == kPlainReadsPerTurn && connection->isPlain()) {
            QMetaObject::invokeMethod(
                this,
                [this, slot, reading = QPointer<Connection>(connection)] {
                    if (reading && connectionOf(slot) == reading) {
                        readConnection(slot);
                    }
                },
                Qt::QueuedConnection);
            return;
        }
        // A message cut between two reads is joined by the router; one that only
        // this read's size cut is held whatever its kind, as its rest is here already.
        constexpr qint64 kReadSize = protocol::kMaxJoinedMessage;
        // Asking for no more than has come lets the socket hand over its buffer
        // itself instead of a copy, and an idle connection keeps none.
        const QByteArray received =
            connection->read(std::min(kReadSize, connection->bytesAvailable()));
        const bool moreComing = received.size() == kReadSize && connection->bytesAvailable() > 0;
        const RelayPacer::Time readAt = now();
        readGap_ = readAt - lastReadAt_;
        lastReadAt_ = readAt;
        apply(router_.readReceived(slot, protocol::decodeRead(received.toStdString()),
                                   ChatRouter::Time(msElapsed()), moreComing));
        relayWhatIsDue();
    }
}

void ChatListener::apply(RouteResult result) {
    for (const auto& delivery : result.deliveries) {
        deliver(delivery);
    }
    // What happened is logged before what follows from it (a connection closing).
    for (const auto& event : result.events) {
        log(event.text, event.level);
    }
    for (const auto& refusal : result.refusals) {
        const auto logged = refusalRuns_.messageRefused(refusal, elapsed());
        logAll(logged.events);
        if (logged.tell) {
            if (const auto bytes = wireBytes(protocol::composeServerNotice(refusal.told))) {
                outbox_.send(refusal.slot, *bytes);
            }
        }
    }
    dropNonReaders();
    for (const int slot : result.slotsToClose) {
        closeConnection(slot);
    }
    for (auto& relay : result.relays) {
        const int from = relay.fromSlot;
        switch (pacer_.push(std::move(relay), now())) {
        case RelayPacer::Pushed::Waiting:
            scheduleRelay();
            break;
        case RelayPacer::Pushed::DroppedFirstTime:
            tell(from, protocol::notice::sendingTooFast());
            break;
        case RelayPacer::Pushed::Dropped:
            break;
        }
    }
    logEndedBursts();
    scheduleHeld();
    if (result.sound) {
        emit soundRequested(*result.sound);
    }
    if (result.tablesChanged) {
        emit tablesChanged();
    }
    if (result.chatViewerChanged) {
        emit chatViewerChanged();
    }
}

void ChatListener::tell(int slot, const std::string& words) {
    if (const auto bytes = wireBytes(protocol::composeHostMessage(words))) {
        outbox_.send(slot, *bytes);
    }
}

void ChatListener::logEndedBursts() {
    // One line per burst, however many lines it dropped.
    for (const auto& burst : pacer_.takeEndedBursts()) {
        log("dropped " + std::to_string(burst.dropped) + " chat line" +
                (burst.dropped == 1 ? "" : "s") + " from slot " + std::to_string(burst.slot) +
                ": it sent too fast",
            EventLevel::Warning);
    }
}

void ChatListener::log(const std::string& line, EventLevel level) {
    emit eventLogged(QString::fromStdString(eventLogText(line)), level);
}

void ChatListener::logAll(const std::vector<LogEvent>& events) {
    for (const auto& event : events) {
        log(event.text, event.level);
    }
}

RefusalRuns::Time ChatListener::elapsed() const {
    return RefusalRuns::Time(msElapsed());
}

void ChatListener::deliver(const Delivery& delivery) {
    // Encoded once for each kind of connection, however many it goes to.
    std::optional<std::vector<QByteArray>> forPlain;
    std::optional<std::vector<QByteArray>> forTls;
    const auto writeTo = [&](int slot) {
        const Connection* connection = connectionOf(slot);
        if (connection == nullptr) {
            return;
        }
        const bool plain = connection->isPlain();
        auto& bytes = plain ? forPlain : forTls;
        if (!bytes) {
            bytes = relayedBytes(delivery.message, plain);
        }
        for (const auto& piece : *bytes) {
            outbox_.send(slot, piece, delivery.gapBefore);
        }
    };
    for (const int slot : router_.state().recipientsOf(delivery)) {
        writeTo(slot);
    }
}

void ChatListener::scheduleHeld() {
    const auto at = router_.nextHeldAt();
    if (at == heldDueAt_) {
        return;
    }
    heldDueAt_ = at;
    if (at) {
        heldTimer_.start(std::max<qint64>(0, at->count() - msElapsed()));
    } else {
        heldTimer_.stop();
    }
}

void ChatListener::sweep() {
    const qint64 now = msElapsed();
    apply(router_.dropStaleUnfinished(ChatRouter::Time(now)));
    apply(router_.endTimedChokes());
    router_.history().dropOld(router_.wallNow());
    logAll(refusalRuns_.endQuietRuns(elapsed()));
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        const Connection* connection = connectionOf(slot);
        const qint64 age = std::chrono::duration_cast<std::chrono::milliseconds>(
                               Clock::now() - outbox_.openedAt(slot))
                               .count();
        if (connection != nullptr && !connection->isReady() && age >= kHandshakeLimit.count()) {
            dropConnection(slot, "did not finish its TLS handshake in time");
        } else if (connection != nullptr && age >= signOnLimit_.count()) {
            apply(router_.signOnTimedOut(slot));
        }
    }
}

void ChatListener::dropNonReaders() {
    while (!nonReaders_.empty()) {
        const int slot = nonReaders_.front();
        nonReaders_.erase(nonReaders_.begin());
        // A peer that reads nothing would make the server hold its messages for ever.
        dropConnection(slot, "does not read what it is sent");
    }
}

void ChatListener::dropConnection(int slot, const std::string& why) {
    if (connectionOf(slot) == nullptr) {
        return;
    }
    RouteResult result = router_.connectionClosing(slot);
    result.events.insert(result.events.begin(),
                         {EventLevel::Warning, "slot " + std::to_string(slot) + " " + why +
                                                   ": its connection is closed"});
    outbox_.drop(slot);
    apply(std::move(result));
}

void ChatListener::closeConnection(int slot) {
    if (connectionOf(slot) == nullptr) {
        return;
    }
    // The slot is marked closing first: the connection may be gone by the time
    // close returns, and its slot is handed back only from closing.
    RouteResult result = router_.connectionClosing(slot);
    // What it is still owed (the goodbye among it) keeps its spacing, or an older
    // client would read only the first of it.
    outbox_.close(slot);
    apply(std::move(result));
}

void ChatListener::scheduleRelay() {
    if (!relayTimer_.isActive()) {
        armRelayTimer();
    }
}

void ChatListener::armRelayTimer() {
    const auto due = pacer_.nextDueAt();
    if (!due) {
        relayTimer_.stop();
        return;
    }
    // At the moment the line is due; on a busy server, at the end of the slack
    // in which it goes out with a read anyway.
    const RelayPacer::Time at = now();
    const bool busy = readGap_ < kRelaySlack && at - lastReadAt_ < kRelaySlack;
    const auto wake = started_ + *due + (busy ? kRelaySlack : RelayPacer::Time(0));
    // Set again only when it moves: each setting is a call to the system.
    if (relayTimer_.dueAt() != wake) {
        relayTimer_.startAt(wake);
    }
}

void ChatListener::relayDue() {
    while (auto relay = pacer_.takeDue(now())) {
        apply(router_.relay(*relay));
    }
    armRelayTimer();
}

void ChatListener::relayWhatIsDue() {
    // Most wake-ups of a busy server are reads; a line whose pause is over goes
    // out with one of them instead of waking the server once more.
    if (const auto due = pacer_.nextDueAt(); due && *due <= now()) {
        relayDue();
    }
}

RelayPacer::Time ChatListener::now() const {
    return Clock::now() - started_;
}

qint64 ChatListener::msElapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

} // namespace tessel::server
