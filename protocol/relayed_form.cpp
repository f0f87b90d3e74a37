/*
 * Reads a relayed message by its structure and decides from that structure whether it may be
 * relayed. parseRelayedForm picks the whisper or the room parser by the opening tag, letter case
 * ignored. Each parser walks the message field by field with upToClose and gives nothing at the
 * first field that is missing or empty. A RelayedForm holds views into the message, so the message
 * must outlive it.
 */
#include "protocol/relayed_form.h"

#include "protocol/text_match.h"

#include <array>

namespace tessel::protocol {

namespace {

constexpr std::string_view kRoomTag = "<CURROOM:";
constexpr std::string_view kEndTag = "<END>";
constexpr std::string_view kHostTag = "<vexhost>";
constexpr std::string_view kAwayMark = "[Away]";
constexpr std::string_view kWhisperTo = "<WHISP><TO:";
constexpr std::string_view kWhisperFrom = "<FROM: ";

// Tags that make a client or the server act when they stand in a message.
constexpr std::array<std::string_view, 15> kProtocolTags = {
    "<vexhost>", "<Vorovaz>", "<CURROOM:", "ADDN>",          "<WHISP>",
    "<TO:",      "<FROM:",    "<ONLINE?",  "<GETROOMS:",     "<NEWROOM:",
    "<LOGIN>",   "<EXIT>",    "<kick>",    "<ERR-DUPENAME>", "<END>"};

// Texts of the server's own notices; under the host's tag they would read as one.
constexpr std::array<std::string_view, 3> kServerNoticePhrases = {
    "has been kicked.", "has disconnected.", "connection closed"};

// The text of rest up to the first '>', and what follows it; nothing without one.
std::optional<std::pair<std::string_view, std::string_view>> upToClose(std::string_view rest) {
    const auto close = rest.find('>');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{rest.substr(0, close), rest.substr(close + 1)};
}

// For "<WHISP><TO:bob><FROM: ann>;<ann> hi" the addressee is "bob", the sender "ann" and the text
// " hi", blank kept. The FROM nickname and the one after ";<" must match, letter case ignored. A
// whisper needs no <END>.
std::optional<RelayedForm> parseWhisper(std::string_view message) {
    const auto to = upToClose(message.substr(kWhisperTo.size()));
    if (!to || to->first.empty() || !startsWithNoCase(to->second, kWhisperFrom)) {
        return std::nullopt;
    }
    const auto from = upToClose(to->second.substr(kWhisperFrom.size()));
    if (!from || from->first.empty() || !startsWithNoCase(from->second, ";<")) {
        return std::nullopt;
    }
    const auto speaker = upToClose(from->second.substr(2));
    if (!speaker || !equalsNoCase(speaker->first, from->first)) {
        return std::nullopt;
    }
    return RelayedForm{RelayedKind::Whisper, {}, from->first, to->first, speaker->second};
}

std::optional<RelayedForm> parseRoomForm(std::string_view message) {
    if (!endsWithNoCase(message, kEndTag)) {
        return std::nullopt;
    }
    // room->second is empty when the first '>' after the room tag belongs to <END>, and that is
    // refused. Otherwise that '>' comes before <END>, so room->second holds all of <END> and body
    // can drop its five bytes.
    const auto room = upToClose(message.substr(kRoomTag.size()));
    if (!room || room->first.empty() || room->second.empty() || room->second.front() != '<') {
        return std::nullopt;
    }
    const std::string_view body = room->second.substr(0, room->second.size() - kEndTag.size());
    // This is tested before the host-tag case, because the sound phrase also begins with
    // "<vexhost> "; otherwise "wav" would be read as a speaker.
    if (startsWithNoCase(body, kSoundNoticePhrase)) {
        return RelayedForm{
            RelayedKind::SoundNotice, room->first, {}, {}, body.substr(kSoundNoticePhrase.size())};
    }
    if (startsWithNoCase(body, std::string(kHostTag) + " ")) {
        // Nicknames hold no blanks: the notice's first word is its speaker.
        const std::string_view notice = body.substr(kHostTag.size() + 1);
        // For "<vexhost> ann waves" the speaker is "ann" and the text is " waves". A blank right
        // after the tag (position 0), or no blank at all, leaves no speaker, and the form is
        // refused.
        const auto blank = notice.find(' ');
        if (blank == 0 || blank == std::string_view::npos) {
            return std::nullopt;
        }
        return RelayedForm{RelayedKind::RoomNotice,
                           room->first,
                           notice.substr(0, blank),
                           {},
                           notice.substr(blank)};
    }
    // body begins with '<', as checked above, so the speaker runs from the next byte up to the
    // first '>'.
    const auto speaker = upToClose(body.substr(1));
    if (!speaker || speaker->first.empty()) {
        return std::nullopt;
    }
    // "ann[Away]" becomes the speaker "ann".
    if (endsWithNoCase(speaker->first, kAwayMark)) {
        return RelayedForm{RelayedKind::AwayLine,
                           room->first,
                           speaker->first.substr(0, speaker->first.size() - kAwayMark.size()),
                           {},
                           speaker->second};
    }
    return RelayedForm{RelayedKind::RoomLine, room->first, speaker->first, {}, speaker->second};
}

} // namespace

std::optional<RelayedForm> parseRelayedForm(std::string_view message) {
    if (startsWithNoCase(message, kWhisperTo)) {
        return parseWhisper(message);
    }
    if (startsWithNoCase(message, kRoomTag)) {
        return parseRoomForm(message);
    }
    return std::nullopt;
}

std::optional<std::string_view> protocolTagIn(std::string_view text) {
    for (const auto tag : kProtocolTags) {
        if (TextContains(text, tag) != 0) {
            return tag;
        }
    }
    return std::nullopt;
}

std::optional<std::string> relayRefusal(std::string_view message, std::string_view nickname,
                                        std::string_view room) {
    const auto form = parseRelayedForm(message);
    if (!form) {
        return "not a chat line or whisper";
    }
    // Sound notices have no speaker and whispers have no room, so each skips the check it has no
    // field for.
    if (form->kind != RelayedKind::SoundNotice && !equalsNoCase(form->speaker, nickname)) {
        return "speaks as " + std::string(form->speaker);
    }
    if (form->kind != RelayedKind::Whisper && !equalsNoCase(form->room, room)) {
        return "names room " + std::string(form->room) + ", not the sender's room";
    }
    // Protocol tags are searched in every kind; server notice phrases are searched only in host
    // notices.
    if (const auto tag = protocolTagIn(form->text)) {
        return "holds the tag " + std::string(*tag);
    }
    if (form->kind == RelayedKind::RoomNotice || form->kind == RelayedKind::SoundNotice) {
        for (const auto phrase : kServerNoticePhrases) {
            if (TextContains(form->text, phrase) != 0) {
                return "holds the server's notice \"" + std::string(phrase) + "\"";
            }
        }
    }
    return std::nullopt;
}

} // namespace tessel::protocol
