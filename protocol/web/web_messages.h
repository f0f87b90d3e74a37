#pragma once

#include "protocol/history_messages.h"
#include "protocol/messages.h"

#include <QJsonObject>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The chat as a browser page speaks it: JSON objects made from the typed
// messages, and read into them. The page never sees or writes the wire text.
namespace tessel::protocol::web {

// What the server knows of the user behind a page, to write its requests out:
// its nickname and character number once signed on, and the room it is in.
struct PageUser {
    std::string nickname;
    std::string character;
    std::string room;
    bool signedOn() const { return !nickname.empty(); }
};

// A request refused before it reaches the chat, in words for the page.
struct Refused {
    std::string text;
    bool operator==(const Refused&) const = default;
};

// Two dice, for a roll the page asks for.
struct Dice {
    int first = 1;
    int second = 1;
};

// The message a page's request stands for, or why it is refused: a sign-on
// with a nickname the rules refuse, anything but a sign-on before it, a
// second sign-on, an unknown type or a field of the wrong kind.
std::variant<ClientMessage, Refused> readRequest(const QJsonObject& request, const PageUser& user,
                                                 Dice dice);

// The page's object for a message from the server.
QJsonObject toJson(const ServerMessage& message);

// What a page that sends binary frames instead of text is told.
Refused binaryRefused();

// The object that tells the page of a refusal.
QJsonObject toJson(const Refused& refused);

// A line said in a room before the page came, as the page's object for it with
// "earlier": true and "at" (seconds since 1970); empty for anything but a line
// or notice people said.
QJsonObject earlierJson(const history::Line& line);

// The object that tells the page how it is connected, first.
QJsonObject doorJson(bool encrypted, const std::string& fingerprint);

// What one message from the server is for pages, made once however many
// pages it goes to: each part read, and the page's object for it written out.
struct PageRendering {
    enum class Kind { HistoryOffer, Earlier, Message };
    struct Part {
        Kind kind = Kind::Message;
        ServerMessage message; // for a Message
        QJsonObject object;    // empty: nothing to show
        QString text;          // the object as the page is sent it
    };
    std::vector<Part> parts;
};
PageRendering renderForPages(std::string_view sent);

// One page's side of the chat: reads its requests into messages for the
// server, and what the server sends into objects for the page, keeping up
// with who the user is (nickname, character, room) as it goes.
class PageSession {
public:
    // The message (its text) a request stands for, or why it is refused.
    std::variant<std::string, Refused> request(const QJsonObject& request, Dice dice);
    // The same for a request as the page sent it; text that is no JSON object is refused.
    std::variant<std::string, Refused> request(const QByteArray& json, Dice dice);
    // The page's objects for what the server sent in one message, which may
    // hold two (a room change's two lists).
    std::vector<QJsonObject> forPage(std::string_view sent);
    // The same, as the texts the page is sent, from a rendering made once for
    // every page: only what concerns this user (its own whisper) is written anew.
    std::vector<QString> textsFor(const PageRendering& rendering);
    const PageUser& user() const { return user_; }

private:
    void follow(const ServerMessage& message);

    PageUser user_;
    std::string pendingRoom_; // asked to enter, not yet in
    bool historyOffered_ = false;
};

} // namespace tessel::protocol::web
