/*
 * Builds the messages the client's small windows send (whispers, room changes and online queries)
 * after checking their input locally. It also builds the notices shown for an assigned nickname
 * and for a room change. The checks return translated error text through localText. A LineOrError
 * that passes carries the composed message and an empty error. onlineQueryFor also records each
 * query it builds in the session, so that a later answer can be matched to it.
 */
#include "client/session/dialog_lines.h"

#include "client/session/local_text.h"
#include "protocol/client_messages.h"
#include "protocol/name_rules.h"
#include "protocol/text_match.h"

#include <QCoreApplication>
#include <initializer_list>
#include <string_view>

namespace tessel::client {

namespace {

// True as soon as any needle is found. For example, "a//b" with {"<", ">", "//"} gives true.
bool holdsAny(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (const auto needle : needles) {
        if (protocol::TextContains(text, needle) != 0) {
            return true;
        }
    }
    return false;
}

// A refusal carries no message, only the error text to show.
LineOrError refusal(std::string error) {
    return {std::nullopt, std::move(error)};
}

} // namespace

// The checks run in order and only the first failure is reported, so an empty nickname is named
// even when the text is empty too.
std::string whisperError(const std::string& nickname, const std::string& text) {
    if (nickname.empty()) {
        return localText(QCoreApplication::translate(
            "Chat", "error: please enter in a nick to Private Message"));
    }
    if (text.empty()) {
        return localText(
            QCoreApplication::translate("Chat", "error: please enter in something to say"));
    }
    if (holdsAny(text, {"<", ">", "//"})) {
        return localText(
            QCoreApplication::translate("Chat", "error: message contains invalid characters."));
    }
    return {};
}

LineOrError whisperTo(const std::string& nickname, const std::string& text,
                      const SessionState& session) {
    if (std::string error = whisperError(nickname, text); !error.empty()) {
        return refusal(std::move(error));
    }
    return {protocol::compose(protocol::whisper(nickname, session.nickname, text)), {}};
}

// Room names also refuse ":", which whisper text may hold.
LineOrError roomChangeTo(const std::string& room, const SessionState& session) {
    if (holdsAny(room, {"<", ">", "//", ":"})) {
        return refusal(localText(
            QCoreApplication::translate("Chat", "error: room name contains invalid characters.")));
    }
    // The server would refuse it: say so before asking.
    if (!protocol::isAllowedRoomName(room)) {
        // This error is the server's room-name rules as returned by protocol::roomNameRules, not a
        // translated text.
        return refusal("error: " + protocol::roomNameRules() + ".");
    }
    auto request = protocol::compose(
        protocol::roomChangeRequest(room, session.nickname, session.characterNumber));
    // Composing can still fail after the local checks pass; that case is reported as invalid
    // characters too.
    if (!request) {
        return refusal(localText(
            QCoreApplication::translate("Chat", "error: room name contains invalid characters.")));
    }
    return {std::move(request), {}};
}

std::optional<std::string> onlineQueryFor(const std::string& nickname, SessionState& session) {
    // Answers that never come must not pile up.
    constexpr std::size_t kMaxUnanswered = 20;
    auto query = protocol::compose(protocol::onlineQuery(nickname, session.nickname));
    // Only a query that was actually composed is remembered, so a failed compose leaves the
    // pending list unchanged.
    if (query) {
        auto& pending = session.pendingOnlineQueries;
        // When 20 queries are already pending, the oldest one is dropped before the new one is
        // added. A 21st unanswered query therefore removes the first, and the list never holds
        // more than 20.
        if (pending.size() >= kMaxUnanswered) {
            pending.erase(pending.begin());
        }
        pending.push_back(nickname);
    }
    return query;
}

std::string nicknameNoticeText(const std::string& nickname) {
    return localText(QCoreApplication::translate(
                         "Chat", "The nick you chose is already in use on the Tessel Chat server. "
                                 "You have been assigned a new generated nick of %1."),
                     {nickname});
}

// The quoted room name is placed into the translated text and given to hostSays.
std::string nowChattingIn(const std::string& room) {
    return hostSays(QCoreApplication::translate("Chat", "Now Chatting in \"%1\""), {room});
}

} // namespace tessel::client
