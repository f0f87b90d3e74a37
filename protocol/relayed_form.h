#pragma once

#include <optional>
#include <string>
#include <string_view>

// The messages the server relays from one user to others, read by their
// structure: who speaks, in which room, to whom, and what they say.
namespace tessel::protocol {

enum class RelayedKind {
    RoomLine,    // "<CURROOM:room><NICK> text<END>", also the simulation room line
    AwayLine,    // "<CURROOM:room><NICK[Away]> text<END>"
    RoomNotice,  // "<CURROOM:room><vexhost> NICK text<END>": action, slap, yell, dice
    SoundNotice, // "<CURROOM:room><vexhost> wav being played: sound<END>"
    Whisper,     // "<WHISP><TO:name><FROM: NICK>;<NICK> text"
};

// Views into the message the form was read from.
struct RelayedForm {
    RelayedKind kind = RelayedKind::RoomLine;
    std::string_view room;      // empty for a whisper
    std::string_view speaker;   // the sender's nickname; empty for a sound notice
    std::string_view addressee; // a whisper's recipient
    std::string_view text;      // what follows the speaker field, up to the form's own end
};

// The form of message when it has one of the relayed forms from its start to
// its end; nothing otherwise.
std::optional<RelayedForm> parseRelayedForm(std::string_view message);

// The first tag a client acts on that text holds (letter case ignored), or nothing.
std::optional<std::string_view> protocolTagIn(std::string_view text);

// Why a user with nickname in room may not have message relayed, or nothing when
// it may: it must be a whole relayed form spoken by that user, for that room,
// and its text may hold no protocol tag, and a room notice no server notice.
std::optional<std::string> relayRefusal(std::string_view message, std::string_view nickname,
                                        std::string_view room);

// The sound notice's phrase, which also begins the line the receivers show.
inline constexpr std::string_view kSoundNoticePhrase = "<vexhost> wav being played: ";

} // namespace tessel::protocol
