#pragma once

#include "server/core/route_result.h"
#include "server/core/server_state.h"

#include <string>
#include <string_view>

// Decides what every event means for the server: a connection arriving or
// closing, a message from a slot, a relay whose pause is over, Start and Stop.
// It changes the tables and says what to send; it never touches a socket.
namespace tessel::server {

class ChatRouter {
public:
    const ServerState& state() const { return state_; }

    // Start serving: "The Lobby" becomes the first room again.
    RouteResult start();

    // Stop serving: every connection gets the closing notice and is closed, and
    // every table is emptied.
    RouteResult stop();

    struct Admission {
        int slot = 0; // 0 when the connection was refused
        RouteResult result;
    };

    // A new connection from address gets the first free slot: a new one, or one
    // whose connection has closed and whose lines are blank. When all slots are
    // taken it is refused.
    Admission connectionOpened(const std::string& address);

    // The connection of slot closed; a user still signed on there has left.
    RouteResult connectionClosed(int slot);

    // A connection that has not signed on in time gets the closing notice and is closed.
    RouteResult signOnTimedOut(int slot);

    // One decoded read of bytesRead bytes from slot: each message it holds is
    // routed on its own, in order. fromLocalPeer says whether the connection
    // comes from this machine.
    RouteResult readReceived(int slot, std::string_view read, std::size_t bytesRead,
                             bool fromLocalPeer);

    // One whole message from slot.
    RouteResult messageReceived(int slot, std::string_view message, bool fromLocalPeer);

    // A chat line whose relay pause is over: it goes to everybody (a whisper to its
    // addressee and its sender) and to the chat viewer.
    RouteResult relay(const PendingRelay& relay);

    // The operator's commands.
    enum class RoomEdit {
        Done,
        NameMissing,
        NameNotAllowed,
        ListFull,
        NoneSelected,
        HasMembers,
        DefaultRoom
    };

    // "<vexhost> message: ..." to every connection, serving or not.
    RouteResult hostMessage(std::string_view text);

    // Throws the user of slot out: the kick notice to all, the lines blanked,
    // the membership removed and the connection closed. Nothing for a blank slot.
    RouteResult kickSlot(int slot);

    RoomEdit addRoom(const std::string& name, RouteResult& result);
    RoomEdit removeRoom(int roomIndex, RouteResult& result);

private:
    RouteResult route(int slot, std::string_view message, bool fromLocalPeer, bool mayBeCut);
    RouteResult chatLine(int slot, std::string_view message, bool mayBeCut);
    RouteResult login(int slot, std::string_view tag);
    RouteResult roomList(int slot, std::string_view request);
    RouteResult roomChange(int slot, std::string_view request);
    RouteResult onlineQuery(int slot, std::string_view query);
    RouteResult kickRequest(std::string_view nickname, bool fromLocalPeer);
    RouteResult exitNotice(int slot, std::string_view tag);
    void userLeft(int slot, RouteResult& result);

    ServerState state_;
};

} // namespace tessel::server
