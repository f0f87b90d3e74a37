#include "server/net/chat_listener.h"

#include "platform/tls_fingerprint.h"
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

#include <QSslSocket>
#include <QTcpSocket>

namespace tessel::server {

namespace {

bool isTls(const QTcpSocket* socket) {
    return qobject_cast<const QSslSocket*>(socket) != nullptr;
}

// A run of refusals from one connection ends once it has been quiet this long.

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

// Tells a connection that is refused at once, before it has a slot.
void sendTo(QTcpSocket& socket, const std::string& message) {
    if (const auto bytes = wireBytes(message)) {
        sendNow(socket, *bytes, !isTls(&socket));
    }
}

// A message for a connection that is going, and how long it waits after the
// one before it (the first: after now).
struct Leaving {
    QByteArray bytes;
    std::chrono::milliseconds wait{0};
};

// Says goodbye to a connection that is going: each message in a read of its
// own for an older peer, then the connection is closed; a peer that takes none
// of it holds the descriptor no longer than `grace` after the last.
void leaveSpaced(QTcpSocket& socket, const std::vector<Leaving>& messages,
                 std::chrono::milliseconds grace) {
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, &QObject::deleteLater);
    std::chrono::milliseconds at{0};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const bool last = i + 1 == messages.size();
        at += messages[i].wait;
        QTimer::singleShot(at, &socket, [&socket, bytes = messages[i].bytes, last] {
            sendNow(socket, bytes, true);
            if (last) {
                socket.disconnectFromHost();
            }
        });
    }
    if (messages.empty()) {
        socket.disconnectFromHost();
    }
    QTimer::singleShot(at + grace, &socket, [&socket] {
        socket.abort();
        socket.deleteLater();
    });
}

} // namespace

ChatListener::ChatListener(QObject* parent, std::chrono::milliseconds signOnLimit)
    : QObject(parent), signOnLimit_(signOnLimit) {
    heldTimer_.setSingleShot(true);
    connect(&heldTimer_, &QTimer::timeout, this, [this] {
        heldDueAt_.reset();
        apply(router_.answerHeld(ChatRouter::Time(msElapsed())));
    });
    connect(&server_, &QTcpServer::newConnection, this, [this] { acceptPending(server_); });
    connect(&server_, &QTcpServer::acceptError, this, [this] { acceptFailed(server_); });
    // One sweep for every connection, rather than a timer each, keeps a storm of
    // short connections cheap.
    sweep_.setInterval(
        std::min<std::chrono::milliseconds>(std::chrono::seconds(1), signOnLimit_ / 3));
    connect(&sweep_, &QTimer::timeout, this, &ChatListener::sweep);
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
    const QHostAddress first = addresses.empty() ? QHostAddress(QHostAddress::Any) : addresses[0];
    server_.setListenBacklogSize(kBacklog);
    if (plainPortOpen_ && !server_.listen(first, port)) {
        errorString_ = server_.errorString();
        return false;
    }
    // Every further address listens on the same port, whichever the first got.
    for (std::size_t i = 1; plainPortOpen_ && i < addresses.size(); ++i) {
        auto extra = std::make_unique<PlainServer>();
        if (!listenOn(*extra, addresses[i], server_.serverPort())) {
            server_.close();
            extraServers_.clear();
            return false;
        }
        extraServers_.push_back(std::move(extra));
    }
    errorString_.clear();
    sweep_.start();
    apply(router_.start());
    return true;
}

bool ChatListener::listenOn(QTcpServer& server, const QHostAddress& address, quint16 port) {
    server.setListenBacklogSize(kBacklog);
    if (!server.listen(address, port)) {
        errorString_ = address.toString() + QStringLiteral(": ") + server.errorString();
        return false;
    }
    connect(&server, &QTcpServer::newConnection, this, [this, &server] { acceptPending(server); });
    connect(&server, &QTcpServer::acceptError, this, [this, &server] { acceptFailed(server); });
    return true;
}

bool ChatListener::startTls(const std::vector<QHostAddress>& addresses, quint16 port,
                            const TlsIdentity& identity) {
    const std::vector<QHostAddress> where =
        addresses.empty() ? std::vector<QHostAddress>{QHostAddress(QHostAddress::Any)} : addresses;
    for (const auto& address : where) {
        auto server = std::make_unique<TlsServer>(identity);
        // Every further address on the port the first got.
        if (!listenOn(*server, address, tlsServers_.empty() ? port : tlsPort())) {
            tlsServers_.clear();
            return false;
        }
        tlsServers_.push_back(std::move(server));
    }
    tlsFingerprint_ = platform::fingerprintOf(identity.certificate);
    return true;
}

quint16 ChatListener::tlsPort() const {
    return tlsServers_.empty() ? 0 : tlsServers_.front()->serverPort();
}

void ChatListener::stop() {
    logAll(refusalRuns_.endConnectionRun());
    relayTimer_.stop();
    heldTimer_.stop();
    sweep_.stop();
    pacer_.clear();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        flushSpaced(slot);
    }
    server_.close();
    extraServers_.clear();
    tlsServers_.clear();
    tlsFingerprint_.clear();
    apply(router_.stop());
}

void ChatListener::sendHostMessage(const QString& text) {
    apply(router_.hostMessage(text.toStdString()));
}

void ChatListener::chokeSlot(int slot, bool choked) {
    apply(router_.chokeSlot(slot, choked));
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

void ChatListener::acceptPending(QTcpServer& server) {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // A banned address is told so before anything it sends is read.
        if (addressBan_ && addressBan_(socket->peerAddress())) {
            refuse(*socket, {protocol::composeServerNotice(protocol::notice::banned()),
                             protocol::composeClosingNotice()});
            logAll(refusalRuns_.connectionRefused(
                "refused connection from " +
                    plainAddress(socket->peerAddress()).toString().toStdString() +
                    ": the address is banned",
                elapsed()));
            continue;
        }
        auto admission = router_.connectionOpened(
            plainAddress(socket->peerAddress()).toString().toStdString(),
            peerNetwork(socket->peerAddress()).toStdString(), isTls(socket));
        if (admission.slot == 0) {
            refuse(*socket, admission.goodbye);
            if (!admission.refused.empty()) {
                logAll(refusalRuns_.connectionRefused(admission.refused, elapsed()));
            }
            apply(std::move(admission.result));
            continue;
        }
        const int slot = admission.slot;
        socket->setParent(this);
        // Messages are small and unframed: send each at once instead of letting
        // the stack merge it with the next one.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sockets_[static_cast<std::size_t>(slot - 1)] = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, slot] { readConnection(slot); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, slot, socket] { connectionDropped(slot, socket); });
        openedAt_[static_cast<std::size_t>(slot - 1)] = msElapsed();
        logAll(refusalRuns_.endSlotRun(slot));
        outgoing_[static_cast<std::size_t>(slot - 1)] = {};
        apply(std::move(admission.result));
        // Data may have arrived together with the connection.
        readConnection(slot);
    }
}

void ChatListener::refuse(QTcpSocket& socket, const std::vector<std::string>& goodbye) {
    auto* tls = qobject_cast<QSslSocket*>(&socket);
    const auto sayGoodbye = [&socket, goodbye] {
        for (const auto& message : goodbye) {
            sendTo(socket, message);
        }
        socket.disconnectFromHost();
    };
    if (tls == nullptr && goodbye.size() > 1 && spacing_.count() > 0) {
        // An older client takes one read as one message: each goodbye goes alone.
        std::vector<Leaving> messages;
        for (const auto& message : goodbye) {
            if (auto bytes = wireBytes(message)) {
                messages.push_back({std::move(*bytes),
                                    messages.empty() ? std::chrono::milliseconds(0) : spacing_});
            }
        }
        leaveSpaced(socket, messages, kRefusedHandshakeLimit);
        return;
    }
    connect(&socket, &QTcpSocket::disconnected, &socket, &QObject::deleteLater);
    if (tls == nullptr || tls->isEncrypted()) {
        sayGoodbye();
        // A peer that takes none of it holds the descriptor no longer than this.
        QTimer::singleShot(kRefusedHandshakeLimit, &socket, [&socket] {
            socket.abort();
            socket.deleteLater();
        });
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            socket.deleteLater();
        }
        return;
    }
    // Words can go only once the handshake is done, and a refused connection
    // may not hold a descriptor for long: the waiting ones are few and brief.
    const QString address = plainAddress(socket.peerAddress()).toString();
    int& fromAddress = refusedHandshakesFrom_[address];
    if (refusedHandshakes_ >= kMaxRefusedHandshakes ||
        fromAddress >= kMaxRefusedHandshakesPerAddress) {
        if (fromAddress == 0) {
            refusedHandshakesFrom_.erase(address);
        }
        socket.abort();
        socket.deleteLater();
        return;
    }
    ++refusedHandshakes_;
    ++fromAddress;
    connect(&socket, &QObject::destroyed, this, [this, address] {
        --refusedHandshakes_;
        if (--refusedHandshakesFrom_[address] <= 0) {
            refusedHandshakesFrom_.erase(address);
        }
    });
    connect(tls, &QSslSocket::encrypted, &socket, sayGoodbye);
    QTimer::singleShot(kRefusedHandshakeLimit, &socket, [&socket] {
        socket.abort();
        socket.deleteLater();
    });
}

void ChatListener::acceptFailed(QTcpServer& server) {
    // Qt stops accepting when accepting fails for want of descriptors; waiting on
    // a listening socket that stays readable would only spin.
    server.pauseAccepting();
    QTimer::singleShot(kAcceptPause, &server, [&server] { server.resumeAccepting(); });
}

QTcpSocket* ChatListener::socketOf(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return nullptr;
    }
    return sockets_[static_cast<std::size_t>(slot - 1)].data();
}

void ChatListener::readConnection(int slot) {
    // A plain connection reads straight from the system, where a flood never runs
    // dry: after a few reads the others have their turn, and its reading goes on
    // at the next pass of the event loop. A TLS connection's bytes wait in its
    // socket, which announces them only once, so they are read to the end.
    constexpr int kPlainReadsPerTurn = 8;
    for (int reads = 0; QTcpSocket* socket = socketOf(slot); ++reads) {
        if (socket->bytesAvailable() <= 0) {
            return;
        }
        if (reads == kPlainReadsPerTurn && !isTls(socket)) {
            QMetaObject::invokeMethod(
                this,
                [this, slot, reading = QPointer<QTcpSocket>(socket)] {
                    if (reading && socketOf(slot) == reading) {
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
        const QByteArray received = socket->read(std::min(kReadSize, socket->bytesAvailable()));
        const bool moreComing = received.size() == kReadSize && socket->bytesAvailable() > 0;
        const RelayPacer::Time readAt = now();
        readGap_ = readAt - lastReadAt_;
        lastReadAt_ = readAt;
        apply(router_.readReceived(slot, protocol::decodeWire(received.toStdString()),
                                   ChatRouter::Time(msElapsed()), moreComing));
        relayWhatIsDue();
    }
}

void ChatListener::connectionDropped(int slot, QTcpSocket* socket) {
    if (socketOf(slot) != socket) {
        return;
    }
    sockets_[static_cast<std::size_t>(slot - 1)] = nullptr;
    socket->deleteLater();
    logAll(refusalRuns_.endSlotRun(slot));
    apply(router_.connectionClosed(slot));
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
                sendToSlot(refusal.slot, *bytes);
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
            if (const auto bytes =
                    wireBytes(protocol::composeHostMessage(protocol::notice::sendingTooFast()))) {
                sendToSlot(from, *bytes);
            }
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
        QTcpSocket* socket = socketOf(slot);
        if (socket == nullptr) {
            return;
        }
        const bool plain = !isTls(socket);
        auto& bytes = plain ? forPlain : forTls;
        if (!bytes) {
            bytes = relayedBytes(delivery.message, plain);
        }
        for (const auto& piece : *bytes) {
            sendToSlot(slot, piece, delivery.gapBefore);
        }
    };
    if (delivery.slot != kEverySlot) {
        writeTo(delivery.slot);
        return;
    }
    // Everyone who has signed on; a connection that has not hears nothing of the chat.
    const ServerState& state = router_.state();
    for (int slot = 1; slot <= static_cast<int>(state.connectionSlots.size()); ++slot) {
        if (!state.slotAt(slot).userTag.empty()) {
            writeTo(slot);
        }
    }
}

void ChatListener::sendToSlot(int slot, const QByteArray& bytes, RelayPacer::Time gapBefore) {
    QTcpSocket* socket = socketOf(slot);
    if (socket == nullptr) {
        return;
    }
    Outgoing& out = outgoing_[static_cast<std::size_t>(slot - 1)];
    const bool plain = !isTls(socket);
    const RelayPacer::Time spacing = std::max<RelayPacer::Time>(
        plain ? RelayPacer::Time(spacing_) : RelayPacer::Time(0), gapBefore);
    const RelayPacer::Time at = now();
    if (out.waiting.empty() && at >= out.lastWriteAt + spacing) {
        sendNow(*socket, bytes, plain);
        out.lastWriteAt = at;
    } else if (out.waiting.size() >= kMaxSpacedWaiting) {
        // More comes than spacing lets out: rather than hold it without end, what
        // waits goes now, together.
        out.waiting.push_back({bytes, gapBefore});
        flushSpaced(slot);
        out.lastWriteAt = at;
    } else {
        out.waiting.push_back({bytes, gapBefore});
        out.waitingBytes += bytes.size();
        if (!spacingTimer_.isActive()) {
            spacingTimer_.startAt(spacingWake(out.lastWriteAt + spacing));
        }
    }
    // Over TLS, what waits encrypted inside the socket is owed too.
    const qint64 encrypted = plain ? 0 : static_cast<QSslSocket*>(socket)->encryptedBytesToWrite();
    if (socket->bytesToWrite() + encrypted + out.waitingBytes > kMaxUnsentBytes) {
        nonReaders_.push_back(slot);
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

void ChatListener::writeSpaced() {
    const RelayPacer::Time at = now();
    std::optional<RelayPacer::Time> nextAt;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        Outgoing& out = outgoing_[static_cast<std::size_t>(slot - 1)];
        QTcpSocket* socket = socketOf(slot);
        if (out.waiting.empty() || socket == nullptr) {
            continue;
        }
        const bool plain = !isTls(socket);
        const RelayPacer::Time spacing = plain ? RelayPacer::Time(spacing_) : RelayPacer::Time(0);
        while (!out.waiting.empty()) {
            const Spaced& front = out.waiting.front();
            const RelayPacer::Time dueAt =
                out.lastWriteAt + std::max<RelayPacer::Time>(spacing, front.gapBefore);
            if (dueAt > at) {
                nextAt = nextAt ? std::min(*nextAt, dueAt) : dueAt;
                break;
            }
            sendNow(*socket, front.bytes, plain);
            out.lastWriteAt = at;
            out.waitingBytes -= front.bytes.size();
            out.waiting.pop_front();
        }
    }
    if (nextAt) {
        spacingTimer_.startAt(spacingWake(*nextAt));
    }
}

void ChatListener::flushSpaced(int slot) {
    if (slot < 1 || slot > kSlotCount) {
        return;
    }
    Outgoing& out = outgoing_[static_cast<std::size_t>(slot - 1)];
    if (QTcpSocket* socket = socketOf(slot)) {
        for (const auto& spaced : out.waiting) {
            sendNow(*socket, spaced.bytes, !isTls(socket));
        }
    }
    out = {};
}

void ChatListener::sweep() {
    const qint64 now = msElapsed();
    apply(router_.dropStaleUnfinished(ChatRouter::Time(now)));
    logAll(refusalRuns_.endQuietRuns(elapsed()));
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        QTcpSocket* socket = socketOf(slot);
        const qint64 age = now - openedAt_[static_cast<std::size_t>(slot - 1)];
        if (socket != nullptr && isTls(socket) &&
            !static_cast<QSslSocket*>(socket)->isEncrypted() && age >= kHandshakeLimit.count()) {
            dropConnection(slot, "did not finish its TLS handshake in time");
        } else if (socket != nullptr && age >= signOnLimit_.count()) {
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

QTcpSocket* ChatListener::detach(int slot) {
    QTcpSocket* socket = socketOf(slot);
    if (socket != nullptr) {
        outgoing_[static_cast<std::size_t>(slot - 1)] = {};
        sockets_[static_cast<std::size_t>(slot - 1)] = nullptr;
        logAll(refusalRuns_.endSlotRun(slot));
        socket->disconnect(this);
    }
    return socket;
}

void ChatListener::dropConnection(int slot, const std::string& why) {
    QTcpSocket* socket = detach(slot);
    if (socket == nullptr) {
        return;
    }
    socket->abort();
    socket->deleteLater();
    RouteResult result = router_.connectionClosed(slot);
    result.events.insert(result.events.begin(),
                         {EventLevel::Warning, "slot " + std::to_string(slot) + " " + why +
                                                   ": its connection is closed"});
    apply(std::move(result));
}

void ChatListener::closeConnection(int slot) {
    if (QTcpSocket* leaving = socketOf(slot);
        leaving != nullptr && !isTls(leaving) &&
        !outgoing_[static_cast<std::size_t>(slot - 1)].waiting.empty()) {
        // What it was still owed (the goodbye among it) keeps its spacing, or an
        // older client would read only the first of it; the slot is free at once.
        const Outgoing owed = std::move(outgoing_[static_cast<std::size_t>(slot - 1)]);
        detach(slot);
        // Each keeps the gap it was queued with, as it would have had.
        std::vector<Leaving> messages;
        RelayPacer::Time previous = owed.lastWriteAt - now();
        for (const auto& spaced : owed.waiting) {
            const RelayPacer::Time gap = std::max<RelayPacer::Time>(spacing_, spaced.gapBefore);
            const RelayPacer::Time wait = std::max(RelayPacer::Time{0}, previous + gap);
            messages.push_back({spaced.bytes, std::chrono::ceil<std::chrono::milliseconds>(wait)});
            previous = RelayPacer::Time{0};
        }
        leaveSpaced(*leaving, messages, kRefusedHandshakeLimit);
        apply(router_.connectionClosed(slot));
        return;
    }
    QTcpSocket* socket = detach(slot);
    if (socket == nullptr) {
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Hand what is written (the closing notice) to the system now, so it goes out
    // even when the program ends right after.
    socket->flush();
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    }
    apply(router_.connectionClosed(slot));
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

platform::DeadlineTimer::Clock::time_point ChatListener::spacingWake(RelayPacer::Time due) const {
    // Spacing is a least gap, not a moment: rounded up to the millisecond, the
    // messages for many receivers that come due within one go out in one wake-up.
    return started_ + std::chrono::ceil<std::chrono::milliseconds>(due);
}

RelayPacer::Time ChatListener::now() const {
    return Clock::now() - started_;
}

qint64 ChatListener::msElapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
}

} // namespace tessel::server
