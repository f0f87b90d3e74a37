#pragma once

#include "client/session/chat_options.h"
#include "protocol/list_parsers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessel::client {

// What the session needs of the window that shows it. Texts are as they came
// from the server; the view shows them as one visible line each.
class ChatView {
public:
    virtual ~ChatView() = default;

    // Replaces everything the chat view shows.
    virtual void showChatText(const std::string& text) = 0;
    // Appends a line; with limits, a long view is emptied first.
    virtual void showChatLine(const std::string& line, bool withLimits, IncomingColour colour) = 0;
    virtual void scrollChatToEnd() = 0;
    // A line said in the room before the user came in (seconds since 1970), shown apart.
    virtual void showEarlierLine(const std::string& line, std::int64_t saidAt) = 0;

    virtual void showPeople(const std::vector<protocol::MemberEntry>& members) = 0;
    // Takes everyone called nickname (letter case ignored) off the people list.
    virtual void removePeople(const std::string& nickname) = 0;

    virtual void setTypingEnabled(bool enabled) = 0;
    virtual std::string typedText() const = 0;
    virtual void clearTypedText() = 0;

    // Whether the user is looking at the chat, and a way to draw their eye.
    virtual bool isChatActive() const = 0;
    virtual void drawAttention() = 0;
};

} // namespace tessel::client
