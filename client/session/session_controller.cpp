/*
 * Drives a session in the Qt shell: it signs on, sends typed lines and carries out the effects the
 * receive interpreter decides. Each read from the connection is interpreted and queued in
 * pending_, and applyPending applies the queue in order until it empties, a pause is running or
 * the session ends. Just before an effect is applied it may raise a desktop note, whose key lets a
 * click lead back to the line or whisper. Once ended_ is set, reads and the closed signal are
 * ignored until signedOnAgain clears it.
 */
#include "client/session/session_controller.h"

#include "client/session/chat_log.h"
#include "client/session/dialog_lines.h"
#include "client/session/local_text.h"
#include "client/session/outgoing_line.h"
#include "client/session/receive_interpreter.h"
#include "client/session/wave_file.h"
#include "protocol/client_messages.h"
#include "protocol/messages.h"
#include "protocol/text_match.h"
#include "protocol/text_rules.h"
#include "tessel/version.h"

namespace tessel::client {

namespace {

// Converts protocol::visibleText's form of the text into a QString for display.
QString shown(const std::string& text) {
    return QString::fromStdString(protocol::visibleText(text));
}

} // namespace

SessionController::SessionController(ChatView& view, SessionState& session,
                                     ChatConnection& connection, Outbox& outbox,
                                     RoomChange& roomChange, platform::Prompts& prompts,
                                     platform::SoundPlayer& sounds, std::function<int()> rollDie,
                                     QObject* parent)
    : QObject(parent), view_(view), session_(session), connection_(connection), outbox_(outbox),
      roomChange_(roomChange), prompts_(prompts), sounds_(sounds), rollDie_(std::move(rollDie)) {
    // When the pause ends, reading resumes and the effects left queued behind PauseReading are
    // applied.
    pause_.setSingleShot(true);
    connect(&pause_, &QTimer::timeout, this, [this] {
        connection_.resumeReading();
        applyPending();
    });
    connect(&connection_, &ChatConnection::messageReceived, this, &SessionController::received);
    connect(&connection_, &ChatConnection::closed, this, [this] {
        // A session already ended by a closing or kick notice is not ended a second time when the
        // connection then closes.
        if (!ended_) {
            for (auto& effect : connectionLost()) {
                pending_.push_back(std::move(effect));
            }
            applyPending();
        }
    });
}

void SessionController::signedOn() {
    // A fresh sign-on resets admission, history and refusal, and clears the reader of any message
    // cut short on an earlier connection.
    session_.admitted = false;
    session_.historyOffered = false;
    session_.refusal.reset();
    session_.reader.clear();
    view_.showChatText(hostSays(tr("now connected for chatting")));
    showSecurity();
    sendLogin();
}

void SessionController::signedOnAgain() {
    // Clearing ended_ lets reads through again and clearing pending_ drops effects left from the
    // lost session; the reconnected line waits for received.
    ended_ = false;
    pending_.clear();
    session_.admitted = false;
    session_.historyOffered = false;
    session_.refusal.reset();
    roomChange_.signedOnAgain();
    showSecurity();
    sendLogin();
    announceReconnected_ = true;
}

void SessionController::showSecurity() {
    showStatus(connection_.isEncrypted()
                   ? hostSays(tr("this connection is encrypted (%1)."),
                              {connection_.securityName().toStdString()})
                   : hostSays(tr("this connection is not encrypted: no encrypted "
                                 "connection could be made, so others on the network can read "
                                 "the chat.")));
}

void SessionController::sendLogin() {
    outbox_.login();
}

void SessionController::showStatus(const std::string& line) {
    apply(effects::AppendLine{line, true, true, false, session_.options.colour, {}});
}

void SessionController::sendTypedLine() {
    // seedDice_ runs before the line is built, so it is done before rollDie_ is handed to
    // typedLine.
    if (seedDice_) {
        seedDice_();
    }
    const auto line = outbox_.typedLine(view_.typedText(), session_.options, rollDie_);
    if (!line.refusal.empty()) {
        // Told where the user looks; what was typed stays to be mended.
        showStatus(protocol::hostLine(line.refusal));
    }
    if (line.clearInput) {
        view_.clearTypedText();
    }
    if (line.beep) {
        sounds_.play(QStringLiteral("BEEP"));
    }
}

void SessionController::received(const std::string& read, bool moreComing) {
    if (ended_) {
        return;
    }
    const bool wasAdmitted = session_.admitted;
    for (auto& effect : interpretRead(read, session_, session_.options, moreComing)) {
        pending_.push_back(std::move(effect));
    }
    applyPending();
    // admitted is emitted only on the change from not admitted to admitted within this read.
    if (!wasAdmitted && session_.admitted) {
        emit admitted();
    }
    // Said once the user is back where they were, after the room's own lines.
    if (announceReconnected_ && !roomChange_.isReturning() && !session_.pendingRoom) {
        announceReconnected_ = false;
        showStatus(hostSays(tr("reconnected")));
    }
}

void SessionController::applyPending() {
    // Stops while the pause timer runs and when apply returns false, which PauseReading and
    // EndSession do; the pause timer's timeout calls this again.
    while (!pending_.empty() && !pause_.isActive()) {
        const effects::Effect effect = std::move(pending_.front());
        pending_.pop_front();
        // Every effect passes notifyIfAway just before it is applied, so notes follow the order of
        // the lines.
        notifyIfAway(effect);
        if (!apply(effect)) {
            return;
        }
    }
}

QString SessionController::noteKey(bool whisper, const std::string& sender) {
    // A key is the kind and the sender, e.g. "whisper:Ann" or "line:Ann"; setNotifier splits it
    // back at the first colon.
    return (whisper ? QStringLiteral("whisper:") : QStringLiteral("line:")) +
           QString::fromStdString(sender);
}

void SessionController::setNotifier(platform::Notifier* notifier) {
    notifier_ = notifier;
    if (notifier_ == nullptr) {
        return;
    }
    // A click on a note leads to what it told of.
    notifier_->onActivated([this](const QString& key) {
        const bool whisper = key.startsWith(QLatin1String("whisper:"));
        // Everything after the kind, whatever the nickname holds.
        const QString sender = key.mid(key.indexOf(QLatin1Char(':')) + 1);
        emit noteOpened(whisper, sender.toStdString());
    });
}

void SessionController::chatRead() {
    if (notifier_ == nullptr) {
        return;
    }
    // The lines that named the user are in the chat view now.
    for (const QString& key : linesNoted_) {
        notifier_->withdraw(key);
    }
    linesNoted_.clear();
}

void SessionController::conversationRead(const std::string& partner) {
    if (notifier_ != nullptr) {
        // Only this partner's whisper note is withdrawn; line notes wait for chatRead.
        notifier_->withdraw(noteKey(true, partner));
    }
}

void SessionController::notifyIfAway(const effects::Effect& effect) {
    if (notifier_ == nullptr || !session_.options.desktopNotifications) {
        return;
    }
    // NotificationPolicy decides from the effect, the session, whether the chat is active and the
    // current time; line notes are remembered so chatRead can withdraw them.
    const auto note = notifications_.consider(effect, session_, view_.isChatActive(),
                                              NotificationPolicy::Clock::now());
    if (note) {
        notifier_->notify({noteKey(note->whisper, note->sender), shown(note->sender),
                           QString::fromStdString(note->text)});
        if (!note->whisper) {
            linesNoted_.insert(noteKey(false, note->sender));
        }
        view_.drawAttention();
    }
}

bool SessionController::apply(const effects::Effect& effect) {
    using namespace effects;
    return std::visit(Overloaded{
                          [this](const AppendLine& e) {
                              // e.log holds the logging option as it was when the interpreter
                              // built the line; status lines from showStatus are never logged.
                              if (e.log) {
                                  appendToChatLog(e.line);
                              }
                              view_.showChatLine(e.line, e.withLimits, e.colour);
                              if (e.scroll) {
                                  view_.scrollChatToEnd();
                              }
                              return true;
                          },
                          [this](const AppendHistory& e) {
                              view_.showEarlierLine(e.line, e.saidAt);
                              return true;
                          },
                          [this](const AskHistory&) {
                              outbox_.historyRequest();
                              return true;
                          },
                          [this](const SetChatText& e) {
                              view_.showChatText(e.text);
                              return true;
                          },
                          [](const WriteLog& e) {
                              appendToChatLog(e.text);
                              return true;
                          },
                          [this](const RebuildPeople& e) {
                              // Every people list is passed to roomChange_ first, so after a
                              // reconnect the return to the former room is requested on the first
                              // list applied.
                              roomChange_.peopleListed();
                              view_.showPeople(e.members);
                              return true;
                          },
                          [this](const RemovePeople& e) {
                              view_.removePeople(e.name);
                              return true;
                          },
                          [this](const ListRooms& e) {
                              emit roomsListed(e.rooms);
                              return true;
                          },
                          [this](const Whisper& e) {
                              emit whisperReceived(shown(e.title), shown(e.line), e.partner);
                              return true;
                          },
                          [this](const SetInputEnabled& e) {
                              view_.setTypingEnabled(e.enabled);
                              return true;
                          },
                          [this](const ShowBox& e) {
                              // Nothing more is read while the box is open.
                              connection_.holdReading();
                              prompts_.tell(shown(e.caption), shown(e.text),
                                            platform::Prompts::Icon::Warning);
                              connection_.resumeReading();
                              return true;
                          },
                          [this](const NicknameAssigned& e) {
                              // Reading is held around the nickname notice as well, whether the
                              // custom callback or the default information box shows it.
                              connection_.holdReading();
                              if (nicknameNotice_) {
                                  nicknameNotice_(shown(e.nickname));
                              } else {
                                  prompts_.tell(QString::fromLatin1(version::kChatTitle),
                                                shown(nicknameNoticeText(e.nickname)),
                                                platform::Prompts::Icon::Information);
                              }
                              connection_.resumeReading();
                              return true;
                          },
                          [this](const PlaySound& e) {
                              sounds_.play(QString::fromStdString(e.name));
                              return true;
                          },
                          [this](const PlayWaveFile& e) {
                              const QString path = shown(e.path);
                              // A path named by the server is played only when isPlayableWaveFile
                              // accepts it.
                              if (isPlayableWaveFile(path)) {
                                  sounds_.play(path);
                              }
                              return true;
                          },
                          [this](const PauseReading& e) {
                              // Returning false leaves the rest of pending_ for the pause timer to
                              // apply.
                              connection_.holdReading();
                              pause_.start(e.milliseconds);
                              return false;
                          },
                          [this](const EndSession& e) {
                              // ended_ turns away further reads, and clearing the queue drops
                              // anything after the end before sessionEnded is emitted.
                              ended_ = true;
                              pending_.clear();
                              emit sessionEnded(e.why);
                              return false;
                          },
                      },
                      effect);
}

} // namespace tessel::client
