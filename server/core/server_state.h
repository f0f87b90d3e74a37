#pragma once

#include "protocol/name_key.h"
#include "server/core/route_result.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The server's tables: who is connected on which slot, who is signed on, the
// rooms and their members, and what the chat viewer shows. Slot n (from 1) is
// line n - 1 of the IP list and of the user list.
namespace tessel::server {

inline constexpr int kSlotCount = 49;

// Most rooms the room list reply can name.
inline constexpr std::size_t kMaxRooms = 99;

// The chat viewer keeps this many lines so a long-running server does not grow
// without bound.
inline constexpr std::size_t kChatViewerLines = 5000;

struct Slot {
    std::string address; // the peer's dotted address; blank once its user has left
    std::string userTag; // blank until the login and after the user has left
    bool connected = false;
    protocol::NameKey nameKey; // what the user's nickname looks like
    unsigned generation = 0;   // counts the connections the slot has been handed to
    // What the per-address limit counts: the address, or the /64 network of an
    // IPv6 peer, which can take any address of it at will. Blank with address.
    std::string network;
    bool encrypted = false; // came in on the TLS port
    bool web = false;       // came in through the web door
    // Its connection is closing: the slot is not handed out, and its network
    // counts, until the connection is gone.
    bool releasing = false;
};

// One connection, for as long as it lasts: a slot handed out again is another.
struct ConnectionId {
    int slot = 0;
    unsigned generation = 0;
    bool operator==(const ConnectionId&) const = default;
};

struct Room {
    std::string name;
    std::vector<std::string> memberTags; // in the order they joined
    bool createdByUser = false;          // made by a room change, not by the operator
};

class ServerState {
public:
    bool serving = false;
    std::vector<Slot> connectionSlots; // connectionSlots[n - 1] is slot n
    std::vector<Room> rooms;
    std::deque<std::string> chatViewer;
    std::size_t chatViewerTotal = 0; // lines ever added, so a viewer can add just the new ones

    // The tables as the operator sees them, one line per slot or room.
    std::vector<std::string> ipList() const;
    std::vector<std::string> userList() const;
    std::vector<std::string> roomList() const;
    std::vector<std::string> memberStrings() const;

    // ' Bob(3 );Al(5 );': every member's tag followed by ";", behind one space.
    static std::string memberString(const Room& room);

    bool hasSlot(int slot) const {
        return slot >= 1 && slot <= static_cast<int>(connectionSlots.size());
    }
    Slot& slotAt(int slot) { return connectionSlots[static_cast<std::size_t>(slot - 1)]; }
    const Slot& slotAt(int slot) const {
        return connectionSlots[static_cast<std::size_t>(slot - 1)];
    }

    // Index of the first room whose members include tag as a whole entry, or -1.
    int roomOf(const std::string& userTag) const;

    // Index of the room called name, or -1. Names that look alike (letter case,
    // blanks, look-alike characters) are the same name.
    int roomNamed(std::string_view name) const;

    // The slot of the signed-on user called nickname, or 0. Names that look alike
    // are the same name.
    int slotOfNickname(std::string_view nickname) const;

    // The connection on slot now, and whether it is still the one given.
    ConnectionId connectionOn(int slot) const;
    bool isStillConnected(const ConnectionId& connection) const;

    // How many connections have signed on.
    int signedOnCount() const;

    // The connections that hear delivery, in ascending slot order.
    std::vector<int> recipientsOf(const Delivery& delivery) const;

    // How many open connections come from network (see Slot::network).
    int connectionsFrom(std::string_view network) const;

    // Takes tag out of every room it is in.
    void removeFromRooms(const std::string& userTag);

    void addChatViewerLine(std::string line);
};

// User tags of a room's members in user-list order, as member lists name them.
std::vector<std::string> membersInUserListOrder(const std::vector<Slot>& connectionSlots,
                                                const Room& room);

// True when a room list reply, even to the longest request, would name every
// one of rooms and a room called name besides.
bool roomListHasRoomFor(const std::vector<Room>& rooms, std::string_view name);

// Whole-entry comparison of two user tags, letter case ignored.
bool sameTag(const std::string& a, const std::string& b);

} // namespace tessel::server
