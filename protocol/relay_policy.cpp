/*
 * Decides whether a client's chat message may be passed on and, when it may not, why. saidBy
 * reduces each relayable variant to its speaker, room and text, and marks whether it is said under
 * the host's tag. relayRefusal runs its checks on those fields in a fixed order and returns the
 * first that fails, with a log reason and a sentence for the sender. phraseIn is the shared
 * search: it returns the first phrase of a list, in list order, that the text holds.
 */
#include "protocol/relay_policy.h"

#include "protocol/limits.h"
#include "protocol/message_tags.h"
#include "protocol/name_key.h"
#include "protocol/text_encoding.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"

#include <array>

namespace tessel::protocol {

namespace {

// Texts of the server's own notices; under the host's tag they would read as one.
constexpr std::array kServerNoticePhrases = {tags::kKicked, tags::kDisconnected,
                                             tags::kConnectionClosed};

// Only the operator chokes and unchokes; clients act on these words in any line.
constexpr std::array kOperatorPhrases = {tags::kChoked, tags::kUnchoked};

// The fields of a relayed form that the rules look at.
struct SpokenFields {
    std::string_view speaker; // empty for a sound notice, which names nobody
    std::string_view room;    // empty for a whisper, which goes to a person
    std::string_view text;
    // Set for room and sound notices; only these are searched for the server's own notice phrases.
    bool hostNotice = false; // said under the host's tag
};

// Any variant without a lambda of its own falls to the catch-all and gives nothing, which
// relayRefusal reports as not a chat line or whisper.
std::optional<SpokenFields> saidBy(const ClientMessage& message) {
    return std::visit(Overloaded{
                          [](const RoomLine& m) {
                              return std::optional(SpokenFields{m.speaker, m.room, m.said});
                          },
                          [](const AwayLine& m) {
                              return std::optional(SpokenFields{m.speaker, m.room, m.said});
                          },
                          [](const RoomNotice& m) {
                              return std::optional(SpokenFields{m.speaker, m.room, m.said, true});
                          },
                          [](const SoundNotice& m) {
                              return std::optional(SpokenFields{{}, m.room, m.sound, true});
                          },
                          [](const Whisper& m) {
                              return std::optional(SpokenFields{m.from, {}, m.said});
                          },
                          [](const auto&) { return std::optional<SpokenFields>(); },
                      },
                      message);
}

template <std::size_t N>
std::optional<std::string_view> phraseIn(std::string_view text,
                                         const std::array<std::string_view, N>& phrases) {
    for (const auto phrase : phrases) {
        if (TextContains(text, phrase) != 0) {
            return phrase;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> protocolTagIn(std::string_view text) {
    return phraseIn(text, tags::kActedOn);
}

std::optional<std::string_view> noticePhraseIn(std::string_view text) {
    // Server phrases are tried before the operator's, so a text holding both yields a server
    // phrase.
    if (const auto phrase = phraseIn(text, kServerNoticePhrases)) {
        return phrase;
    }
    return phraseIn(text, kOperatorPhrases);
}

std::optional<std::string_view> typedTagIn(std::string_view text) {
    return phraseIn(text, tags::kKeptFromTyped);
}

std::optional<RelayRefusal> relayRefusal(const ClientMessage& message, std::string_view nickname,
                                         std::string_view room) {
    const auto refused = [](std::string reason, std::string told) {
        return std::optional(RelayRefusal{std::move(reason), std::move(told)});
    };
    const auto said = saidBy(message);
    if (!said) {
        return refused("not a chat line or whisper", "it is not a chat line or whisper");
    }
    const bool isSound = std::holds_alternative<SoundNotice>(message);
    // A sound notice names nobody, so only its room is checked. Every other kind must be spoken
    // under the sender's own nickname, letter case ignored.
    if (!isSound && !TextEqualsNoCase(said->speaker, nickname)) {
        const std::string speaker(said->speaker);
        return refused("speaks as " + speaker, "it speaks as " + speaker + ", not as you");
    }
    // The recipient must itself be a well-formed name; nameTextFault is called again only to
    // describe the fault.
    if (const auto* whisper = std::get_if<Whisper>(&message);
        whisper != nullptr && nameTextFault(whisper->to)) {
        const std::string why =
            "whispers to a name that " + std::string(describe(*nameTextFault(whisper->to)));
        return refused(why, "it " + why);
    }
    // A whisper goes to a person, so only room forms are held to the sender's room, and the two
    // names need only pass looksAlike.
    if (!std::holds_alternative<Whisper>(message) && !looksAlike(said->room, room)) {
        const std::string named(said->room);
        return refused("names room " + named + ", not the sender's room",
                       "it names the room " + named + ", but you are in " + std::string(room));
    }
    // Every door holds the line a user may type to the same length, and none of
    // a longer one goes; the blanks around a room line's text are the wire's.
    const std::size_t first = std::min(said->text.find_first_not_of(' '), said->text.size());
    // Length counts characters, not bytes, of the text with its outer blanks dropped: " hello  "
    // is measured as "hello". Empty or all-blank text leaves an empty view, because first is then
    // the text's size. The text is too long when cutting it to kMaxTypedCharacters shortens it.
    if (const std::string_view typed =
            said->text.substr(first, said->text.find_last_not_of(' ') + 1 - first);
        cutCharacters(typed, kMaxTypedCharacters).size() < typed.size()) {
        const std::string limit = std::to_string(kMaxTypedCharacters);
        return refused("longer than " + limit + " characters",
                       "it is longer than " + limit + " characters");
    }
    // This runs after the length test, so a line that is both too long and faulty is told about
    // its length.
    if (const auto fault = chatTextFault(said->text)) {
        const std::string why(describe(*fault));
        return refused(why, "it " + why);
    }
    if (const auto tag = protocolTagIn(said->text)) {
        const std::string why = "holds the tag " + std::string(*tag);
        return refused(why, "it " + why);
    }
    if (const auto phrase = phraseIn(said->text, kOperatorPhrases)) {
        const std::string why = "holds the operator's notice \"" + std::string(*phrase) + "\"";
        return refused(why, "it " + why);
    }
    // Server notice phrases are refused only in room and sound notices, where they would read as
    // the server's own; in a plain line or a whisper they pass.
    if (said->hostNotice) {
        if (const auto phrase = phraseIn(said->text, kServerNoticePhrases)) {
            const std::string why = "holds the server's notice \"" + std::string(*phrase) + "\"";
            return refused(why, "it " + why);
        }
    }
    return std::nullopt;
}

} // namespace tessel::protocol
