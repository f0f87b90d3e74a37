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

} // namespace

OutgoingLine composeOutgoingLine(const std::string& typed, const SessionState& session,
                                 const ChatOptions& options, const std::function<int()>& rollDie) {
    OutgoingLine result;
    const std::string text(
        protocol::cutCharacters(protocol::zeroTerminated(typed), protocol::kMaxTypedCharacters));
    if (text.empty()) {
        return result;
    }
    const auto refuse = [&](std::string why) {
        result.message.reset();
        result.refusal = std::move(why);
        return result;
    };
    // Typed text keeps out the tags a peer could take for a message of its own,
    // "TO:" and "FROM:" without their brackets included.
    if (const auto tag = protocol::typedTagIn(text)) {
        return refuse(protocol::notice::notSent("it holds " + std::string(*tag)));
    }
    auto message = commandMessage(text, session, rollDie);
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
