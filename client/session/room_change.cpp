/*
 * Sends a room change request and starts a single-shot reply timer; on timeout it completes a move
 * the server left unanswered. After a reconnect it remembers the former room and requests it once
 * the first people list is applied.
 */
#include "client/session/room_change.h"

#include "protocol/server_messages.h"
#include "protocol/text_match.h"

namespace tessel::client {

RoomChange::RoomChange(SessionState& session, Outbox& outbox, QObject* parent)
    : QObject(parent), session_(session), outbox_(outbox) {
    replyWait_.setSingleShot(true);
    connect(&replyWait_, &QTimer::timeout, this, &RoomChange::replyOverdue);
}

std::string RoomChange::request(const std::string& room) {
    std::string error = outbox_.roomChange(room);
    if (error.empty()) {
        replyWait_.start(replyWaitMs_);
    }
    return error;
}

void RoomChange::replyOverdue() {
    // Only a move still pending is completed; a reply or refusal read in time has already cleared
    // pendingRoom.
    if (session_.pendingRoom) {
        session_.currentRoom = *session_.pendingRoom;
        session_.pendingRoom.reset();
        emit movedWithoutReply(session_.currentRoom);
    }
}

void RoomChange::signedOnAgain() {
    replyWait_.stop();
    const std::string room = session_.currentRoom;
    session_.currentRoom = std::string(protocol::kLobbyName);
    session_.pendingRoom.reset();
    returnTo_.reset();
    if (!protocol::TextEqualsNoCase(room, protocol::kLobbyName)) {
        returnTo_ = room;
    }
}

void RoomChange::peopleListed() {
    if (returnTo_) {
        const std::string room = *returnTo_;
        // Reset before requesting, so later people lists do not ask for the room again.
        returnTo_.reset();
        request(room);
    }
}

} // namespace tessel::client
