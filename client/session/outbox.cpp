/*
 * Turns what the user asks for into wire messages using the shared SessionState, and passes them
 * to the send callback. Chat messages go through whyNotSent before being composed, and the methods
 * returning a string hand its reason back.
 */
#include "client/session/outbox.h"

#include "client/session/dialog_lines.h"
#include "protocol/client_messages.h"
#include "protocol/history_messages.h"

namespace tessel::client {

std::string Outbox::send(const protocol::ClientMessage& message) {
    if (std::holds_alternative<protocol::Unreadable>(message)) {
        return {}; // its names do not make a message
    }
    // A refusal returns its words and sends nothing; a message that passes but does not compose is
    // dropped with "" as well.
    if (auto why = whyNotSent(message, session_)) {
        return std::move(*why);
    }
    send(protocol::compose(message));
    return {};
}

void Outbox::send(const std::optional<std::string>& composed) {
    if (composed) {
        send_(*composed);
    }
}

void Outbox::say(const std::string& message) {
    if (!message.empty()) {
        // An empty message is dropped rather than sent as a blank line.
        send_(message);
    }
}

void Outbox::login() {
    send(protocol::loginRequest(session_.nickname, session_.characterNumber));
}

void Outbox::exit() {
    send(protocol::exitNotice(session_.nickname, session_.characterNumber));
}

void Outbox::historyRequest() {
    // Sent straight through the callback, with neither a check nor an empty test.
    send_(protocol::history::composeRequest());
}

void Outbox::roomListRequest() {
    send(protocol::roomListRequest(session_.nickname, session_.characterNumber));
}

std::string Outbox::roomChange(const std::string& room) {
    const LineOrError request = roomChangeTo(room, session_);
    if (!request.message) {
        return request.error;
    }
    // pendingRoom is set only when a request exists, and before that request is sent; currentRoom
    // stays as it is until the server's reply.
    session_.pendingRoom = room;
    send(request.message);
    return {};
}

void Outbox::onlineQuery(const std::string& nickname) {
    if (const auto query = onlineQueryFor(nickname, session_)) {
        send(*query);
    }
}

std::string Outbox::whisper(const std::string& nickname, const std::string& text) {
    if (const std::string error = whisperError(nickname, text); !error.empty()) {
        return error;
    }
    return send(protocol::whisper(nickname, session_.nickname, text));
}

OutgoingLine Outbox::typedLine(const std::string& typed, const ChatOptions& options,
                               const std::function<int()>& rollDie) {
    // Checked as it was made; it leaves as it is.
    OutgoingLine line = composeOutgoingLine(typed, session_, options, rollDie);
    std::string error;
    // For /msg and /join the line holds no message, so the later send writes nothing beyond the
    // whisper or the room request.
    if (!line.whisperTo.empty()) {
        error = whisper(line.whisperTo, line.whisperText);
    } else if (!line.joinRoom.empty()) {
        error = roomChange(line.joinRoom);
    }
    if (!error.empty()) {
        // A refused whisper or join keeps the typed text in the input line.
        line.refusal = error;
        line.clearInput = false;
        return line;
    }
    send(line.message);
    return line;
}

std::string Outbox::action(const std::string& text) {
    return send(protocol::actionNotice(session_.currentRoom, session_.nickname, text));
}

std::string Outbox::yell(const std::string& text) {
    return send(protocol::yellNotice(session_.currentRoom, session_.nickname, text));
}

void Outbox::slap(const std::string& victim) {
    send(protocol::slapNotice(session_.currentRoom, session_.nickname, victim));
}

void Outbox::dice(int first, int second) {
    send(protocol::diceNotice(session_.currentRoom, session_.nickname, first, second));
}

void Outbox::sound(const std::string& path) {
    send(protocol::soundNotice(session_.currentRoom, path));
}

LineOrError Outbox::awayLine(const std::string& reason) const {
    const auto line = protocol::awayLine(session_.currentRoom, session_.nickname, reason);
    // The line is checked and composed now but not sent; say() sends it later. A message that
    // fails to compose gives neither a line nor an error.
    if (auto why = whyNotSent(line, session_)) {
        return {std::nullopt, std::move(*why)};
    }
    return {protocol::compose(line), {}};
}

} // namespace tessel::client
