#include "client/session/receive_interpreter.h"

#include "client/session/dialog_lines.h"
#include "protocol/client_messages.h"
#include "protocol/list_parsers.h"
#include "protocol/message_split.h"
#include "protocol/relayed_form.h"
#include "protocol/text_match.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessel::client {

namespace {

using namespace effects;
using protocol::startsWithNoCase;

constexpr std::string_view kHostPrefix = "<vexhost> ";
constexpr std::string_view kKicked = " has been kicked.";
constexpr std::string_view kDisconnected = " has disconnected.";

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// The NAME of a server notice "<vexhost> NAME has been kicked." that is the whole
// message; nothing for any other message.
std::optional<std::string_view> noticeName(std::string_view message, std::string_view ending) {
    message = withoutTrailingBlanks(message);
    if (!startsWithNoCase(message, kHostPrefix) || !protocol::endsWithNoCase(message, ending) ||
        message.size() <= kHostPrefix.size() + ending.size()) {
        return std::nullopt;
    }
    const auto name =
        message.substr(kHostPrefix.size(), message.size() - kHostPrefix.size() - ending.size());
    if (name.find(' ') != std::string_view::npos) {
        return std::nullopt;
    }
    return name;
}

// True when text holds name followed by phrase, with name standing as a word of
// its own (at the start, or after a blank or a closing bracket).
bool namesWholeBefore(std::string_view text, std::string_view name, std::string_view phrase) {
    const std::string needle = std::string(name) + std::string(phrase);
    std::size_t from = 0;
    while (from < text.size()) {
        const int found = protocol::TextContains(text.substr(from), needle);
        if (found == 0) {
            return false;
        }
        const std::size_t at = from + static_cast<std::size_t>(found) - 1;
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '>') {
            return true;
        }
        from = at + 1;
    }
    return false;
}

// Whether waiting can change the server's mind about a refused sign-on.
SessionEnd refusalKind(std::string_view reason) {
    return protocol::endsWithNoCase(reason, "try again later.") ? SessionEnd::RefusedForNow
                                                                : SessionEnd::RefusedForGood;
}

class Interpreter {
public:
    Interpreter(SessionState& session, const ChatOptions& options, std::vector<Effect>& effects)
        : session_(session), options_(options), effects_(effects) {}

    // Interprets one message; false once the session has ended.
    bool run(std::string_view message) {
        if (closingNotice(message) || ownKick(message)) {
            return false;
        }
        // Each kind is recognised by how the message starts; the first that
        // recognises it handles it, and a message of no kind changes nothing.
        for (const auto kind :
             {&Interpreter::duplicateName, &Interpreter::peopleNotice, &Interpreter::hostMessage,
              &Interpreter::onlineAnswer, &Interpreter::roomListReply, &Interpreter::whisper,
              &Interpreter::roomMessage}) {
            if ((this->*kind)(message)) {
                break;
            }
        }
        return true;
    }

private:
    void log(std::string_view text) {
        if (options_.logChat) {
            effects_.push_back(WriteLog{std::string(text)});
        }
    }

    void append(std::string_view line, bool withLimits, bool scroll) {
        effects_.push_back(
            AppendLine{std::string(line), withLimits, scroll, options_.logChat, options_.colour});
    }

    void incomingSound(std::string_view text) {
        if (holdsLaughter(std::string(text))) {
            if (options_.laughterSound) {
                effects_.push_back(PlaySound{"LOL"});
            }
        } else if (options_.incomingBeep) {
            effects_.push_back(PlaySound{"BEEP"});
        }
    }

    void endSession(std::string_view message, std::string viewText, SessionEnd why) {
        log(message);
        effects_.push_back(PlaySound{"DISCONNECT"});
        effects_.push_back(SetChatText{std::move(viewText)});
        effects_.push_back(EndSession{why});
    }

    bool closingNotice(std::string_view message) {
        // The server says goodbye as "<Vorovaz> connection closed."; the same words
        // under the host's own tag end the session too.
        if (!startsWithNoCase(message, "<Vorovaz> connection closed") &&
            !startsWithNoCase(message, "<vexhost> connection closed")) {
            return false;
        }
        if (!session_.admitted && session_.refusal) {
            // Said last, so the reason for the goodbye stays in view.
            const std::string reason = *session_.refusal;
            endSession(message, "<vexhost> connection closed.", refusalKind(reason));
            effects_.insert(effects_.end() - 1,
                            AppendLine{"<vexhost> " + reason, false, true, false, options_.colour});
            return true;
        }
        endSession(message, "<vexhost> connection closed.", SessionEnd::Lost);
        return true;
    }

    bool ownKick(std::string_view message) {
        const auto name = noticeName(message, kKicked);
        if (!name || !protocol::equalsNoCase(*name, session_.nickname)) {
            return false;
        }
        endSession(message, "<vexhost> you have been kicked.", SessionEnd::Kicked);
        return true;
    }

    bool duplicateName(std::string_view message) {
        constexpr std::string_view kTag = "<ERR-DUPENAME> ";
        if (!startsWithNoCase(message, kTag)) {
            return false;
        }
        const std::string_view rest = message.substr(kTag.size());
        const auto open = rest.find('(');
        session_.nickname = open == std::string_view::npos ? std::string() : rest.substr(0, open);
        effects_.push_back(NicknameAssigned{session_.nickname});
        // The member list the server sends next may have arrived in the same read.
        const auto close = rest.find(')');
        if (close != std::string_view::npos && close + 1 < rest.size()) {
            run(rest.substr(close + 1));
        }
        return true;
    }

    // Someone was kicked or left: they leave the people list.
    bool peopleNotice(std::string_view message) {
        auto name = noticeName(message, kKicked);
        if (!name) {
            name = noticeName(message, kDisconnected);
        }
        if (!name) {
            return false;
        }
        log(message);
        effects_.push_back(RemovePeople{std::string(*name)});
        append(message, true, false);
        return true;
    }

    bool hostMessage(std::string_view message) {
        if (!startsWithNoCase(message, "<vexhost> message:")) {
            return false;
        }
        if (!session_.admitted) {
            session_.refusal = std::string(
                withoutTrailingBlanks(message.substr(std::min<std::size_t>(19, message.size()))));
        }
        if (const auto& room = session_.pendingRoom) {
            // The server would not have this user there: the move is off.
            const std::string_view text =
                withoutTrailingBlanks(message.substr(std::min<std::size_t>(19, message.size())));
            if (protocol::equalsNoCase(text, *room + " is full.") ||
                startsWithNoCase(text, "The room name " + *room + " is not allowed")) {
                session_.pendingRoom.reset();
            }
        }
        append(message, true, false);
        incomingSound(message);
        return true;
    }

    // "<ONLINE?asked>asker<YES>": shown only to the asker, once per query it sent.
    bool onlineAnswer(std::string_view message) {
        if (!startsWithNoCase(message, "<ONLINE?")) {
            return false;
        }
        const bool yes = protocol::endsWithNoCase(message, "<YES>");
        if (!yes && !protocol::endsWithNoCase(message, "<NO>")) {
            return true;
        }
        const std::string_view fields = message.substr(8, message.size() - 8 - (yes ? 5 : 4));
        const auto close = fields.find('>');
        if (close == std::string_view::npos) {
            return true;
        }
        const std::string_view asked = fields.substr(0, close);
        if (!protocol::equalsNoCase(fields.substr(close + 1), session_.nickname)) {
            return true;
        }
        auto& pending = session_.pendingOnlineQueries;
        const auto query =
            std::find_if(pending.begin(), pending.end(), [&](const std::string& name) {
                return protocol::equalsNoCase(name, asked);
            });
        if (query == pending.end()) {
            return true;
        }
        pending.erase(query);
        // Whether oneself is online goes without saying.
        if (protocol::equalsNoCase(asked, session_.nickname)) {
            return true;
        }
        const std::string name(asked);
        effects_.push_back(ShowBox{"Tessel Chat 6.5",
                                   yes ? name + " is currently connected to Tessel Chat."
                                       : "Sorry, " + name + " is not connected to Tessel Chat."});
        return true;
    }

    bool roomListReply(std::string_view message) {
        if (!startsWithNoCase(message, "<GETROOMS:")) {
            return false;
        }
        const auto request =
            protocol::composeRoomListRequest(session_.nickname, session_.characterNumber);
        // Replies to other users' requests are not this client's business, so they
        // hold up nothing.
        if (request && startsWithNoCase(message, *request)) {
            effects_.push_back(PauseReading{kRoomListPauseMs});
            effects_.push_back(
                ListRooms{protocol::parseRoomList(std::string(message.substr(request->size())))});
        }
        return true;
    }

    bool whisper(std::string_view message) {
        if (!startsWithNoCase(message, "<WHISP>")) {
            return false;
        }
        const auto form = protocol::parseRelayedForm(message);
        if (!form || form->kind != protocol::RelayedKind::Whisper) {
            return true;
        }
        std::string_view partner;
        if (protocol::equalsNoCase(form->addressee, session_.nickname)) {
            partner = form->speaker;
        } else if (protocol::equalsNoCase(form->speaker, session_.nickname)) {
            partner = form->addressee;
        } else {
            return true;
        }
        // The line is the speaker's tag and the text: "<Bob> hi".
        const std::size_t lineStart =
            static_cast<std::size_t>(form->text.data() - message.data()) - form->speaker.size() - 2;
        effects_.push_back(Whisper{"Private Message [" + std::string(partner) + "]",
                                   std::string(message.substr(lineStart)), std::string(partner)});
        if (options_.whisperingSound) {
            effects_.push_back(PlaySound{"PSST"});
        }
        log(message);
        return true;
    }

    bool roomMessage(std::string_view message) {
        constexpr std::string_view kRoomTag = "<CURROOM:";
        if (!startsWithNoCase(message, kRoomTag)) {
            return false;
        }
        const auto close = message.find('>');
        if (close == std::string_view::npos) {
            return true;
        }
        const std::string_view room = message.substr(kRoomTag.size(), close - kRoomTag.size());
        if (session_.pendingRoom && protocol::equalsNoCase(room, *session_.pendingRoom) &&
            listsSelf(message.substr(close + 1))) {
            session_.currentRoom = *session_.pendingRoom;
            session_.pendingRoom.reset();
            effects_.push_back(SetChatText{nowChattingIn(session_.currentRoom)});
        }
        if (!protocol::equalsNoCase(room, session_.currentRoom)) {
            return true;
        }
        // A line that lost its end marker in transit runs to the end of the read.
        std::string_view line = message.substr(close + 1);
        if (const int end = protocol::TextContains(line, "<END>"); end != 0) {
            line = line.substr(0, static_cast<std::size_t>(end) - 1);
        }
        if (startsWithNoCase(line, "<ADDN>")) {
            if (!session_.admitted && listsSelf(line)) {
                session_.admitted = true;
                session_.refusal.reset();
            }
            effects_.push_back(RebuildPeople{protocol::parseMemberList(std::string(line))});
        } else if (startsWithNoCase(line, protocol::kSoundNoticePhrase)) {
            append(line, false, false);
            effects_.push_back(PlayWaveFile{std::string(
                withoutTrailingBlanks(line.substr(protocol::kSoundNoticePhrase.size(), 227)))});
        } else if (namesWholeBefore(line, session_.nickname, " has been choked.")) {
            effects_.push_back(SetInputEnabled{false});
            effects_.push_back(ShowBox{"you have been choked",
                                       "you have been choked by an anonymous user!\nyou can no "
                                       "longer participate in chat-you are a spectator."});
        } else if (namesWholeBefore(line, session_.nickname, " has been unchoked.")) {
            effects_.push_back(SetInputEnabled{true});
        } else {
            append(line, true, true);
            std::get<AppendLine>(effects_.back()).roomLine = true;
            incomingSound(line);
        }
        return true;
    }

    // True for a member list that names this user.
    bool listsSelf(std::string_view line) const {
        if (!startsWithNoCase(line, "<ADDN>")) {
            return false;
        }
        const auto members = protocol::parseMemberList(std::string(line));
        return std::any_of(members.begin(), members.end(), [&](const auto& member) {
            return protocol::equalsNoCase(member.nickname, session_.nickname);
        });
    }

    SessionState& session_;
    const ChatOptions& options_;
    std::vector<Effect>& effects_;
};

// A box stops reading until it is closed; the same box twice in a row would only
// make the user close it twice.
void dropRepeatedBoxes(std::vector<Effect>& effects) {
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
    return std::any_of(kLaughter.begin(), kLaughter.end(), [&](std::string_view word) {
        return protocol::TextContains(text, word) != 0;
    });
}

std::vector<Effect> interpretRead(const std::string& read, SessionState& session,
                                  const ChatOptions& options) {
    std::vector<Effect> effects;
    Interpreter interpreter(session, options, effects);
    for (const auto message : protocol::splitMessages(protocol::zeroTerminated(read))) {
        if (!interpreter.run(message)) {
            break;
        }
    }
    dropRepeatedBoxes(effects);
    return effects;
}

std::vector<Effect> connectionLost() {
    return {PlaySound{"DISCONNECT"}, SetChatText{"<vexhost> connection closed."}, EndSession{}};
}

} // namespace tessel::client
