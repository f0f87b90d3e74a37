#include "client/session/outgoing_line.h"

#include "protocol/client_messages.h"
#include "protocol/limits.h"
#include "protocol/message_tags.h"
#include "protocol/messages.h"
#include "protocol/notices.h"
#include "protocol/relay_policy.h"
#include "protocol/text_encoding.h"
#include "protocol/text_match.h"

#include <algorithm>
#include <string_view>

namespace tessel::client {

namespace {

using protocol::TextContains;

constexpr std::size_t kCommandArea = 9;

// The text from offset to its end, empty when it is shorter.
std::string argumentFrom(const std::string& text, std::size_t offset) {
    return offset < text.size() ? text.substr(offset) : std::string();
}

std::optional<protocol::ClientMessage> commandMessage(const std::string& text,
                                                      const SessionState& session,
                                                      const std::function<int()>& rollDie) {
    const std::string area = text.substr(0, kCommandArea);
    const auto& room = session.currentRoom;
    const auto& nick = session.nickname;
    if (TextContains(area, "/me") != 0) {
        return protocol::actionNotice(room, nick, argumentFrom(text, 4));
    }
    if (TextContains(area, "/slap") != 0) {
        return protocol::slapNotice(room, nick, argumentFrom(text, 6));
    }
    if (TextContains(area, "/yell") != 0) {
        return protocol::yellNotice(room, nick, argumentFrom(text, 6));
    }
    if (TextContains(area, "/roll") != 0) {
        const int first = rollDie();
        const int second = rollDie();
        return protocol::diceNotice(room, nick, first, second);
    }
    if (TextContains(area, "/wav") != 0) {
        return protocol::soundNotice(room, argumentFrom(text, 5));
    }
    return std::nullopt;
}

// Whether text starts with command (its letter case aside) and a blank or its end;
// what follows the blank, trimmed, when it does.
std::optional<std::string> afterCommand(std::string_view text, std::string_view command) {
    if (text.size() < command.size() ||
        !protocol::TextEqualsNoCase(text.substr(0, command.size()), command) ||
        (text.size() > command.size() && text[command.size()] != ' ')) {
        return std::nullopt;
    }
    const std::size_t first = text.find_first_not_of(' ', command.size());
    if (first == std::string_view::npos) {
        return std::string();
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') + 1 - first));
}

} // namespace

OutgoingLine composeOutgoingLine(const std::string& typed, const SessionState& session,
                                 const ChatOptions& options, const std::function<int()>& rollDie) {
    OutgoingLine result;
    std::string text(protocol::zeroTerminated(typed));
    if (text.empty()) {
        return result;
    }
    const auto refuse = [&](std::string why) {
        result.message.reset();
        result.refusal = std::move(why);
        return result;
    };
    // Never cut without a word: the user shortens it, and nothing of it goes before.
    if (const std::size_t kept =
            protocol::cutCharacters(text, protocol::kMaxTypedCharacters).size();
        kept < text.size()) {
        return refuse(protocol::notice::notSent(
            "it is longer than " + std::to_string(protocol::kMaxTypedCharacters) + " characters"));
    }
    // "//" says a line that starts with a slash as it is, one slash dropped.
    const bool asItIs = text.starts_with("//");
    if (asItIs) {
        text.erase(0, 1);
    } else if (const auto whisper = afterCommand(text, "/msg")) {
        const std::size_t blank = whisper->find(' ');
        if (blank == std::string::npos) {
            return refuse(protocol::notice::notSent("whisper what to whom? /msg NAME text"));
        }
        result.whisperTo = whisper->substr(0, blank);
        result.whisperText = whisper->substr(whisper->find_first_not_of(' ', blank));
        result.clearInput = true;
        return result;
    } else if (const auto room = afterCommand(text, "/join")) {
        if (room->empty()) {
            return refuse(protocol::notice::notSent("enter which room? /join ROOM"));
        }
        result.joinRoom = *room;
        result.clearInput = true;
        return result;
    }
    // Typed text keeps out the tags a peer could take for a message of its own,
    // "TO:" and "FROM:" without their brackets included.
    if (const auto tag = protocol::typedTagIn(text)) {
        return refuse(protocol::notice::notSent("it holds " + std::string(*tag)));
    }
    auto message = asItIs ? std::nullopt : commandMessage(text, session, rollDie);
    if (!message && !asItIs && text.starts_with('/') && text.size() > 1 && text[1] != ' ') {
        const std::string command = text.substr(0, text.find(' '));
        return refuse(protocol::notice::notSent(
            command + " is no command: /me, /slap, /yell, /roll, /wav, /msg NAME, /join ROOM; "
                      "start the line with // to say it as it is"));
    }
    if (!message) {
        message = options.simulationChat
                      ? protocol::simulationRoomLine(session.currentRoom, session.nickname, text)
                      : protocol::roomLine(session.currentRoom, session.nickname, text);
    }
    // Checked as the value it is, then written out once; one whose names do not
    // fit a message is not sent.
    if (!std::holds_alternative<protocol::Unreadable>(*message)) {
        if (auto why = whyNotSent(*message, session)) {
            return refuse(std::move(*why));
        }
    }
    result.message = protocol::compose(*message);
    if (!result.message && !std::holds_alternative<protocol::Unreadable>(*message)) {
        // Its names would not make the line it is: kept for the user to see.
        return refuse(protocol::notice::notSent("it is not a whole chat line"));
    }
    result.clearInput = true;
    result.beep = options.incomingBeep;
    return result;
}

std::optional<std::string> whyNotSent(const protocol::ClientMessage& parsed,
                                      const SessionState& session) {
    using namespace protocol;
    const bool chat = std::visit(Overloaded{
                                     [](const RoomLine&) { return true; },
                                     [](const AwayLine&) { return true; },
                                     [](const RoomNotice&) { return true; },
                                     [](const SoundNotice&) { return true; },
                                     [](const Whisper&) { return true; },
                                     [](const auto&) { return false; },
                                 },
                                 parsed);
    if (!chat) {
        // Requests pass; what is no whole message does not.
        if (std::holds_alternative<Unreadable>(parsed)) {
            return notice::notSent("it is not a whole chat line");
        }
        return std::nullopt;
    }
    if (const auto refusal = relayRefusal(parsed, session.nickname, session.currentRoom)) {
        return notice::notSent(refusal->told);
    }
    return std::nullopt;
}

std::string characterNumberToSend(const std::string& stored) {
    const bool digits =
        !stored.empty() && stored.size() <= 2 &&
        std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(stored) : 0;
    return number >= 1 && number <= 20 ? std::to_string(number) : std::string("1");
}

} // namespace tessel::client
