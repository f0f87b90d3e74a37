#pragma once

#include "protocol/history_messages.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::server {

// Each room's recent lines, for whoever joins late: at most `lines` lines and
// kMaxBytesPerRoom bytes a room, none older than `maxAgeSeconds`. Times are
// seconds since 1970 (UTC) on the caller's clock.
class RoomHistory {
public:
    using Line = protocol::history::Line;

    static constexpr std::size_t kDefaultLines = 100;
    static constexpr std::int64_t kDefaultMaxAgeSeconds = 24 * 3600;
    // What one answer may hold, so a room never keeps more than it could send.
    static constexpr std::size_t kMaxBytesPerRoom = protocol::history::kMaxAnswerBytes;
    static constexpr std::size_t kMaxLines = protocol::history::kMaxAnswerLines;

    struct Limits {
        std::size_t lines = kDefaultLines; // 0: no history is kept
        std::int64_t maxAgeSeconds = kDefaultMaxAgeSeconds;
        bool operator==(const Limits&) const = default;
    };

    void setLimits(Limits limits);
    const Limits& limits() const { return limits_; }
    bool keeps() const { return limits_.lines > 0; }

    // Keeps a line said in room (its name as the server has it).
    void record(const std::string& room, Line line);
    // The room's lines said since now - the age limit, oldest first.
    std::vector<Line> recent(const std::string& room, std::int64_t now) const;
    // Drops what is older than the age limit.
    void dropOld(std::int64_t now);

    void clear(const std::string& room);
    void clearAll();
    // Forgets the rooms that are not among rooms.
    void keepOnly(const std::vector<std::string>& rooms);

    const std::map<std::string, std::deque<Line>>& rooms() const { return rooms_; }
    // Bytes of line text kept, over every room.
    std::size_t bytes() const { return bytes_; }
    // Bumped by every change, so a keeper of the history knows when to write it.
    std::uint64_t version() const { return version_; }

private:
    void trim(const std::string& room);
    void dropFront(std::deque<Line>& lines);

    Limits limits_;
    std::map<std::string, std::deque<Line>> rooms_;
    std::map<std::string, std::size_t> roomBytes_;
    std::size_t bytes_ = 0;
    std::uint64_t version_ = 0;
};

// The room whose history a relayed message belongs in: one room line, away
// line or room notice (an action, yell, dice roll or slap), and nothing else
// (no whisper, sound, order of the host's, or second message after it).
std::optional<std::string> roomOfKeptLine(std::string_view relayed);

} // namespace tessel::server
