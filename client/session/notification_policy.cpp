/*
 * Decides for each received effect whether to raise a desktop notification. This happens only
 * while the window is inactive, for whispers and for room lines naming the user as a whole word.
 * It never happens for the user's own lines, and at most once per sender every ten seconds.
 */
#include "client/session/notification_policy.h"

#include "protocol/name_key.h"
#include "protocol/text_encoding.h"
#include "protocol/text_match.h"

#include <cctype>

namespace tessel::client {

namespace {

bool isWordCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above count as word characters, so a nickname followed by a UTF-8 letter
    // is not a mention.
    return std::isalnum(byte) != 0 || c == '_' || byte >= 0x80;
}

// The first kMaxText characters, not cutting a character in two.
std::string opening(const std::string& text) {
    const std::string shown = protocol::displayTextFromWire(text);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80 &&
            characters++ == NotificationPolicy::kMaxText) {
            return shown.substr(0, i);
        }
    }
    return shown;
}

} // namespace

bool mentions(const std::string& text, const std::string& nickname) {
    if (nickname.empty()) {
        return false;
    }
    for (std::size_t from = 0; from + nickname.size() <= text.size();) {
        const int found = protocol::TextContains(std::string_view(text).substr(from), nickname);
        if (found == 0) {
            return false;
        }
        // TextContains is read as a 1-based position, with 0 meaning none; a hit inside a longer
        // word restarts the search one byte later.
        const std::size_t at = from + static_cast<std::size_t>(found) - 1;
        const std::size_t end = at + nickname.size();
        if ((at == 0 || !isWordCharacter(text[at - 1])) &&
            (end == text.size() || !isWordCharacter(text[end]))) {
            return true;
        }
        from = at + 1;
    }
    return false;
}

std::optional<Notification> NotificationPolicy::consider(const effects::Effect& effect,
                                                         const SessionState& session,
                                                         bool windowActive, Clock::time_point now) {
    if (windowActive) {
        return std::nullopt;
    }
    std::optional<effects::Said> said;
    const auto* whisper = std::get_if<effects::Whisper>(&effect);
    if (whisper != nullptr) {
        said = whisper->said;
    } else if (const auto* line = std::get_if<effects::AppendLine>(&effect);
               line != nullptr && line->said && mentions(line->said->text, session.nickname)) {
        said = line->said;
    }
    if (!said || said->speaker.empty() ||
        protocol::TextEqualsNoCase(said->speaker, session.nickname)) {
        return std::nullopt;
    }
    // One person is one person whatever the letter case or look-alike spelling.
    const std::string key = protocol::nameKey(said->speaker).folded;
    const auto last = lastShown_.find(key);
    if (last != lastShown_.end() && now - last->second < kPerSender) {
        return std::nullopt;
    }
    // The time is stamped only when a notification is shown: shown at 0 s, a line at 9 s is
    // dropped and one at 10 s is shown.
    lastShown_[key] = now;
    return Notification{said->speaker, opening(said->text), whisper != nullptr};
}

} // namespace tessel::client
