/*
 * Keeps each room's recent relayed lines in a deque, oldest first. Their byte sizes are counted
 * per room in roomBytes_ and over all rooms in bytes_, and every removal must keep the two in
 * step. record adds and trims; dropOld and recent apply the age limit; each change bumps version_.
 * roomOfKeptLine picks which relayed messages belong in a room's history.
 */
#include "server/core/room_history.h"

#include "protocol/message_split.h"
#include "protocol/messages.h"
#include "protocol/overloaded.h"

#include <algorithm>

namespace tessel::server {

void RoomHistory::setLimits(Limits limits) {
    limits.lines = std::min(limits.lines, kMaxLines);
    limits_ = limits;
    if (!keeps()) {
        clearAll();
        return;
    }
    for (auto& [room, lines] : rooms_) {
        trim(room);
    }
}

void RoomHistory::dropFront(std::deque<Line>& lines) {
    // Only the total is adjusted here; callers take the line off their room's count first.
    bytes_ -= lines.front().relayed.size();
    lines.pop_front();
    ++version_;
}

void RoomHistory::trim(const std::string& room) {
    auto& lines = rooms_[room];
    std::size_t& roomBytes = roomBytes_[room];
    // Oldest lines go first, until the room fits both the line limit and kMaxBytesPerRoom.
    while (!lines.empty() && (lines.size() > limits_.lines || roomBytes > kMaxBytesPerRoom)) {
        roomBytes -= lines.front().relayed.size();
        dropFront(lines);
    }
}

void RoomHistory::record(const std::string& room, Line line) {
    // A line larger than a room's byte limit could never be kept, so it is not recorded at all.
    if (!keeps() || line.relayed.size() > kMaxBytesPerRoom) {
        return;
    }
    // Kept for a day: no spare capacity rides along.
    line.relayed.shrink_to_fit();
    bytes_ += line.relayed.size();
    roomBytes_[room] += line.relayed.size();
    rooms_[room].push_back(std::move(line));
    ++version_;
    trim(room);
}

std::vector<RoomHistory::Line> RoomHistory::recent(const std::string& room,
                                                   std::int64_t now) const {
    std::vector<Line> result;
    const auto found = rooms_.find(room);
    if (found == rooms_.end()) {
        return result;
    }
    for (const Line& line : found->second) {
        // With maxAgeSeconds 86400 and now 100000, lines said after 13600 are returned. dropOld
        // removes those said at 13600 or earlier, so the two agree.
        if (line.saidAt > now - limits_.maxAgeSeconds) {
            result.push_back(line);
        }
    }
    return result;
}

void RoomHistory::dropOld(std::int64_t now) {
    for (auto& [room, lines] : rooms_) {
        std::size_t& roomBytes = roomBytes_[room];
        while (!lines.empty() && lines.front().saidAt <= now - limits_.maxAgeSeconds) {
            roomBytes -= lines.front().relayed.size();
            dropFront(lines);
        }
    }
}

void RoomHistory::clear(const std::string& room) {
    const auto found = rooms_.find(room);
    if (found == rooms_.end()) {
        return;
    }
    bytes_ -= roomBytes_[room];
    roomBytes_.erase(room);
    rooms_.erase(found);
    ++version_;
}

void RoomHistory::clearAll() {
    if (!rooms_.empty()) {
        ++version_;
    }
    rooms_.clear();
    roomBytes_.clear();
    bytes_ = 0;
}

void RoomHistory::keepOnly(const std::vector<std::string>& rooms) {
    std::vector<std::string> gone;
    // Rooms to forget are collected first, since clear erases from rooms_ and would break this
    // loop.
    for (const auto& [room, lines] : rooms_) {
        if (std::find(rooms.begin(), rooms.end(), room) == rooms.end()) {
            gone.push_back(room);
        }
    }
    for (const auto& room : gone) {
        clear(room);
    }
}

std::optional<std::string> roomOfKeptLine(std::string_view relayed) {
    // A line break or a second message means the relay is more than one room line, so none of it
    // is kept.
    if (relayed.find('\n') != std::string_view::npos ||
        protocol::splitMessages(relayed).size() != 1) {
        return std::nullopt;
    }
    const protocol::ServerMessage message = protocol::parseServerMessage(relayed);
    return std::visit(protocol::Overloaded{
                          [](const protocol::RoomLine& m) { return std::optional(m.room); },
                          [](const protocol::AwayLine& m) { return std::optional(m.room); },
                          [](const protocol::RoomNotice& m) { return std::optional(m.room); },
                          [](const auto&) { return std::optional<std::string>(); },
                      },
                      message);
}

} // namespace tessel::server
