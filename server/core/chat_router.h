#pragma once

#include "protocol/message_split.h"
#include "protocol/messages.h"
#include "server/core/operator_controls.h"
#include "server/core/request_pacer.h"
#include "server/core/room_history.h"
#include "server/core/route_result.h"
#include "server/core/server_state.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Decides what every event means for the server: a connection arriving or
// closing, a message from a slot, a relay whose pause is over, Start and Stop.
// It changes the tables and says what to send; it never touches a socket.
namespace tessel::server {

class ChatRouter {
public:
    using Time = RequestPacer::Time;

    // How many connections one address may have open at once, unless set.
    static constexpr int kDefaultMaxPerAddress = 8;

    const ServerState& state() const { return state_; }

    void setMaxPerAddress(int count) { maxPerAddress_ = count; }
    // Tells which nicknames may not sign on.
    void setNicknameBan(std::function<bool(const std::string&)> banned) {
        nicknameBanned_ = std::move(banned);
    }

    // The welcome line reaches a new user this long after its member list, so a
    // peer that takes one read as one message reads the two apart.
    static constexpr std::chrono::milliseconds kWelcomeGap{100};

    // What each user is told, alone, right after its sign-on; "" for nothing.
    void setWelcome(std::string line) { welcome_ = std::move(line); }
    int maxPerAddress() const { return maxPerAddress_; }

    // Start serving: "The Lobby" becomes the first room again.
    RouteResult start();

    // Stop serving: every connection gets the closing notice and is closed, and
    // every table is emptied.
    RouteResult stop();

    struct Admission {
        int slot = 0;                     // 0 when the connection was refused
        std::vector<std::string> goodbye; // what a refused connection is sent before it is closed
        std::string refused;              // why, for the log ("refused connection from ...")
        RouteResult result;
    };

    // A new connection from address gets the first free slot: a new one, or one
    // whose connection has closed and whose lines are blank. When all slots are
    // taken, or the network has as many connections open as it may, it is refused.
    // network: what the per-address limit counts (see Slot::network); blank: the address.
    // encrypted: it came in on the TLS port; web: through the web door.
    Admission connectionOpened(const std::string& address, const std::string& network = {},
                               bool encrypted = false, bool web = false);

    // The connection of slot closed; a user still signed on there has left.
    RouteResult connectionClosed(int slot);
    // The server is closing slot's connection: a user still signed on there has
    // left, but the slot (and its address's count) stays held until
    // connectionReleased, when the connection is gone.
    RouteResult connectionClosing(int slot);
    void connectionReleased(int slot);

    // A connection that has not signed on in time gets the closing notice and is closed.
    RouteResult signOnTimedOut(int slot);

    // One decoded read from slot, at now on the caller's clock: each message it
    // completes is routed on its own, in order; a message it cuts waits for the
    // rest (moreComing: the read stopped only because the caller's buffer was
    // full, so whatever it ends in waits).
    RouteResult readReceived(int slot, std::string_view read, Time now, bool moreComing = false);

    // A message cut across reads whose rest has not come kUnfinishedLimit after
    // its first part is dropped, and its sender told.
    static constexpr Time kUnfinishedLimit = std::chrono::seconds(5);
    RouteResult dropStaleUnfinished(Time now);

    // A request past its connection's pace waits for its turn, and what the
    // connection says after it waits behind it, up to kMaxHeld messages; beyond
    // that they are dropped and the connection told.
    static constexpr std::size_t kMaxHeld = 16;
    // Answers the waiting requests whose turn has come at now, and what waited behind them.
    RouteResult answerHeld(Time now);
    // When the next waiting request has its turn, or nothing when none waits.
    std::optional<Time> nextHeldAt() const;

    // A chat line whose relay pause is over: it goes to everybody (a whisper to its
    // addressee and its sender) and to the chat viewer.
    RouteResult relay(const PendingRelay& relay);

    // The operator's commands.
    enum class RoomEdit {
        Done,
        NameMissing,
        NameNotAllowed,
        AlreadyExists,
        ListFull,
        NoneSelected,
        HasMembers,
        DefaultRoom
    };

    // The operator's host message to every signed-on connection; nothing for no text.
    RouteResult hostMessage(std::string_view text);

    // Throws the user of slot out: the kick notice to all, the lines blanked,
    // the membership removed and the connection closed. Nothing for a blank slot.
    RouteResult kickSlot(int slot);

    // The operator chokes (or unchokes) the user of slot: a notice from the host
    // into the user's room, which the user's client obeys. Nothing for a blank slot.
    RouteResult chokeSlot(int slot, bool choked);

    RoomEdit addRoom(const std::string& name, RouteResult& result);
    RoomEdit removeRoom(int roomIndex, RouteResult& result);

    // Seconds since 1970 (UTC), for when lines were said and when chokes end.
    using WallClock = std::function<std::int64_t()>;
    void setWallClock(WallClock clock) { wallClock_ = std::move(clock); }
    std::int64_t wallNow() const { return wallClock_(); }

    // Each room's recent lines, offered to connections on the TLS port and the
    // web door (never the plain port) once they have signed on.
    RoomHistory& history() { return history_; }
    const RoomHistory& history() const { return history_; }
    OperatorControls& controls() { return controls_; }
    const OperatorControls& controls() const { return controls_; }

    // A host message to everyone now, kept as the first line of every room's
    // history until cleared (nothing: cleared).
    RouteResult announce(std::optional<std::string> text);
    // Chokes the user of slot for seconds (0: until unchoked), telling the user
    // why and for how long beside the choke notice.
    RouteResult chokeSlotFor(int slot, std::int64_t seconds, const std::string& reason);
    // Unchokes the users whose choke time is up on the wall clock.
    RouteResult endTimedChokes();

private:
    RouteResult route(int slot, std::string_view message, Time now);
    RouteResult dispatch(int slot, const protocol::ClientMessage& message, std::string_view text);
    RouteResult hold(int slot, std::string_view text, Time now);
    RouteResult chatLine(int slot, const protocol::ClientMessage& message, std::string_view text);
    RouteResult login(int slot, const std::string& tag);
    // Whether a request from slot is answered now; when not, result says why.
    RouteResult roomList(int slot, const protocol::RoomListRequest& request);
    RouteResult roomChange(int slot, const protocol::RoomChangeRequest& request);
    RouteResult onlineQuery(int slot, const protocol::OnlineQuery& query);
    RouteResult exitNotice(int slot, const std::string& tag);
    void userLeft(int slot, RouteResult& result);
    bool isSignedOn(int slot) const;
    // Whether text is a history request that slot may make.
    bool isHistoryRequest(int slot, std::string_view text) const;
    RouteResult historyAnswer(int slot);
    // Keeps a room's line (never whispers, sounds or the host's orders) for late joiners.
    void keepInHistory(const std::string& room, const std::string& relayed);
    // Why a whisper may not go, or "" when it may.
    bool whisperBarred(const Slot& sender, const protocol::Whisper& whisper) const;

    // What each slot has sent of a message that has not all come yet, and since when.
    struct Unfinished {
        protocol::MessageReader reader;
        Time since{};
    };

    ServerState state_;
    std::array<Unfinished, kSlotCount> unfinished_{};
    std::array<std::vector<std::string>, kSlotCount> held_{};
    RequestPacer requests_;
    int maxPerAddress_ = kDefaultMaxPerAddress;
    std::string welcome_;
    std::function<bool(const std::string&)> nicknameBanned_;
    WallClock wallClock_ = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    RoomHistory history_;
    OperatorControls controls_;
};

} // namespace tessel::server
