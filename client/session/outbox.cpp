#include "client/session/outbox.h"

#include "client/session/dialog_lines.h"
#include "protocol/client_messages.h"

namespace tessel::client {

void Outbox::send(const std::optional<std::string>& message) {
    if (message && mayRelay(*message, session_)) {
        send_(*message);
    }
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
    send(line.message);
    return line.error;
}

OutgoingLine Outbox::typedLine(const std::string& typed, const ChatOptions& options,
                               const std::function<int()>& rollDie) {
    OutgoingLine line = composeOutgoingLine(typed, session_, options, rollDie);
    send(line.message);
    return line;
}

void Outbox::action(const std::string& text) {
    send(protocol::composeActionNotice(session_.currentRoom, session_.nickname, text));
}

void Outbox::yell(const std::string& text) {
    send(protocol::composeYellNotice(session_.currentRoom, session_.nickname, text));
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

std::string Outbox::awayLine(const std::string& reason) const {
    return protocol::composeAwayLine(session_.currentRoom, session_.nickname, reason)
        .value_or(std::string());
}

} // namespace tessel::client
