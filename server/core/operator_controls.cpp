/*
 * Keeps the operator's whisper switches, chokes and announcement. Each choke is stored with its
 * name's key, worked out when it was set, so lookups compare keys by likeness. A choke whose time
 * is up stays stored until takeEndedChokes removes it.
 */
#include "server/core/operator_controls.h"

namespace tessel::server {

void OperatorControls::setWhispers(bool on, const std::string& room) {
    // Turning whispers back on in one room only removes that room's entry; whispersOff still holds
    // there while whispersOffEverywhere_ is set.
    if (room.empty()) {
        // Everywhere means everywhere: no room keeps an exception of its own.
        whispersOffEverywhere_ = !on;
        whispersOffIn_.clear();
    } else if (on) {
        whispersOffIn_.erase(room);
    } else {
        whispersOffIn_.insert(room);
    }
}

void OperatorControls::choke(const std::string& nickname, Choke choke) {
    // Lifting first drops every choke of a name that looks like this one, so the new time and
    // reason replace them.
    unchoke(nickname);
    chokes_.push_back({nickname, protocol::nameKey(nickname), std::move(choke)});
}

bool OperatorControls::unchoke(std::string_view nickname) {
    const protocol::NameKey key = protocol::nameKey(nickname);
    return std::erase_if(chokes_, [&key](const Held& held) {
               return protocol::looksAlike(held.key, key);
           }) > 0;
}

const OperatorControls::Choke* OperatorControls::chokeOf(const protocol::NameKey& key,
                                                         std::int64_t now) const {
    for (const Held& held : chokes_) {
        // A choke with until 0 never ends; one with until 30 no longer holds at now 30 or later,
        // though it stays stored until taken out.
        if ((held.choke.until == 0 || held.choke.until > now) &&
            protocol::looksAlike(held.key, key)) {
            return &held.choke;
        }
    }
    return nullptr;
}

std::set<std::string> OperatorControls::takeEndedChokes(std::int64_t now) {
    std::set<std::string> ended;
    // The inverse of chokeOf's test, so a choke with until 0 is never taken out here.
    std::erase_if(chokes_, [&](const Held& held) {
        if (held.choke.until == 0 || held.choke.until > now) {
            return false;
        }
        ended.insert(held.nickname);
        return true;
    });
    return ended;
}

std::map<std::string, OperatorControls::Choke> OperatorControls::chokes() const {
    std::map<std::string, Choke> all;
    for (const Held& held : chokes_) {
        all[held.nickname] = held.choke;
    }
    return all;
}

} // namespace tessel::server
