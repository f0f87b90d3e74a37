#include "client/session/outbox.h"

#include "client/session/dialog_lines.h"
#include "protocol/client_messages.h"

namespace tessel::client {

std::string Outbox::send(const std::optional<std::string>& message) {
    if (!message) {
        return {};
    }
    if (auto why = whyNotSent(*message, session_)) {
        return std::move(*why);
    }
    send_(*message);
    return {};
}

void Outbox::say(const std::string& message) {
    if (!message.empty()) {
        send(message);
    }
}

void Outbox::login() {
    send(protocol::composeLoginRequest(session_.nickname, session_.characterNumber));
}

void Outbox::exit() {
    send(protocol::composeExitNotice(session_.nickname, session_.characterNumber));
}

void Outbox::roomListRequest() {
    send(protocol::composeRoomListRequest(session_.nickname, session_.characterNumber));
}

std::string Outbox::roomChange(const std::string& room) {
    const LineOrError request = roomChangeTo(room, session_);
    if (!request.message) {
        return request.error;
    }
    session_.pendingRoom = room;
    send(request.message);
    return {};
}

void Outbox::onlineQuery(const std::string& nickname) {
    send(onlineQueryFor(nickname, session_));
}

std::string Outbox::whisper(const std::string& nickname, const std::string& text) {
    const LineOrError line = whisperTo(nickname, text, session_);
    const std::string refused = send(line.message);
    return line.error.empty() ? refused : line.error;
}

OutgoingLine Outbox::typedLine(const std::string& typed, const ChatOptions& options,
                               const std::function<int()>& rollDie) {
    OutgoingLine line = composeOutgoingLine(typed, session_, options, rollDie);
    if (const std::string refused = send(line.message); !refused.empty()) {
        line.message.reset();
        line.refusal = refused;
    }
    return line;
}

std::string Outbox::action(const std::string& text) {
    return send(protocol::composeActionNotice(session_.currentRoom, session_.nickname, text));
}

std::string Outbox::yell(const std::string& text) {
    return send(protocol::composeYellNotice(session_.currentRoom, session_.nickname, text));
}

void Outbox::slap(const std::string& victim) {
    send(protocol::composeSlapNotice(session_.currentRoom, session_.nickname, victim));
}

void Outbox::dice(int first, int second) {
    send(protocol::composeDiceNotice(session_.currentRoom, session_.nickname, first, second));
}

void Outbox::sound(const std::string& path) {
    send(protocol::composeSoundNotice(session_.currentRoom, path));
}

LineOrError Outbox::awayLine(const std::string& reason) const {
    auto line = protocol::composeAwayLine(session_.currentRoom, session_.nickname, reason);
    if (line) {
        if (auto why = whyNotSent(*line, session_)) {
            return {std::nullopt, std::move(*why)};
        }
    }
    return {std::move(line), {}};
}

} // namespace tessel::client
