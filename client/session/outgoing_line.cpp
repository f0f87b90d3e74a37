#include "client/session/outgoing_line.h"

#include "protocol/client_messages.h"
#include "protocol/limits.h"
#include "protocol/messages.h"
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

std::optional<std::string> commandMessage(const std::string& text, const SessionState& session,
                                          const std::function<int()>& rollDie, bool& matched) {
    const std::string area = text.substr(0, kCommandArea);
    const auto& room = session.currentRoom;
    const auto& nick = session.nickname;
    matched = true;
    if (TextContains(area, "/me") != 0) {
        return protocol::composeActionNotice(room, nick, argumentFrom(text, 4));
    }
    if (TextContains(area, "/slap") != 0) {
        return protocol::composeSlapNotice(room, nick, argumentFrom(text, 6));
    }
    if (TextContains(area, "/yell") != 0) {
        return protocol::composeYellNotice(room, nick, argumentFrom(text, 6));
    }
    if (TextContains(area, "/roll") != 0) {
        const int first = rollDie();
        const int second = rollDie();
        return protocol::composeDiceNotice(room, nick, first, second);
    }
    if (TextContains(area, "/wav") != 0) {
        return protocol::composeSoundNotice(room, argumentFrom(text, 5));
    }
    matched = false;
    return std::nullopt;
}

} // namespace

OutgoingLine composeOutgoingLine(const std::string& typed, const SessionState& session,
                                 const ChatOptions& options, const std::function<int()>& rollDie) {
    OutgoingLine result;
    const std::string text(
        protocol::cutCharacters(protocol::zeroTerminated(typed), protocol::kMaxTypedCharacters));
    if (text.empty()) {
        return result;
    }
    result.clearInput = true;
    result.beep = options.incomingBeep;

    bool isCommand = false;
    result.message = commandMessage(text, session, rollDie, isCommand);
    if (isCommand) {
        if (result.message && !mayRelay(*result.message, session)) {
            result.message.reset();
        }
        return result;
    }
    result.message =
        options.simulationChat
            ? protocol::composeSimulationRoomLine(session.currentRoom, session.nickname, text)
            : protocol::composeRoomLine(session.currentRoom, session.nickname, text);
    if (result.message && !mayRelay(*result.message, session)) {
        result.message.reset();
    }
    return result;
}

bool mayRelay(const std::string& message, const SessionState& session) {
    using namespace protocol;
    const ClientMessage parsed = parseClientMessage(message);
    const std::optional<std::string> said =
        std::visit(Overloaded{
                       [](const RoomLine& m) { return std::optional(m.said); },
                       [](const AwayLine& m) { return std::optional(m.said); },
                       [](const RoomNotice& m) { return std::optional(m.said); },
                       [](const SoundNotice& m) { return std::optional(m.sound); },
                       [](const Whisper& m) { return std::optional(m.said); },
                       [](const auto&) { return std::optional<std::string>(); },
                   },
                   parsed);
    if (!said) {
        // Requests pass; what only looks like a chat line or whisper does not.
        return !std::holds_alternative<Unreadable>(parsed) ||
               (!TextStartsWithNoCase(message, "<CURROOM:") &&
                !TextStartsWithNoCase(message, "<WHISP>"));
    }
    return !relayRefusal(parsed, session.nickname, session.currentRoom) && !typedTagIn(*said);
}

std::string characterNumberToSend(const std::string& stored) {
    const bool digits =
        !stored.empty() && stored.size() <= 2 &&
        std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(stored) : 0;
    return number >= 1 && number <= 20 ? std::to_string(number) : std::string("1");
}

} // namespace tessel::client
