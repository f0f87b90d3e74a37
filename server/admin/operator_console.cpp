/*
 * Turns one typed operator line into an action on the chat listener or the ban keeper, and returns
 * an Answer of lines to show. run trims the line, lowercases its first word as the command and
 * hands what follows to a helper for that command. Each helper checks its arguments, calls
 * listener_ or bans_, and answers through say for a plain line or failure for a line marked
 * "error: " with failed set. Commands that take no arguments match only when nothing follows them.
 * The stop command only raises the Answer's stop flag, and reload and the history hook work only
 * through callbacks the owner sets beforehand.
 */
#include "server/admin/operator_console.h"

#include "protocol/message_fields.h"
#include "protocol/notices.h"
#include "protocol/text_encoding.h"
#include "protocol/text_rules.h"
#include "server/admin/kept_state.h"
#include "server/admin/operator_commands.h"
#include "server/core/operator_text.h"
#include "server/core/room_edit_errors.h"

namespace tessel::server {

namespace {

// Converts text in its wire form, such as a user tag or a room name, into display text before it
// goes into an answer line.
QString shown(const std::string& text) {
    return QString::fromStdString(protocol::displayTextFromWire(text));
}

// A one-line answer, with failed and stop left false.
OperatorConsole::Answer say(const QString& line) {
    return {{line}};
}

// A command that could not be done, and why.
OperatorConsole::Answer failure(const QString& why) {
    // The braces fill Answer's fields in order: the lines first, then failed set to true.
    return {{QStringLiteral("error: ") + why}, true};
}

} // namespace

// Built from kOperatorCommands, so the console's help keeps the table's order, and both "ban"
// forms appear as separate lines.
QStringList OperatorConsole::commands() {
    QStringList lines;
    for (const auto& command : kOperatorCommands) {
        lines << QString::fromStdString(helpLineOf(command));
    }
    return lines;
}

OperatorConsole::Answer OperatorConsole::run(const QString& commandLine) {
    // Trimming first keeps leading blanks from emptying the first word. For example, "  kick  bob
    // " gives the command "kick", and the trimmed rest gives "bob".
    const QString line = commandLine.trimmed();
    const QString command = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
    // An empty or all-blank line gets no lines and no failure, so nothing is shown.
    if (command.isEmpty()) {
        return {};
    }
    // Commands without arguments match only when rest is empty. "who x" falls through to the
    // unknown-command failure at the end.
    if (command == QLatin1String("who") && rest.isEmpty()) {
        return {who()};
    }
    if (command == QLatin1String("rooms") && rest.isEmpty()) {
        return {rooms()};
    }
    if (command == QLatin1String("say")) {
        if (rest.isEmpty()) {
            return failure(QStringLiteral("say what? (say TEXT)"));
        }
        // Host text is checked before it is sent, and the problem text is placed after "the text"
        // in the failure.
        if (const auto problem = operatorTextProblem(rest.toStdString())) {
            return failure(
                QStringLiteral("not said: the text %1").arg(QString::fromStdString(*problem)));
        }
        listener_.sendHostMessage(rest);
        return say(QStringLiteral("said to everyone"));
    }
    if (command == QLatin1String("kick")) {
        return kick(rest);
    }
    if (command == QLatin1String("ban")) {
        return ban(rest);
    }
    if (command == QLatin1String("unban")) {
        if (rest.isEmpty()) {
            return failure(QStringLiteral("unban whom? (unban NAME or unban ADDRESS)"));
        }
        // The answer depends on what lift returns, and the operator's text is echoed exactly as
        // typed.
        return bans_.lift(rest) ? say(QStringLiteral("lifted the ban on %1").arg(rest))
                                : failure(QStringLiteral("nothing called %1 is banned").arg(rest));
    }
    if (command == QLatin1String("bans") && rest.isEmpty()) {
        return {bans()};
    }
    if (command == QLatin1String("choke")) {
        // "choke" takes a time and a reason through timedChoke, while "unchoke" goes through choke
        // with false.
        return timedChoke(rest);
    }
    if (command == QLatin1String("unchoke")) {
        return choke(rest, false);
    }
    if (command == QLatin1String("whispers")) {
        return whispers(rest);
    }
    if (command == QLatin1String("announce")) {
        return announce(rest);
    }
    if (command == QLatin1String("history")) {
        return clearHistory(rest);
    }
    if (command == QLatin1String("room")) {
        return roomEdit(rest);
    }
    if (command == QLatin1String("fingerprint") && rest.isEmpty()) {
        // An empty fingerprint is taken to mean that no TLS port is open.
        const QString fingerprint = listener_.tlsFingerprint();
        return fingerprint.isEmpty()
                   ? failure(QStringLiteral("this server has no TLS port"))
                   : say(QStringLiteral("TLS certificate fingerprint %1").arg(fingerprint));
    }
    if (command == QLatin1String("reload") && rest.isEmpty()) {
        // reload_ comes from setReload. Without it, the command fails instead of silently doing
        // nothing.
        return reload_ ? reload_()
                       : failure(QStringLiteral("this server reads no configuration file"));
    }
    if (command == QLatin1String("stop") && rest.isEmpty()) {
        // The third field sets stop. The console itself ends nothing: the caller of run acts on
        // the flag.
        return {{QStringLiteral("stopping: everyone is told goodbye")}, false, true};
    }
    if (command == QLatin1String("help") && rest.isEmpty()) {
        return {commands()};
    }
    // The whole trimmed line is quoted, arguments included. For example, "who x" is reported as
    // unknown command "who x".
    return failure(QStringLiteral("unknown command \"%1\"; type help for the commands").arg(line));
}

namespace {
// Each door tag carries two leading spaces, so a plain connection adds nothing to its who line.
QString doorOf(const Slot& slot) {
    return (slot.encrypted ? QStringLiteral("  encrypted") : QString()) +
           (slot.web ? QStringLiteral("  web") : QString());
}
} // namespace

QStringList OperatorConsole::who() const {
    QStringList lines;
    const ServerState& state = listener_.state();
    // Slot numbers start at 1, so the loop runs up to the size of the table inclusive.
    for (int slot = 1; slot <= static_cast<int>(state.connectionSlots.size()); ++slot) {
        const Slot& entry = state.slotAt(slot);
        if (!entry.connected) {
            continue;
        }
        // A connected slot with no user tag has not signed on yet, so it has no name or room to
        // show.
        if (entry.userTag.empty()) {
            lines << QStringLiteral("slot %1  %2  (not signed on)%3")
                         .arg(slot)
                         .arg(QString::fromStdString(entry.address), doorOf(entry));
            continue;
        }
        // A user in no room gets an empty room name, so the line ends in "in" with nothing after
        // it.
        const int room = state.roomOf(entry.userTag);
        lines << QStringLiteral("slot %1  %2  %3  in %4%5")
                     .arg(slot)
                     .arg(QString::fromStdString(entry.address), shown(entry.userTag),
                          room < 0 ? QString()
                                   : shown(state.rooms[static_cast<std::size_t>(room)].name),
                          doorOf(entry));
    }
    // The placeholder line stands in for an empty list, so the operator always sees an answer.
    return lines.isEmpty() ? QStringList{QStringLiteral("nobody is connected")} : lines;
}

QStringList OperatorConsole::rooms() const {
    QStringList lines;
    const ServerState& state = listener_.state();
    for (const Room& room : state.rooms) {
        QStringList members;
        // Members are listed in user-list order, each shown by the nickname taken from its tag.
        for (const auto& tag : membersInUserListOrder(state.connectionSlots, room)) {
            members << shown(protocol::nicknameOfUserTag(tag));
        }
        lines << shown(room.name) + QStringLiteral(": ") +
                     (members.isEmpty() ? QStringLiteral("(empty)")
                                        : members.join(QStringLiteral(", ")));
    }
    // An empty room table is read as not serving: the router's stop clears the rooms, and its
    // start always adds the Lobby.
    return lines.isEmpty() ? QStringList{QStringLiteral("no rooms: the server is not serving")}
                           : lines;
}

OperatorConsole::Answer OperatorConsole::kick(const QString& nickname) {
    if (nickname.isEmpty()) {
        return failure(QStringLiteral("kick whom? (kick NAME)"));
    }
    // Slot 0 means nobody is signed on under that nickname.
    const int slot = listener_.state().slotOfNickname(nickname.toStdString());
    if (slot == 0) {
        return failure(QStringLiteral("nobody called %1 is signed on").arg(nickname));
    }
    // The name is read before kickSlot, because kicking clears the slot's user tag in the router.
    const QString name = shown(protocol::nicknameOfUserTag(listener_.state().slotAt(slot).userTag));
    listener_.kickSlot(slot);
    return say(QStringLiteral("kicked %1").arg(name));
}

OperatorConsole::Answer OperatorConsole::ban(const QString& arguments) {
    const QString target = arguments.section(QLatin1Char(' '), 0, 0);
    const QString time = arguments.section(QLatin1Char(' '), 1).trimmed();
    if (target.isEmpty()) {
        return failure(QStringLiteral("ban whom? (ban NAME [TIME] or ban ADDRESS [TIME])"));
    }
    std::optional<QDateTime> until;
    // Without a time, until stays empty, and the ban lasts until it is lifted.
    if (!time.isEmpty()) {
        const auto duration = parseBanDuration(time);
        if (!duration) {
            return failure(QStringLiteral("a time reads like 30m, 2h or 7d, not \"%1\"").arg(time));
        }
        // addSecs takes the duration's count as seconds, so the end is stored in UTC.
        until = QDateTime::currentDateTimeUtc().addSecs(duration->count());
    }
    // The wording is built before the target is parsed, so all three kinds of ban report their end
    // the same way.
    const QString lasting = until ? QStringLiteral(" until %1").arg(until->toString(Qt::ISODate))
                                  : QStringLiteral(" until lifted");
    // A target that parses as an address or a network is banned as such, a malformed one is
    // refused with the parser's error, and anything else is treated as a nickname.
    const BanTarget parsed = parseBanTarget(target);
    if (!parsed.error.isEmpty()) {
        return failure(QStringLiteral("not banned: ") + parsed.error);
    }
    if (const auto& address = parsed.address) {
        bans_.add({Ban::Kind::Address, *address, until});
        return say(QStringLiteral("banned %1%2").arg(*address, lasting));
    }
    // Nobody signed on under the name means only a nickname ban is recorded. A signed-on user goes
    // through banSlot, whose returned text names the user in the reply.
    const int slot = listener_.state().slotOfNickname(target.toStdString());
    if (slot == 0) {
        bans_.add({Ban::Kind::Nickname, target, until});
        return say(QStringLiteral("banned %1%2").arg(target, lasting));
    }
    return say(QStringLiteral("banned %1%2").arg(bans_.banSlot(slot, until), lasting));
}

QStringList OperatorConsole::bans() const {
    // describeBans formats whatever the ban list holds, and an empty result is replaced with one
    // line.
    const QStringList lines = describeBans(bans_.list().bans());
    return lines.isEmpty() ? QStringList{QStringLiteral("nobody is banned")} : lines;
}

OperatorConsole::Answer OperatorConsole::choke(const QString& nickname, bool choked) {
    // The verb only shapes the error text for "choke" or "unchoke".
    const QString verb = choked ? QStringLiteral("choke") : QStringLiteral("unchoke");
    if (nickname.isEmpty()) {
        return failure(QStringLiteral("%1 whom? (%1 NAME)").arg(verb));
    }
    const int slot = listener_.state().slotOfNickname(nickname.toStdString());
    // Unchoking a name that nobody uses still lifts a choke kept for that name.
    if (slot == 0 && !choked) {
        // A choke is kept for the name, for whoever signs on under it.
        if (listener_.controls().unchoke(nickname.toStdString())) {
            listener_.logNotice("the operator lifted the choke on " + nickname.toStdString());
            return say(QStringLiteral("lifted the choke on %1").arg(nickname));
        }
        return failure(QStringLiteral("nobody called %1 is signed on or choked").arg(nickname));
    }
    if (slot == 0) {
        return failure(QStringLiteral("nobody called %1 is signed on").arg(nickname));
    }
    // Unchoking a signed-on user sends the room's choke notice, and in the router it also drops
    // the kept choke.
    listener_.chokeSlot(slot, choked);
    return say(QStringLiteral("%1 %2").arg(
        choked ? QStringLiteral("choked") : QStringLiteral("unchoked"),
        shown(protocol::nicknameOfUserTag(listener_.state().slotAt(slot).userTag))));
}

OperatorConsole::Answer OperatorConsole::timedChoke(const QString& arguments) {
    const QString nickname = arguments.section(QLatin1Char(' '), 0, 0);
    // At first the reason holds everything after the name. The first word of it may still prove to
    // be a time.
    QString reason = arguments.section(QLatin1Char(' '), 1).trimmed();
    if (nickname.isEmpty()) {
        return failure(QStringLiteral("choke whom? (choke NAME [TIME] [REASON])"));
    }
    const int slot = listener_.state().slotOfNickname(nickname.toStdString());
    if (slot == 0) {
        return failure(QStringLiteral("nobody called %1 is signed on").arg(nickname));
    }
    std::int64_t seconds = 0;
    const QString first = reason.section(QLatin1Char(' '), 0, 0);
    // Only the first word is tried as a time. "choke bob 10m spam" chokes for the parsed span with
    // the reason "spam", while "choke bob spam" leaves seconds at 0 and keeps "spam" as the whole
    // reason.
    if (const auto duration = parseBanDuration(first); duration && !first.isEmpty()) {
        seconds = duration->count();
        reason = reason.section(QLatin1Char(' '), 1).trimmed();
    }
    // The limit counts UTF-8 bytes, not characters, so accented or non-Latin reasons reach it
    // sooner.
    if (reason.toUtf8().size() > static_cast<qsizetype>(protocol::notice::kMaxChokeReason)) {
        return failure(QStringLiteral("a reason may be at most %1 bytes long")
                           .arg(protocol::notice::kMaxChokeReason));
    }
    if (const auto problem = operatorTextProblem(reason.toStdString())) {
        return failure(QStringLiteral("the reason %1").arg(QString::fromStdString(*problem)));
    }
    // Zero seconds is stored as a choke with no end, which lasts until it is lifted.
    listener_.chokeSlotFor(slot, seconds, reason.toStdString());
    const QString lasting =
        seconds > 0 ? QStringLiteral(" for %1").arg(first) : QStringLiteral(" until unchoked");
    return say(QStringLiteral("choked %1%2%3")
                   .arg(shown(protocol::nicknameOfUserTag(listener_.state().slotAt(slot).userTag)),
                        lasting, reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

OperatorConsole::Answer OperatorConsole::whispers(const QString& arguments) {
    const QString state = arguments.section(QLatin1Char(' '), 0, 0).toLower();
    const QString room = arguments.section(QLatin1Char(' '), 1).trimmed();
    if (state != QLatin1String("off") && state != QLatin1String("on")) {
        return failure(QStringLiteral("whispers off [ROOM] or whispers on [ROOM]"));
    }
    std::string name;
    if (!room.isEmpty()) {
        // The room's stored name, not the typed spelling, is handed on and reported.
        const int index = listener_.state().roomNamed(room.toStdString());
        if (index < 0) {
            return failure(QStringLiteral("there is no room called %1").arg(room));
        }
        name = listener_.state().rooms[static_cast<std::size_t>(index)].name;
    }
    const bool on = state == QLatin1String("on");
    // An empty name turns whispers off or on everywhere, not in one room.
    listener_.controls().setWhispers(on, name);
    const QString where = name.empty() ? QStringLiteral("everywhere")
                                       : QStringLiteral("in ") + QString::fromStdString(name);
    const QString said = QStringLiteral("private messages are turned %1 %2")
                             .arg(on ? QStringLiteral("on") : QStringLiteral("off"), where);
    listener_.logNotice(("the operator turned private messages " +
                         std::string(on ? "on " : "off ") + where.toStdString()));
    return say(said);
}

OperatorConsole::Answer OperatorConsole::announce(const QString& text) {
    if (text.isEmpty()) {
        return failure(QStringLiteral("announce what? (announce TEXT, or announce clear)"));
    }
    // "announce clear" in any letter case clears the announcement instead of announcing the word
    // "clear".
    if (text.compare(QLatin1String("clear"), Qt::CaseInsensitive) == 0) {
        listener_.announce(std::nullopt);
        return say(QStringLiteral("the announcement is cleared"));
    }
    if (const auto problem = operatorTextProblem(text.toStdString())) {
        return failure(
            QStringLiteral("not announced: the text %1").arg(QString::fromStdString(*problem)));
    }
    listener_.announce(text.toStdString());
    return say(QStringLiteral("announced to everyone, and kept for whoever joins a room"));
}

OperatorConsole::Answer OperatorConsole::clearHistory(const QString& arguments) {
    const QString verb = arguments.section(QLatin1Char(' '), 0, 0).toLower();
    const QString room = arguments.section(QLatin1Char(' '), 1).trimmed();
    // Only "history clear" is accepted, so any other word after "history" gets the usage line.
    if (verb != QLatin1String("clear")) {
        return failure(QStringLiteral("history clear [ROOM]"));
    }
    if (room.isEmpty()) {
        listener_.history().clearAll();
        listener_.logNotice("the operator cleared the history of every room");
        // The hook is optional. Per its setter, it lets the owner keep the cleared history at
        // once.
        if (historyCleared_) {
            historyCleared_();
        }
        return say(QStringLiteral("the history of every room is cleared"));
    }
    const int index = listener_.state().roomNamed(room.toStdString());
    if (index < 0) {
        return failure(QStringLiteral("there is no room called %1").arg(room));
    }
    // The stored room name is used for clearing, logging and the answer.
    const std::string& name = listener_.state().rooms[static_cast<std::size_t>(index)].name;
    listener_.history().clear(name);
    listener_.logNotice("the operator cleared the history of " + name);
    if (historyCleared_) {
        historyCleared_();
    }
    return say(QStringLiteral("the history of %1 is cleared").arg(QString::fromStdString(name)));
}

OperatorConsole::Answer OperatorConsole::roomEdit(const QString& arguments) {
    const QString verb = arguments.section(QLatin1Char(' '), 0, 0).toLower();
    const QString name = arguments.section(QLatin1Char(' '), 1).trimmed();
    // Both accepted verbs overwrite this, and any other verb returns before it is read.
    ChatRouter::RoomEdit outcome = ChatRouter::RoomEdit::Done;
    if (verb == QLatin1String("add")) {
        outcome = listener_.addRoom(name);
    } else if (verb == QLatin1String("remove")) {
        const int room = listener_.state().roomNamed(name.toStdString());
        // An empty name is not refused here. Its index of -1 reaches removeRoom, and the refusal
        // text comes back from roomEditError.
        if (room < 0 && !name.isEmpty()) {
            return failure(QStringLiteral("there is no room called %1").arg(name));
        }
        outcome = listener_.removeRoom(room);
    } else {
        return failure(QStringLiteral("room add NAME or room remove NAME"));
    }
    // A room-edit error is reported as failed without the "error: " prefix.
    const std::string error = roomEditError(outcome);
    if (!error.empty()) {
        return Answer{{QString::fromStdString(error)}, true};
    }
    // The answer echoes the name as typed.
    return say(
        QStringLiteral("%1 the room %2")
            .arg(verb == QLatin1String("add") ? QStringLiteral("added") : QStringLiteral("removed"),
                 name));
}

} // namespace tessel::server
