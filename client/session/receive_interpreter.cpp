/*
 * Turns the complete server messages of one read into an ordered list of effects for the Qt shell,
 * changing only session state along the way. interpretRead lets the session's reader split the
 * read into messages and passes each to a short-lived Interpreter, which writes into the caller's
 * effect vector through references to the session, the options and that vector. History offers and
 * history lines are caught before normal parsing. Room messages go to roomMessage, which first
 * follows a pending move and then drops anything not for the current room. Other kinds go to one
 * handler each, handling stops at the first message that ends the session, and repeated boxes are
 * then removed.
 */
#include "client/session/receive_interpreter.h"

#include "client/session/dialog_lines.h"
#include "client/session/local_text.h"
#include "protocol/client_messages.h"
#include "protocol/history_messages.h"
#include "protocol/message_split.h"
#include "protocol/messages.h"
#include "protocol/name_key.h"
#include "protocol/server_messages.h"
#include "protocol/text_match.h"
#include "tessel/version.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <string_view>

namespace tessel::client {

namespace {

using namespace effects;
using protocol::TextEqualsNoCase;

// Whether waiting can change the server's mind about a refused sign-on.
SessionEnd refusalKind(const protocol::Notice& notice) {
    // refusedForNow decides from the notice kind alone; any other kind counts as final, so the
    // reconnect plan will not retry it.
    return protocol::refusedForNow(notice.kind) ? SessionEnd::RefusedForNow
                                                : SessionEnd::RefusedForGood;
}

// Only spaces count as blanks here; tabs and other whitespace stay.
std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Strips spaces from both ends, e.g. "  hi there " gives "hi there"; empty text or text of spaces
// only gives an empty string, which the npos check keeps away from substr.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos
               ? std::string()
               : std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Who said a room message, and what; an action counts as said by its actor.
std::optional<Said> saidIn(const protocol::ServerMessage& message) {
    // Room lines and away lines give the speaker and the trimmed text; a room notice puts the
    // speaker in front, so "waves" by Ann becomes "Ann waves". Any other kind gives nothing.
    return std::visit(
        protocol::Overloaded{
            [](const protocol::RoomLine& m) {
                return std::optional(Said{m.speaker, trimmed(m.said)});
            },
            [](const protocol::AwayLine& m) {
                return std::optional(Said{m.speaker, trimmed(m.said)});
            },
            [](const protocol::RoomNotice& m) {
                return std::optional(Said{m.speaker, m.speaker + " " + trimmed(m.said)});
            },
            [](const auto&) { return std::optional<Said>(); },
        },
        message);
}

// The room a room message is for; nothing for other kinds.
std::optional<std::string> roomOf(const protocol::ServerMessage& message) {
    // Having a room is what sends a message to roomMessage in run, so a kind listed here never
    // reaches the per-kind handlers there.
    return std::visit(protocol::Overloaded{
                          [](const protocol::MemberList& m) { return std::optional(m.room); },
                          [](const protocol::RoomLine& m) { return std::optional(m.room); },
                          [](const protocol::AwayLine& m) { return std::optional(m.room); },
                          [](const protocol::RoomNotice& m) { return std::optional(m.room); },
                          [](const protocol::SoundNotice& m) { return std::optional(m.room); },
                          [](const protocol::ChokeNotice& m) { return std::optional(m.room); },
                          [](const protocol::RoomText& m) { return std::optional(m.room); },
                          [](const auto&) { return std::optional<std::string>(); },
                      },
                      message);
}

// Lives for one read only: it owns nothing and writes through references, so the effects it pushes
// land straight in the vector interpretRead returns.
class Interpreter {
public:
    Interpreter(SessionState& session, const ChatOptions& options, std::vector<Effect>& effects)
        : session_(session), options_(options), effects_(effects) {}

    // Interprets one message; false once the session has ended.
    bool run(std::string_view text) {
        // Both history checks come before parseServerMessage, so an offer or a history line is
        // never taken for an ordinary server message.
        if (protocol::history::isOffer(text)) {
            session_.historyOffered = true;
            effects_.push_back(AskHistory{});
            return true;
        }
        if (const auto line = protocol::history::parseLine(text)) {
            historyLine(*line);
            return true;
        }
        const protocol::ServerMessage message = protocol::parseServerMessage(text);
        if (const auto room = roomOf(message)) {
            roomMessage(message, *room);
            return true;
        }
        // Only closing and kick notices can return false; every other kind, unknown ones included,
        // lets the read go on.
        return std::visit(
            protocol::Overloaded{
                [&](const protocol::ClosingNotice&) { return closingNotice(text); },
                [&](const protocol::KickNotice& m) { return kickNotice(text, m.nickname); },
                [&](const protocol::DisconnectNotice& m) {
                    personLeft(text, m.nickname);
                    return true;
                },
                [&](const protocol::DuplicateNameError& m) {
                    duplicateName(m);
                    return true;
                },
                [&](const protocol::HostMessage& m) {
                    hostMessage(text, m);
                    return true;
                },
                [&](const protocol::OnlineAnswer& m) {
                    onlineAnswer(m);
                    return true;
                },
                [&](const protocol::RoomListReply& m) {
                    roomListReply(m);
                    return true;
                },
                [&](const protocol::Whisper& m) {
                    whisper(text, m);
                    return true;
                },
                [](const auto&) { return true; },
            },
            message);
    }

private:
    void log(std::string_view text) {
        if (options_.logChat) {
            effects_.push_back(WriteLog{std::string(text)});
        }
    }

    void append(std::string_view line, bool withLimits, bool scroll) {
        effects_.push_back(AppendLine{
            std::string(line), withLimits, scroll, options_.logChat, options_.colour, {}});
    }

    // A laughter word picks the laughter sound instead of the beep, so with the laughter sound off
    // such a line plays nothing even when beeps are on.
    void incomingSound(std::string_view text) {
        if (holdsLaughter(std::string(text))) {
            if (options_.laughterSound) {
                effects_.push_back(PlaySound{"LOL"});
            }
        } else if (options_.incomingBeep) {
            effects_.push_back(PlaySound{"BEEP"});
        }
    }

    // The disconnect sound and the new view text are pushed before EndSession, because applying
    // EndSession clears whatever is still queued behind it.
    void endSession(std::string_view message, std::string viewText, SessionEnd why) {
        log(message);
        effects_.push_back(PlaySound{"DISCONNECT"});
        effects_.push_back(SetChatText{std::move(viewText)});
        effects_.push_back(EndSession{why});
    }

    bool closingNotice(std::string_view message) {
        // A closing before admission, with a host message kept by hostMessage, is taken as the
        // server refusing the sign-on.
        if (!session_.admitted && session_.refusal) {
            // Said last, so the reason for the goodbye stays in view.
            const std::string reason = session_.refusal->text;
            endSession(message, hostSays(QCoreApplication::translate("Chat", "connection closed.")),
                       refusalKind(session_.refusal->notice));
            // end() - 1 is the EndSession just pushed, so the reason lands after SetChatText,
            // which would wipe it, yet still before the effect after which nothing is applied.
            effects_.insert(
                effects_.end() - 1,
                AppendLine{protocol::hostLine(reason), false, true, false, options_.colour, {}});
            return false;
        }
        endSession(message, hostSays(QCoreApplication::translate("Chat", "connection closed.")),
                   SessionEnd::Lost);
        return false;
    }

    bool kickNotice(std::string_view message, const std::string& nickname) {
        // Only a kick of this user's own nickname, compared without letter case, ends the session;
        // anyone else's kick is handled like a disconnect.
        if (TextEqualsNoCase(nickname, session_.nickname)) {
            endSession(message,
                       hostSays(QCoreApplication::translate("Chat", "you have been kicked.")),
                       SessionEnd::Kicked);
            return false;
        }
        personLeft(message, nickname);
        return true;
    }

    // Someone was kicked or left: they leave the people list.
    void personLeft(std::string_view message, const std::string& nickname) {
        log(message);
        effects_.push_back(RemovePeople{nickname});
        append(message, true, false);
    }

    void duplicateName(const protocol::DuplicateNameError& error) {
        // The new name is the tag up to the first '(', e.g. "Ann(2)" gives "Ann"; a tag without
        // '(' leaves the session with an empty nickname.
        const auto open = error.tag.find('(');
        session_.nickname = open == std::string::npos ? std::string() : error.tag.substr(0, open);
        effects_.push_back(NicknameAssigned{session_.nickname});
    }

    void hostMessage(std::string_view message, const protocol::HostMessage& host) {
        // Before admission each host message replaces the kept one, so the last one before a
        // closing notice is the reason shown.
        if (!session_.admitted) {
            session_.refusal = host;
        }
        if (const auto& room = session_.pendingRoom) {
            // The server would not have this user there: the move is off.
            using protocol::NoticeKind;
            const auto& notice = host.notice;
            // A full or refused room ends the move only when it names the pending room;
            // RequestsNotAnswered ends it whatever room is pending.
            if (((notice.kind == NoticeKind::RoomFull ||
                  notice.kind == NoticeKind::RoomNameRefused) &&
                 TextEqualsNoCase(notice.room, *room)) ||
                notice.kind == NoticeKind::RequestsNotAnswered) {
                session_.pendingRoom.reset();
            }
        }
        append(message, true, false);
        incomingSound(message);
    }

    // Shown only to the asker, once per query it sent, and never about oneself.
    void onlineAnswer(const protocol::OnlineAnswer& answer) {
        if (!TextEqualsNoCase(answer.asker, session_.nickname)) {
            return;
        }
        // An answer uses up one queued query for that name, so asking twice about the same person
        // lets two answers through; an answer with no query left is dropped.
        auto& pending = session_.pendingOnlineQueries;
        const auto query =
            std::find_if(pending.begin(), pending.end(), [&](const std::string& name) {
                return TextEqualsNoCase(name, answer.asked);
            });
        if (query == pending.end()) {
            return;
        }
        pending.erase(query);
        // Whether oneself is online goes without saying.
        if (TextEqualsNoCase(answer.asked, session_.nickname)) {
            return;
        }
        effects_.push_back(ShowBox{
            version::kChatTitle,
            answer.online ? localText(QCoreApplication::translate(
                                          "Chat", "%1 is currently connected to Tessel Chat."),
                                      {answer.asked})
                          : localText(QCoreApplication::translate(
                                          "Chat", "Sorry, %1 is not connected to Tessel Chat."),
                                      {answer.asked})});
    }

    void roomListReply(const protocol::RoomListReply& reply) {
        // The reply is matched by rebuilding the request this client would send from its nickname
        // and character number; when compose gives nothing, no reply matches.
        const auto request = protocol::compose(
            protocol::roomListRequest(session_.nickname, session_.characterNumber));
        // Replies to other users' requests are not this client's business, so they
        // hold up nothing.
        if (request && TextEqualsNoCase(reply.request, *request)) {
            // Pushed before ListRooms, so the shell holds reading and applies the list, and all
            // that follows it, only when the pause ends.
            effects_.push_back(PauseReading{kRoomListPauseMs});
            effects_.push_back(ListRooms{reply.rooms});
        }
    }

    void whisper(std::string_view message, const protocol::Whisper& whisper) {
        std::string partner;
        // A whisper to or from this user names the other side as partner, which also keys the
        // window title; whispers between two other users are dropped.
        if (TextEqualsNoCase(whisper.to, session_.nickname)) {
            partner = whisper.from;
        } else if (TextEqualsNoCase(whisper.from, session_.nickname)) {
            partner = whisper.to;
        } else {
            return;
        }
        effects_.push_back(Whisper{"Private Message [" + partner + "]",
                                   protocol::shownLine(whisper), partner,
                                   Said{whisper.from, trimmed(whisper.said)}});
        if (options_.whisperingSound) {
            effects_.push_back(PlaySound{"PSST"});
        }
        log(message);
    }

    void roomMessage(const protocol::ServerMessage& message, const std::string& room) {
        // A member list that names this user in the room being moved to completes the move;
        // looksAlike decides this match, while the current-room test below compares without letter
        // case only.
        const auto* list = std::get_if<protocol::MemberList>(&message);
        if (list != nullptr && session_.pendingRoom &&
            protocol::looksAlike(room, *session_.pendingRoom) && listsSelf(*list)) {
            // The room is called as the server calls it, which the others use too.
            session_.currentRoom = room;
            session_.pendingRoom.reset();
            // The view is replaced by nowChattingIn's text for the room, and history is asked for
            // again only if the server offered it earlier in the session.
            effects_.push_back(SetChatText{nowChattingIn(session_.currentRoom)});
            if (session_.historyOffered) {
                effects_.push_back(AskHistory{});
            }
        }
        // Also drops messages still arriving for the old room after a move, since currentRoom has
        // already changed.
        if (!TextEqualsNoCase(room, session_.currentRoom)) {
            return;
        }
        if (list != nullptr) {
            // Being listed in the current room is what admits this user; clearing the kept refusal
            // makes a later closing notice count as a plain loss.
            if (!session_.admitted && listsSelf(*list)) {
                session_.admitted = true;
                session_.refusal.reset();
            }
            effects_.push_back(RebuildPeople{list->members});
            return;
        }
        const std::string line = protocol::shownLine(message);
        if (const auto* sound = std::get_if<protocol::SoundNotice>(&message)) {
            append(line, false, false);
            // The file name is cut to 227 characters and then stripped of trailing spaces; the
            // notice line goes in without limits and without scrolling.
            effects_.push_back(PlayWaveFile{
                std::string(withoutTrailingBlanks(std::string_view(sound->sound).substr(0, 227)))});
            return;
        }
        // A choke of someone else falls through and is shown like any other room line; for this
        // user it only switches typing, with a box when choked and none when released.
        if (const auto* choke = std::get_if<protocol::ChokeNotice>(&message);
            choke != nullptr && TextEqualsNoCase(choke->nickname, session_.nickname)) {
            effects_.push_back(SetInputEnabled{!choke->choked});
            if (choke->choked) {
                effects_.push_back(ShowBox{
                    localText(QCoreApplication::translate("Chat", "you have been choked")),
                    localText(QCoreApplication::translate(
                        "Chat", "you have been choked by an anonymous user!\nyou can no longer "
                                "participate in chat-you are a spectator."))});
            }
            return;
        }
        append(line, true, true);
        // append has just pushed the AppendLine, so back() is that effect; kinds without a speaker
        // leave said empty.
        std::get<AppendLine>(effects_.back()).said = saidIn(message);
        incomingSound(line);
    }

    // A line of the room's history: shown for the room the user is in, and only
    // lines people said there (never an order such as a choke).
    void historyLine(const protocol::history::Line& line) {
        const protocol::ServerMessage message = protocol::parseServerMessage(line.relayed);
        const auto room = roomOf(message);
        // saidIn doubles as the test for a said line: member lists, sound and choke notices and
        // room text give no speaker and are skipped.
        if (!room || !TextEqualsNoCase(*room, session_.currentRoom) || !saidIn(message)) {
            return;
        }
        effects_.push_back(AppendHistory{protocol::shownLine(message), line.saidAt});
    }

    // True for a member list that names this user.
    bool listsSelf(const protocol::MemberList& list) const {
        return std::any_of(list.members.begin(), list.members.end(), [&](const auto& member) {
            return TextEqualsNoCase(member.nickname, session_.nickname);
        });
    }

    SessionState& session_;
    const ChatOptions& options_;
    std::vector<Effect>& effects_;
};

// A box stops reading until it is closed; the same box twice in a row would only
// make the user close it twice.
void dropRepeatedBoxes(std::vector<Effect>& effects) {
    // Keeps the first box of each caption in this read and removes every later one with that
    // caption, even when other effects lie between them.
    std::vector<std::string> captions;
    std::erase_if(effects, [&](const Effect& effect) {
        const auto* box = std::get_if<ShowBox>(&effect);
        if (box == nullptr) {
            return false;
        }
        if (std::find(captions.begin(), captions.end(), box->caption) != captions.end()) {
            return true;
        }
        captions.push_back(box->caption);
        return false;
    });
}

} // namespace

bool holdsLaughter(const std::string& text) {
    static constexpr std::array<std::string_view, 5> kLaughter = {"LOL", "HEH", "HAH", "ROFL",
                                                                  "LMAO"};
    // Each of the five words is looked for with protocol::TextContains; any nonzero result counts
    // as a match.
    return std::any_of(kLaughter.begin(), kLaughter.end(), [&](std::string_view word) {
        return protocol::TextContains(text, word) != 0;
    });
}

std::vector<Effect> interpretRead(const std::string& read, SessionState& session,
                                  const ChatOptions& options, bool moreComing) {
    std::vector<Effect> effects;
    Interpreter interpreter(session, options, effects);
    // The reader keeps a message cut off by the read for the next call; a false from run stops the
    // loop, so messages after a session end are never handled.
    for (const auto& message : session.reader.feed(read, moreComing)) {
        if (!interpreter.run(message)) {
            break;
        }
    }
    dropRepeatedBoxes(effects);
    return effects;
}

std::vector<Effect> connectionLost() {
    // The same sound and view text as a closing notice, without a log line or a refusal reason;
    // EndSession{} carries SessionEnd::Lost by default.
    return {PlaySound{"DISCONNECT"},
            SetChatText{hostSays(QCoreApplication::translate("Chat", "connection closed."))},
            EndSession{}};
}

} // namespace tessel::client
