#pragma once

#include "server/admin/ban_list.h"
#include "server/net/chat_listener.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessel::server {

// The operator's bans on a running listener: it turns banned addresses away at
// the door and banned nicknames at sign-on, and each ban or lift is logged.
class BanKeeper {
public:
    explicit BanKeeper(ChatListener& listener);
    BanKeeper(const BanKeeper&) = delete;
    BanKeeper& operator=(const BanKeeper&) = delete;

    BanList& list() { return bans_; }
    // Adds a ban, logged; the signed-on users an address ban covers go now.
    void add(Ban ban);
    // Lifts the ban on a nickname, address or network, logged; false when there is none.
    bool lift(const QString& what);
    // Bans the user of slot: its nickname and the address it comes from, so it
    // cannot just pick another name, until then (or until lifted), and kicks it.
    // What was banned, in words; "" for a blank slot.
    QString banSlot(int slot, std::optional<QDateTime> until);

private:
    void kickBannedAddresses();

    ChatListener& listener_;
    BanList bans_;
};

} // namespace tessel::server
