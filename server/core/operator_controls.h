#pragma once

#include "protocol/name_key.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::server {

// What the operator has set for a classroom or an office: where private messages
// are turned off, who is choked until when, and the announcement newcomers still
// see. Times are seconds since 1970 (UTC).
class OperatorControls {
public:
    // Private messages everywhere (room "") or in one room (its name as the server has it).
    void setWhispers(bool on, const std::string& room);
    bool whispersOff(const std::string& room) const {
        return whispersOffEverywhere_ || whispersOffIn_.contains(room);
    }
    bool whispersOffEverywhere() const { return whispersOffEverywhere_; }
    const std::set<std::string>& whispersOffIn() const { return whispersOffIn_; }

    // A choke holds for whoever signs on under its nickname, or one that looks
    // like it, until its time is up or the operator lifts it.
    struct Choke {
        std::int64_t until = 0; // 0: until the operator lifts it
        std::string reason;
        bool operator==(const Choke&) const = default;
    };
    // Chokes nickname (as the user signed on with it), in place of any choke of
    // a name that looks like it.
    void choke(const std::string& nickname, Choke choke);
    // Lifts the choke of nickname, or of a name that looks like it; false when none held.
    bool unchoke(std::string_view nickname);
    // The choke holding now for a user whose nickname has key, or null.
    const Choke* chokeOf(const protocol::NameKey& key, std::int64_t now) const;
    // The timed chokes whose time is up by now, taken out.
    std::set<std::string> takeEndedChokes(std::int64_t now);
    // Every choke, by the nickname it was given for.
    std::map<std::string, Choke> chokes() const;

    struct Announcement {
        std::string text;
        std::int64_t madeAt = 0;
        bool operator==(const Announcement&) const = default;
    };
    void setAnnouncement(std::optional<Announcement> announcement) {
        announcement_ = std::move(announcement);
    }
    const std::optional<Announcement>& announcement() const { return announcement_; }

private:
    bool whispersOffEverywhere_ = false;
    std::set<std::string> whispersOffIn_;
    struct Held {
        std::string nickname;
        protocol::NameKey key;
        Choke choke;
    };
    std::vector<Held> chokes_;
    std::optional<Announcement> announcement_;
};

} // namespace tessel::server
