#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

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

    // A choke that ends by itself; the nickname as the user signed on with it.
    void chokeUntil(const std::string& nickname, std::int64_t until) {
        chokedUntil_[nickname] = until;
    }
    void forgetChoke(const std::string& nickname) { chokedUntil_.erase(nickname); }
    // The chokes whose time is up by now, taken out.
    std::set<std::string> takeEndedChokes(std::int64_t now);
    const std::map<std::string, std::int64_t>& chokedUntil() const { return chokedUntil_; }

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
    std::map<std::string, std::int64_t> chokedUntil_;
    std::optional<Announcement> announcement_;
};

} // namespace tessel::server
