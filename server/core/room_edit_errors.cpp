/*
 * Maps each way a room edit can be refused to the line the operator is told, and Done to an empty
 * string.
 */
#include "server/core/room_edit_errors.h"

#include "protocol/name_rules.h"

namespace tessel::server {

std::string roomEditError(ChatRouter::RoomEdit outcome) {
    switch (outcome) {
    case ChatRouter::RoomEdit::NameMissing:
        return "error: please enter a room name to add to the room list";
    case ChatRouter::RoomEdit::NameNotAllowed:
        // protocol::roomNameRules spells out which names are allowed, so this message follows
        // whatever those rules say.
        return "error: " + protocol::roomNameRules() + ".";
    case ChatRouter::RoomEdit::AlreadyExists:
        return "error: there is a room of that name already.";
    case ChatRouter::RoomEdit::ListFull:
        return "error: the room list is full.";
    case ChatRouter::RoomEdit::NoneSelected:
        return "error: select a room to remove from the room list.";
    case ChatRouter::RoomEdit::HasMembers:
        return "error: you cannot delete a room with members in it";
    case ChatRouter::RoomEdit::DefaultRoom:
        return "error: you cannot delete the default room";
    case ChatRouter::RoomEdit::Done:
        break;
    }
    return {};
}

} // namespace tessel::server
