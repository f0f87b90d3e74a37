#include "server/admin/ban_keeper.h"

#include "protocol/message_fields.h"

namespace tessel::server {

BanKeeper::BanKeeper(ChatListener& listener) : listener_(listener) {
    listener_.setAddressBan(
        [this](const QHostAddress& address) { return bans_.bansAddress(address); });
    listener_.setNicknameBan(
        [this](const std::string& nickname) { return bans_.bansNickname(nickname); });
}

void BanKeeper::kickBannedAddresses() {
    const ServerState& state = listener_.state();
    for (int slot = 1; slot <= static_cast<int>(state.connectionSlots.size()); ++slot) {
        const Slot& entry = state.slotAt(slot);
        if (!entry.userTag.empty() &&
            bans_.bansAddress(QHostAddress(QString::fromStdString(entry.address)))) {
            listener_.kickSlot(slot);
        }
    }
}

QString BanKeeper::banSlot(int slot, std::optional<QDateTime> until) {
    const ServerState& state = listener_.state();
    if (!state.hasSlot(slot) || state.slotAt(slot).userTag.empty()) {
        return {};
    }
    const QString nickname =
        QString::fromStdString(protocol::nicknameOfUserTag(state.slotAt(slot).userTag));
    // An IPv6 user's whole /64: any other address of it is the user's for the taking.
    const QString address = QString::fromStdString(state.slotAt(slot).network);
    add({Ban::Kind::Nickname, nickname, until});
    if (address.isEmpty()) {
        // Kicked meanwhile: there is no address left to ban.
        listener_.kickSlot(slot);
        return nickname;
    }
    add({Ban::Kind::Address, address, until});
    // Gone already when its address was banned; the kick is for any other case.
    listener_.kickSlot(slot);
    return nickname + QStringLiteral(" and ") + address;
}

void BanKeeper::add(Ban ban) {
    listener_.log("banned " + describeBan(ban).toStdString(), EventLevel::Notice);
    const bool byAddress = ban.kind == Ban::Kind::Address;
    bans_.add(std::move(ban));
    if (byAddress) {
        kickBannedAddresses();
    }
}

bool BanKeeper::lift(const QString& what) {
    if (!bans_.remove(what)) {
        return false;
    }
    listener_.log("lifted the ban on " + what.toStdString(), EventLevel::Notice);
    return true;
}

} // namespace tessel::server
