/*
 * Turns a line from the wire into one printable log line. Visible code points pass through as
 * UTF-8, while control and invisible ones become backslash escapes.
 */
#include "server/net/event_log_text.h"

#include "protocol/text_encoding.h"
#include "protocol/text_rules.h"

#include <cstdio>

namespace tessel::server {

std::string eventLogText(std::string_view line) {
    std::string shown;
    std::u32string plain;
    // Visible code points gather in plain and are converted as a run, flushed before each escape
    // and at the end, so the original order is kept.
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

} // namespace tessel::server
