#include "client/session/receive_interpreter.h"

#include "protocol/client_messages.h"
#include "protocol/list_parsers.h"
#include "protocol/text_match.h"

#include <array>
#include <string_view>

namespace tessel::client {

namespace {

using namespace effects;
using protocol::TextContains;

bool contains(const std::string& text, std::string_view needle) {
    return TextContains(text, needle) != 0;
}

// The text after the first occurrence of needle, or nothing.
std::optional<std::string> after(const std::string& text, std::string_view needle) {
    const int position = TextContains(text, needle);
    if (position == 0) {
        return std::nullopt;
    }
    return text.substr(static_cast<std::size_t>(position) - 1 + needle.size());
}

std::string upTo(const std::string& text, std::string_view delimiter) {
    const int position = TextContains(text, delimiter);
    return position == 0 ? text : text.substr(0, static_cast<std::size_t>(position) - 1);
}

class Interpreter {
public:
    Interpreter(const std::string& read, SessionState& session, const ChatOptions& options)
        : read_(read), working_(read), session_(session), options_(options) {}

    std::vector<Effect> run() {
        if (closingNotice()) {
            return std::move(effects_);
        }
        // The first test that matches decides; most go on to the room step.
        if (!duplicateName() && !kickNotice() && !disconnectNotice() && !onlineAnswer() &&
            !hostMessage() && !roomListReply()) {
            whisper();
        }
        if (!ended_) {
            roomStep();
        }
        return std::move(effects_);
    }

private:
    void log(const std::string& text) {
        if (options_.logChat) {
            effects_.push_back(WriteLog{text});
        }
    }

    void append(const std::string& line, bool withLimits, bool scroll) {
        effects_.push_back(AppendLine{line, withLimits, scroll, options_.logChat, options_.colour});
    }

    void incomingSound(const std::string& text) {
        if (holdsLaughter(text)) {
            if (options_.laughterSound) {
                effects_.push_back(PlaySound{"LOL"});
            }
        } else if (options_.incomingBeep) {
            effects_.push_back(PlaySound{"BEEP"});
        }
    }

    void clearTexts() {
        read_.clear();
        working_.clear();
    }

    bool closingNotice() {
        // The server says goodbye as "<Vorovaz> connection closed."; the same words
        // under the host's own tag end the session too.
        if (!contains(working_, "<vexhost> connection closed") &&
            !contains(working_, "<Vorovaz> connection closed")) {
            return false;
        }
        log(working_);
        effects_.push_back(PlaySound{"DISCONNECT"});
        effects_.push_back(SetChatText{"<vexhost> connection closed."});
        effects_.push_back(EndSession{});
        ended_ = true;
        return true;
    }

    bool duplicateName() {
        if (!contains(working_, "<ERR-DUPENAME> ")) {
            return false;
        }
        const std::string rest = working_.size() > 15 ? working_.substr(15) : std::string();
        const auto open = rest.find('(');
        session_.nickname = open == std::string::npos ? std::string() : rest.substr(0, open);
        effects_.push_back(NicknameAssigned{session_.nickname});
        return true;
    }

    bool kickNotice() {
        if (!contains(working_, "<vexhost>") || !contains(working_, "has been kicked.")) {
            return false;
        }
        log(working_);
        if (contains(working_, session_.nickname)) {
            effects_.push_back(PlaySound{"DISCONNECT"});
            effects_.push_back(SetChatText{"<vexhost> you have been kicked."});
            effects_.push_back(EndSession{});
            ended_ = true;
            return true;
        }
        removeNamed("has been kicked.");
        append(working_, true, false);
        clearTexts();
        return true;
    }

    bool disconnectNotice() {
        if (!contains(working_, "<vexhost>") || !contains(working_, "has disconnected.")) {
            return false;
        }
        log(working_);
        removeNamed("has disconnected.");
        append(working_, true, false);
        clearTexts();
        return true;
    }

    // The name runs from after the first blank up to the end marker.
    void removeNamed(std::string_view endMarker) {
        const auto blank = working_.find(' ');
        const std::string rest =
            blank == std::string::npos ? std::string() : working_.substr(blank + 1);
        effects_.push_back(RemovePeople{upTo(rest, endMarker)});
    }

    bool onlineAnswer() {
        if (!contains(read_, "<ONLINE?") || !contains(read_, session_.nickname)) {
            return false;
        }
        const auto question = read_.find('?');
        const auto close = read_.find('>');
        const std::string asked =
            (question != std::string::npos && close != std::string::npos && close > question)
                ? read_.substr(question + 1, close - question - 1)
                : std::string();
        if (!contains(asked, session_.nickname)) {
            const std::string text = contains(read_, "NO")
                                         ? "Sorry, " + asked + " is not connected to Tessel Chat."
                                         : asked + " is currently connected to Tessel Chat.";
            effects_.push_back(ShowBox{"Tessel Chat 6.5", text});
        }
        return true;
    }

    bool hostMessage() {
        if (!contains(read_, "<vexhost> message:")) {
            return false;
        }
        append(working_, true, false);
        incomingSound(working_);
        clearTexts();
        return true;
    }

    bool roomListReply() {
        if (!contains(working_, "<GETROOMS:")) {
            return false;
        }
        effects_.push_back(PauseReading{kRoomListPauseMs});
        const auto request =
            protocol::composeRoomListRequest(session_.nickname, session_.characterNumber);
        if (request) {
            if (const auto rest = after(working_, *request)) {
                effects_.push_back(ListRooms{protocol::parseRoomList(*rest)});
            }
        }
        return true;
    }

    void whisper() {
        if (!contains(read_, "<WHISP>") || (!contains(read_, "TO:" + session_.nickname) &&
                                            !contains(read_, "FROM: " + session_.nickname))) {
            return;
        }
        const std::string text = read_;
        const std::string fromOn = after(text, "FROM:").value_or("");
        const std::string sender = upTo(fromOn.empty() ? fromOn : fromOn.substr(1), ">");
        const std::string partner = contains(sender, session_.nickname)
                                        ? upTo(after(text, "TO:").value_or(""), ">")
                                        : sender;
        const std::string line = after(fromOn, ";").value_or("");
        effects_.push_back(Whisper{"Private Message [" + partner + "]", line});
        if (options_.whisperingSound) {
            effects_.push_back(PlaySound{"PSST"});
        }
        log(text);
    }

    void roomStep() {
        const std::string prefix = "<CURROOM:" + session_.currentRoom + ">";
        const auto body = after(working_, prefix);
        if (!body) {
            return;
        }
        // A line that lost its end marker in transit runs to the end of the read.
        const std::string line = upTo(*body, "<END>");
        if (contains(line, "<ADDN>") || contains(line, "ADDN>")) {
            effects_.push_back(RebuildPeople{protocol::parseMemberList(line)});
            return;
        }
        if (const auto sound = after(line, "<vexhost> wav being played: ")) {
            append(line, false, false);
            std::string path = sound->substr(0, 227);
            while (!path.empty() && path.back() == ' ') {
                path.pop_back();
            }
            effects_.push_back(PlayWaveFile{path});
            return;
        }
        if (contains(read_, session_.nickname + " has been choked.")) {
            effects_.push_back(SetInputEnabled{false});
            effects_.push_back(ShowBox{"you have been choked",
                                       "you have been choked by an anonymous user!\nyou can no "
                                       "longer participate in chat-you are a spectator."});
            return;
        }
        if (contains(read_, session_.nickname + " has been unchoked.")) {
            effects_.push_back(SetInputEnabled{true});
            return;
        }
        if (!contains(line, "<WHISP>")) {
            append(line, true, true);
            incomingSound(line);
            clearTexts();
        }
    }

    std::string read_;
    std::string working_;
    SessionState& session_;
    const ChatOptions& options_;
    std::vector<Effect> effects_;
    bool ended_ = false;
};

} // namespace

bool holdsLaughter(const std::string& text) {
    static constexpr std::array<std::string_view, 5> kLaughter = {"LOL", "HEH", "HAH", "ROFL",
                                                                  "LMAO"};
    for (const auto word : kLaughter) {
        if (contains(text, word)) {
            return true;
        }
    }
    return false;
}

std::vector<Effect> interpretRead(const std::string& read, SessionState& session,
                                  const ChatOptions& options) {
    return Interpreter(read, session, options).run();
}

std::vector<Effect> connectionLost() {
    return {PlaySound{"DISCONNECT"}, SetChatText{"<vexhost> connection closed."}, EndSession{}};
}

} // namespace tessel::client
