/*
 * Makes an event line fit for the log and a terminal, and formats the time prefix for a server
 * without a window. eventLogText passes pure printable ASCII through as it is. Otherwise it
 * decodes the wire text into code points, keeps runs of printable ones, and escapes the rest.
 * LineClock keeps its text and formats it again only when the second changes.
 */
#include "server/core/event_log_text.h"

#include "protocol/text_encoding.h"
#include "protocol/text_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tessel::server {

std::string eventLogText(std::string_view line) {
    // Most lines are plain printable ASCII, which shows as it is.
    if (std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) {
        return std::string(line);
    }
    std::string shown;
    std::u32string plain;
    // Printable code points gather in plain and are encoded to UTF-8 in one go, whenever an escape
    // must follow and once at the end.
    const auto flush = [&] {
        shown += protocol::utf8Of(plain);
        plain.clear();
    };
    for (const char32_t c : protocol::codePointsFromWire(line)) {
        if (!protocol::isControl(c) && !protocol::isInvisible(c)) {
            plain.push_back(c);
            continue;
        }
        flush();
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, c < 0x100 ? "\\x%02x" : "\\u%04x",
                          static_cast<unsigned>(c));
            shown += escape;
        }
    }
    flush();
    return shown;
}

const std::string& LineClock::now() {
    const std::time_t now = std::time(nullptr);
    // shownFor_ starts at -1, so the first call always formats the time.
    if (now != shownFor_) {
        // The C library reads the time zone once; Qt would look at it every time.
        std::tm local{};
        localtime_r(&now, &local);
        std::array<char, 16> text{};
        const std::size_t length = std::strftime(text.data(), text.size(), "%H:%M:%S ", &local);
        text_.assign(text.data(), length);
        shownFor_ = now;
    }
    return text_;
}

} // namespace tessel::server
