/*
 * Translates between the JSON a web page exchanges and the chat's wire messages. Requests enter
 * through PageSession::request, which parses the JSON, checks it against the session's user with
 * readRequest, composes the wire message and records what the page is becoming. Server output goes
 * the other way: renderForPages splits what was sent and renders each part once as an object and
 * its compact text, with nothing of any one session. PageSession::textsFor then feeds each message
 * to follow, so the session's user and history flag keep up, and adds per-user details. Names
 * travel twice: as display text, made visible, and as wire, a byte-per-character form the page
 * sends back.
 */
#include "protocol/web/web_messages.h"

#include "protocol/characters.h"
#include "protocol/client_messages.h"
#include "protocol/history_messages.h"
#include "protocol/message_split.h"
#include "protocol/name_rules.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>

namespace tessel::protocol::web {

namespace {

// Text from the chat as the page shows it: every control and invisible character a visible mark.
QString text(const std::string& value) {
    // QString::fromStdString reads the bytes as UTF-8. visibleText produces UTF-8 through
    // codePointsFromWire, so text from Windows-1252 peers still arrives readable.
    return QString::fromStdString(visibleText(value));
}

// A name as the page sends it back: each byte a character, so it names the
// same user whatever its encoding.
QString wire(const std::string& name) {
    // fromLatin1 maps byte n to U+00nn, so every byte, UTF-8 or not, survives the trip through
    // JSON and wireField turns it back into the same bytes. For example, C3 A9 becomes the two
    // characters "Ã©".
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// A name the page sent back as wire() gave it; nothing when it is not one.
std::optional<std::string> wireField(const QJsonObject& request, const char* name) {
    const QJsonValue value = request.value(QLatin1String(name));
    const QString given = value.toString();
    // A character above U+00FF cannot have come from wire(), so such a string is refused rather
    // than narrowed by toLatin1, and so is an empty one.
    if (!value.isString() || given.isEmpty() ||
        std::any_of(given.begin(), given.end(), [](QChar c) { return c.unicode() > 0xFF; })) {
        return std::nullopt;
    }
    return given.toLatin1().toStdString();
}

// A text field of request, or nothing when it is missing or not text.
std::optional<std::string> field(const QJsonObject& request, const char* name) {
    const QJsonValue value = request.value(QLatin1String(name));
    if (!value.isString()) {
        return std::nullopt;
    }
    // toStdString gives UTF-8, so this reader is for text the user typed, unlike wireField. An
    // empty string counts as present.
    return value.toString().toStdString();
}

QJsonObject object(const char* type,
                   std::initializer_list<std::pair<const char*, QJsonValue>> fields) {
    // Every object carries its kind under "type", inserted first. A field in fields named "type"
    // would replace it.
    QJsonObject made{{QStringLiteral("type"), QLatin1String(type)}};
    for (const auto& [name, value] : fields) {
        made.insert(QLatin1String(name), value);
    }
    return made;
}

// Checks run in this order: a missing or empty nickname, then the nickname rules, then the
// character. Only the first failure is reported.
std::variant<ClientMessage, Refused> signOn(const QJsonObject& request) {
    const auto nickname = field(request, "nickname");
    const QJsonValue character = request.value(QStringLiteral("character"));
    if (!nickname || nickname->empty()) {
        return Refused{"error: please enter a nickname to use."};
    }
    if (const auto problem = nicknameProblem(*nickname)) {
        return Refused{std::string(nicknameProblemText(*problem))};
    }
    // For a number with a fraction or a non-number, toInt(0) gives 0. isDouble makes sure the
    // field was a number, and pictureForCharacter decides which numbers name a character. An
    // accepted number goes on as its decimal digits, so 3 becomes "3".
    const int number = character.toInt(0);
    if (!character.isDouble() || !pictureForCharacter(number)) {
        return Refused{"error: please choose a character."};
    }
    return loginRequest(*nickname, std::to_string(number));
}

} // namespace

// Dispatches on "type". Before sign-on only signOn is accepted, and after sign-on it is refused.
// Every other type speaks as the signed-on user in user.room. A type whose needed field is missing
// or not text falls through to the final refusal, as an unknown type does. For example,
// {"type":"whisper","nickname":"Bob"} with no text is refused there.
std::variant<ClientMessage, Refused> readRequest(const QJsonObject& request, const PageUser& user,
                                                 Dice dice) {
    const std::string type = field(request, "type").value_or(std::string());
    if (type == "signOn") {
        if (user.signedOn()) {
            return Refused{"you are signed on already."};
        }
        return signOn(request);
    }
    if (!user.signedOn()) {
        return Refused{"sign on first."};
    }
    const std::string& me = user.nickname;
    const auto said = field(request, "text");
    // Whom a request names is read in wire form, so its bytes are the nickname exactly as the
    // server sent it.
    const auto who = wireField(request, "nickname");
    if (type == "rooms") {
        return roomListRequest(me, user.character);
    }
    if (type == "signOff") {
        return exitNotice(me, user.character);
    }
    if (type == "enter") {
        // A missing or empty room name drops through to the final refusal.
        if (const auto room = field(request, "room"); room && !room->empty()) {
            return roomChangeRequest(*room, me, user.character);
        }
    } else if (type == "online" && who) {
        return onlineQuery(*who, me);
    } else if (type == "slap" && who) {
        return slapNotice(user.room, me, *who);
    } else if (type == "whisper" && who && said) {
        return whisper(*who, me, *said);
    } else if (type == "roll") {
        // The roll comes from the caller's Dice; the page has no say in it.
        return diceNotice(user.room, me, dice.first, dice.second);
    } else if (said) {
        if (type == "say") {
            return roomLine(user.room, me, *said);
        }
        if (type == "action") {
            return actionNotice(user.room, me, *said);
        }
        if (type == "yell") {
            return yellNotice(user.room, me, *said);
        }
        if (type == "away") {
            return awayLine(user.room, me, *said);
        }
    }
    return Refused{"the page asked for something the server does not know."};
}

namespace {

// A notice as the chat shows it: the message as the server sends it, without
// the blanks it ends with.
std::string noticeLine(const ServerMessage& message) {
    // A message that compose() refuses gives an empty line. For "<Vorovaz> connection closed.  "
    // the two trailing spaces go. When the line is empty or all blanks, find_last_not_of gives
    // npos, npos + 1 wraps to 0, and everything is erased.
    std::string line = compose(message).value_or(std::string());
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

} // namespace

// Each server message becomes one object. Display fields pass through text(), and names the page
// may send back also pass through wire(). Notices carry the line the chat shows, built by the
// server's own composition. An Unreadable message gives an empty object, which renderForPages
// turns into an empty text and textsFor skips.
QJsonObject toJson(const ServerMessage& message) {
    return std::visit(
        Overloaded{
            [](const MemberList& m) {
                QJsonArray people;
                for (const auto& member : m.members) {
                    people.append(
                        QJsonObject{{QStringLiteral("nickname"), text(member.nickname)},
                                    {QStringLiteral("wire"), wire(member.nickname)},
                                    {QStringLiteral("character"), member.characterNumber}});
                }
                return object("people", {{"room", text(m.room)}, {"people", people}});
            },
            [](const RoomListReply& m) {
                QJsonArray rooms;
                for (const auto& room : m.rooms) {
                    rooms.append(text(room));
                }
                return object("rooms", {{"rooms", rooms}});
            },
            [](const OnlineAnswer& m) {
                return object(
                    "online",
                    {{"nickname", text(m.asked)}, {"wire", wire(m.asked)}, {"online", m.online}});
            },
            // What the chat shows of a notice is the server's to say ("shown"):
            // the page spells none of its sentences.
            [](const HostMessage& m) {
                return object("host", {{"text", text(m.text)}, {"shown", text(hostLine(m.text))}});
            },
            [&message](const KickNotice& m) {
                return object("kicked", {{"nickname", text(m.nickname)},
                                         {"shown", text(noticeLine(message))}});
            },
            [&message](const DisconnectNotice& m) {
                return object(
                    "left", {{"nickname", text(m.nickname)}, {"shown", text(noticeLine(message))}});
            },
            [&message](const ClosingNotice&) {
                return object("closing", {{"shown", text(noticeLine(message))}});
            },
            [](const DuplicateNameError& m) {
                // In a tag such as "Bob2(3 )" the nickname is what stands before "(". With no "(",
                // find gives npos and substr keeps the whole tag.
                const auto open = m.tag.find('(');
                return object("renamed", {{"nickname", text(m.tag.substr(0, open))},
                                          {"wire", wire(m.tag.substr(0, open))}});
            },
            [&message](const ChokeNotice& m) {
                return object("choked", {{"room", text(m.room)},
                                         {"nickname", text(m.nickname)},
                                         {"choked", m.choked},
                                         {"shown", text(shownLine(message))}});
            },
            [&message](const RoomLine& m) {
                return object("line", {{"room", text(m.room)},
                                       {"speaker", text(m.speaker)},
                                       {"text", text(shownLine(message))}});
            },
            [&message](const AwayLine& m) {
                return object("away", {{"room", text(m.room)},
                                       {"speaker", text(m.speaker)},
                                       {"text", text(shownLine(message))}});
            },
            [&message](const RoomNotice& m) {
                return object("notice", {{"room", text(m.room)},
                                         {"speaker", text(m.speaker)},
                                         {"text", text(shownLine(message))}});
            },
            [&message](const SoundNotice& m) {
                return object("sound", {{"room", text(m.room)},
                                        {"sound", text(m.sound)},
                                        {"shown", text(shownLine(message))}});
            },
            [&message](const Whisper& m) {
                return object("whisper", {{"from", text(m.from)},
                                          {"fromWire", wire(m.from)},
                                          {"to", text(m.to)},
                                          {"toWire", wire(m.to)},
                                          {"text", text(shownLine(message))}});
            },
            [](const RoomText& m) {
                return object("text", {{"room", text(m.room)}, {"text", text(m.line)}});
            },
            [](const Unreadable&) { return QJsonObject(); },
        },
        message);
}

// A stored line is parsed as if it were relayed now, and any kind other than the three room kinds
// becomes an empty object that textsFor sends nothing for. The "earlier" flag marks replayed lines
// apart from live ones, and "at" is saidAt as a 64-bit integer.
QJsonObject earlierJson(const history::Line& line) {
    const ServerMessage message = parseServerMessage(line.relayed);
    // Only what people said in a room: an earlier order (a choke) is never obeyed.
    if (!std::holds_alternative<RoomLine>(message) && !std::holds_alternative<AwayLine>(message) &&
        !std::holds_alternative<RoomNotice>(message)) {
        return {};
    }
    QJsonObject object = toJson(message);
    object.insert(QStringLiteral("earlier"), true);
    object.insert(QStringLiteral("at"), static_cast<qint64>(line.saidAt));
    return object;
}

QJsonObject doorJson(bool encrypted, const std::string& fingerprint) {
    // The fingerprint passes through text() like any chat text before it reaches the page.
    return object("door", {{"encrypted", encrypted}, {"fingerprint", text(fingerprint)}});
}

Refused binaryRefused() {
    return Refused{"the page sent no text."};
}

std::variant<std::string, Refused> PageSession::request(const QByteArray& json, Dice dice) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Anything that is not a JSON object is refused, including malformed input and arrays. The
    // details in error go unused.
    if (!document.isObject()) {
        return Refused{"the page sent no request."};
    }
    return request(document.object(), dice);
}

std::variant<std::string, Refused> PageSession::request(const QJsonObject& request, Dice dice) {
    // The room's recent lines: asked for only by a page the server offered them to.
    if (request.value(QStringLiteral("type")).toString() == u"history") {
        if (!user_.signedOn() || !historyOffered_) {
            return Refused{"the server keeps no history for this page."};
        }
        return history::composeRequest();
    }
    const auto read = readRequest(request, user_, dice);
    if (const auto* refused = std::get_if<Refused>(&read)) {
        return *refused;
    }
    const auto& message = std::get<ClientMessage>(read);
    auto composed = compose(message);
    if (!composed) {
        return Refused{"that does not fit in a message."};
    }
    // Session state changes only after compose succeeds, so a refused request never alters who the
    // page is.
    if (const auto* login = std::get_if<Login>(&message)) {
        // "Bob(3 )": the nickname and character it was made of.
        const std::string tag = login->tag.substr(login->tag.find_first_not_of(' '));
        const auto open = tag.find('(');
        user_.nickname = tag.substr(0, open);
        user_.character = tag.substr(open + 1, tag.find_first_of(" )", open) - open - 1);
        user_.room = std::string(kLobbyName);
    } else if (const auto* change = std::get_if<RoomChangeRequest>(&message)) {
        // The room is only pending: follow() makes it the user's room when its member list
        // arrives, or drops it on a host notice about it.
        pendingRoom_ = change->room;
    }
    return std::move(*composed);
}

PageRendering renderForPages(std::string_view sent) {
    PageRendering rendering;
    // Each part is rendered once and holds nothing of a session, so textsFor can take the same
    // rendering for each page. History offers and earlier lines are recognised before the ordinary
    // parse and keep a default message.
    const auto add = [&rendering](PageRendering::Kind kind, ServerMessage message,
                                  QJsonObject object) {
        // An empty object becomes an empty text, which textsFor skips.
        QString text =
            object.isEmpty()
                ? QString()
                : QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        rendering.parts.push_back({kind, std::move(message), std::move(object), std::move(text)});
    };
    for (const std::string_view part : splitMessages(sent)) {
        if (history::isOffer(part)) {
            add(PageRendering::Kind::HistoryOffer, {}, object("historyOffered", {}));
        } else if (const auto line = history::parseLine(part)) {
            add(PageRendering::Kind::Earlier, {}, earlierJson(*line));
        } else {
            ServerMessage message = parseServerMessage(part);
            QJsonObject made = toJson(message);
            add(PageRendering::Kind::Message, std::move(message), std::move(made));
        }
    }
    return rendering;
}

// Parts are walked in order, so a move, a rename or a history offer from an earlier part is in
// place before later parts. follow sees every message, even those whose object is empty. A whisper
// is reserialised with "mine", the sender compared to this user without letter case; every other
// part reuses the shared text.
std::vector<QString> PageSession::textsFor(const PageRendering& rendering) {
    std::vector<QString> texts;
    for (const auto& part : rendering.parts) {
        if (part.kind == PageRendering::Kind::HistoryOffer) {
            historyOffered_ = true;
        } else if (part.kind == PageRendering::Kind::Message) {
            follow(part.message);
        }
        if (part.object.isEmpty()) {
            continue;
        }
        // The user's own whisper comes back to it: it is no whisper to answer
        // or to open a conversation with oneself for.
        if (const auto* whisper = std::get_if<Whisper>(&part.message);
            whisper != nullptr && part.kind == PageRendering::Kind::Message) {
            QJsonObject mine = part.object;
            mine.insert(QStringLiteral("mine"), TextEqualsNoCase(whisper->from, user_.nickname));
            texts.push_back(QString::fromUtf8(QJsonDocument(mine).toJson(QJsonDocument::Compact)));
        } else {
            texts.push_back(part.text);
        }
    }
    return texts;
}

// The objects are rebuilt from the very texts textsFor would send, and the session changes just as
// it would for those texts.
std::vector<QJsonObject> PageSession::forPage(std::string_view sent) {
    std::vector<QJsonObject> objects;
    for (const QString& text : textsFor(renderForPages(sent))) {
        objects.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
    }
    return objects;
}

// Only a member list for the pending room completes a move. It clears the pending room, so a later
// list for the same room changes nothing. A duplicate-name error renames the user to what stands
// before "(". A host notice naming the pending room drops it.
void PageSession::follow(const ServerMessage& message) {
    if (const auto* list = std::get_if<MemberList>(&message);
        list != nullptr && !pendingRoom_.empty() && list->room == pendingRoom_) {
        user_.room = std::exchange(pendingRoom_, {});
    } else if (const auto* renamed = std::get_if<DuplicateNameError>(&message)) {
        user_.nickname = renamed->tag.substr(0, renamed->tag.find('('));
    } else if (const auto* host = std::get_if<HostMessage>(&message);
               host != nullptr && !pendingRoom_.empty() && host->notice.room == pendingRoom_) {
        // The move was refused (the room is full, or its name is not allowed).
        pendingRoom_.clear();
    }
}

QJsonObject toJson(const Refused& refused) {
    // A refusal reaches the page as a "refused" object, its text made visible like chat text.
    return object("refused", {{"text", text(refused.text)}});
}

} // namespace tessel::protocol::web
