#include "protocol/relay_policy.h"

#include "protocol/name_key.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"

#include <array>

namespace tessel::protocol {

namespace {

// Tags that make a client or the server act when they stand in a message.
constexpr std::array<std::string_view, 15> kProtocolTags = {
    "<vexhost>", "<Vorovaz>", "<CURROOM:", "ADDN>",          "<WHISP>",
    "<TO:",      "<FROM:",    "<ONLINE?",  "<GETROOMS:",     "<NEWROOM:",
    "<LOGIN>",   "<EXIT>",    "<kick>",    "<ERR-DUPENAME>", "<END>"};

// What a client keeps out of typed text, so no peer can take it for a message.
constexpr std::array<std::string_view, 9> kTypedTags = {"<ADDN>",    "<GETROOMS", "<LOGIN>",
                                                        "TO:",       "FROM:",     "<WHISP>",
                                                        "<vexhost>", "<CURROOM",  "<ONLINE?"};

// Texts of the server's own notices; under the host's tag they would read as one.
constexpr std::array<std::string_view, 3> kServerNoticePhrases = {
    "has been kicked.", "has disconnected.", "connection closed"};

// Only the operator chokes and unchokes; clients act on these words in any line.
constexpr std::array<std::string_view, 2> kOperatorPhrases = {"has been choked.",
                                                              "has been unchoked."};

// The fields of a relayed form that the rules look at.
struct Said {
    std::string_view speaker; // empty for a sound notice, which names nobody
    std::string_view room;    // empty for a whisper, which goes to a person
    std::string_view text;
    bool hostNotice = false; // said under the host's tag
};

std::optional<Said> saidBy(const ClientMessage& message) {
    return std::visit(Overloaded{
                          [](const RoomLine& m) {
                              return std::optional(Said{m.speaker, m.room, m.said});
                          },
                          [](const AwayLine& m) {
                              return std::optional(Said{m.speaker, m.room, m.said});
                          },
                          [](const RoomNotice& m) {
                              return std::optional(Said{m.speaker, m.room, m.said, true});
                          },
                          [](const SoundNotice& m) {
                              return std::optional(Said{{}, m.room, m.sound, true});
                          },
                          [](const Whisper& m) {
                              return std::optional(Said{m.from, {}, m.said});
                          },
                          [](const auto&) { return std::optional<Said>(); },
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
    return phraseIn(text, kProtocolTags);
}

std::optional<std::string_view> typedTagIn(std::string_view text) {
    return phraseIn(text, kTypedTags);
}

std::optional<std::string> relayRefusal(const ClientMessage& message, std::string_view nickname,
                                        std::string_view room) {
    const auto said = saidBy(message);
    if (!said) {
        return "not a chat line or whisper";
    }
    const bool isSound = std::holds_alternative<SoundNotice>(message);
    if (!isSound && !TextEqualsNoCase(said->speaker, nickname)) {
        return "speaks as " + std::string(said->speaker);
    }
    if (const auto* whisper = std::get_if<Whisper>(&message);
        whisper != nullptr && nameTextFault(whisper->to)) {
        return "whispers to a name that " + std::string(describe(*nameTextFault(whisper->to)));
    }
    if (!std::holds_alternative<Whisper>(message) && !looksAlike(said->room, room)) {
        return "names room " + std::string(said->room) + ", not the sender's room";
    }
    if (const auto fault = chatTextFault(said->text)) {
        return std::string(describe(*fault));
    }
    if (const auto tag = protocolTagIn(said->text)) {
        return "holds the tag " + std::string(*tag);
    }
    if (const auto phrase = phraseIn(said->text, kOperatorPhrases)) {
        return "holds the operator's notice \"" + std::string(*phrase) + "\"";
    }
    if (said->hostNotice) {
        if (const auto phrase = phraseIn(said->text, kServerNoticePhrases)) {
            return "holds the server's notice \"" + std::string(*phrase) + "\"";
        }
    }
    return std::nullopt;
}

} // namespace tessel::protocol
