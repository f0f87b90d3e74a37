/*
 * Parses operator command lines and carries them out on the ChatListener, answering with lines to
 * print and whether the server should stop. run splits off the first word, without regard to case,
 * and dispatches on it. who, rooms, stop and help take no argument: with one, they fall through to
 * the unknown-command error. kick, choke, unchoke and room remove look names up in the listener's
 * ServerState before acting through the listener, and a command that succeeds answers with no
 * lines.
 */
#include "server/net/operator_console.h"

#include "protocol/message_fields.h"
#include "protocol/text_encoding.h"
#include "server/core/room_edit_errors.h"

namespace tessel::server {

namespace {

// Wire text is converted to display text before it is shown to the operator.
QString shown(const std::string& text) {
    return QString::fromStdString(protocol::displayTextFromWire(text));
}

// A one-line answer that does not stop the server.
OperatorConsole::Answer say(const QString& line) {
    return {{line}, false};
}

} // namespace

QStringList OperatorConsole::commands() {
    return {QStringLiteral("who                 slot, address, user and room of every connection"),
            QStringLiteral("rooms               every room and its members"),
            QStringLiteral("say TEXT            a host message to everyone"),
            QStringLiteral("kick NAME           throws the user NAME out"),
            QStringLiteral("choke NAME          stops the user NAME from chatting"),
            QStringLiteral("unchoke NAME        lets the user NAME chat again"),
            QStringLiteral("room add NAME       adds a room"),
            QStringLiteral("room remove NAME    removes an empty room"),
            QStringLiteral("stop                says goodbye to everyone and ends the server"),
            QStringLiteral("help                this list")};
}

OperatorConsole::Answer OperatorConsole::run(const QString& commandLine) {
    const QString line = commandLine.trimmed();
    // For "kick   bob", command is "kick" and section(1) is "  bob", which trims to "bob", so runs
    // of spaces between words are harmless.
    const QString command = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
    // A blank line gives an empty answer, so nothing is printed.
    if (command.isEmpty()) {
        return {};
    }
    if (command == QLatin1String("who") && rest.isEmpty()) {
        return {who(), false};
    }
    if (command == QLatin1String("rooms") && rest.isEmpty()) {
        return {rooms(), false};
    }
    if (command == QLatin1String("say")) {
        if (rest.isEmpty()) {
            return say(QStringLiteral("error: say what? (say TEXT)"));
        }
        // Sending prints no confirmation.
        listener_.sendHostMessage(rest);
        return {};
    }
    if (command == QLatin1String("kick")) {
        return kick(rest);
    }
    if (command == QLatin1String("choke") || command == QLatin1String("unchoke")) {
        return choke(rest, command == QLatin1String("choke"));
    }
    if (command == QLatin1String("room")) {
        return roomEdit(rest);
    }
    if (command == QLatin1String("stop") && rest.isEmpty()) {
        // No lines, only the stop flag; the caller does the shutting down.
        return {{}, true};
    }
    if (command == QLatin1String("help") && rest.isEmpty()) {
        return {commands(), false};
    }
    // The error quotes the whole trimmed line, so "who all" is reported in full.
    return say(
        QStringLiteral("error: unknown command \"%1\"; type help for the commands").arg(line));
}

QStringList OperatorConsole::who() const {
    QStringList lines;
    const ServerState& state = listener_.state();
    // Slots are numbered from 1 up to the number of connection slots, and slotAt takes that
    // 1-based number.
    for (int slot = 1; slot <= static_cast<int>(state.connectionSlots.size()); ++slot) {
        const Slot& entry = state.slotAt(slot);
        if (!entry.connected) {
            continue;
        }
        // A connection that has no user tag yet is listed by address alone.
        if (entry.userTag.empty()) {
            lines << QStringLiteral("slot %1  %2  (not signed on)")
                         .arg(slot)
                         .arg(QString::fromStdString(entry.address));
            continue;
        }
        // A negative room index leaves the "in" column empty.
        const int room = state.roomOf(entry.userTag);
        lines << QStringLiteral("slot %1  %2  %3  in %4")
                     .arg(slot)
                     .arg(QString::fromStdString(entry.address), shown(entry.userTag),
                          room < 0 ? QString()
                                   : shown(state.rooms[static_cast<std::size_t>(room)].name));
    }
    return lines.isEmpty() ? QStringList{QStringLiteral("nobody is connected")} : lines;
}

QStringList OperatorConsole::rooms() const {
    QStringList lines;
    const ServerState& state = listener_.state();
    for (const Room& room : state.rooms) {
        QStringList members;
        // Members appear in user-list order, shown by the nickname taken from each tag.
        for (const auto& tag : membersInUserListOrder(state.connectionSlots, room)) {
            members << shown(protocol::nicknameOfUserTag(tag));
        }
        lines << shown(room.name) + QStringLiteral(": ") +
                     (members.isEmpty() ? QStringLiteral("(empty)")
                                        : members.join(QStringLiteral(", ")));
    }
    // With no rooms at all, the answer says the server is not serving.
    return lines.isEmpty() ? QStringList{QStringLiteral("no rooms: the server is not serving")}
                           : lines;
}

OperatorConsole::Answer OperatorConsole::kick(const QString& nickname) {
    if (nickname.isEmpty()) {
        return say(QStringLiteral("error: kick whom? (kick NAME)"));
    }
    const int slot = listener_.state().slotOfNickname(nickname.toStdString());
    // Slot 0 is the not-found result, since real slots start at 1.
    if (slot == 0) {
        return say(QStringLiteral("error: nobody called %1 is signed on").arg(nickname));
    }
    listener_.kickSlot(slot);
    return {};
}

OperatorConsole::Answer OperatorConsole::choke(const QString& nickname, bool choked) {
    const QString verb = choked ? QStringLiteral("choke") : QStringLiteral("unchoke");
    if (nickname.isEmpty()) {
        return say(QStringLiteral("error: %1 whom? (%1 NAME)").arg(verb));
    }
    const int slot = listener_.state().slotOfNickname(nickname.toStdString());
    if (slot == 0) {
        return say(QStringLiteral("error: nobody called %1 is signed on").arg(nickname));
    }
    // The same path serves both words: choke passes true and unchoke passes false.
    listener_.chokeSlot(slot, choked);
    return {};
}

OperatorConsole::Answer OperatorConsole::roomEdit(const QString& arguments) {
    const QString verb = arguments.section(QLatin1Char(' '), 0, 0).toLower();
    // The name is everything after the verb, so "room add Back Room" adds "Back Room".
    const QString name = arguments.section(QLatin1Char(' '), 1).trimmed();
    ChatRouter::RoomEdit outcome = ChatRouter::RoomEdit::Done;
    if (verb == QLatin1String("add")) {
        // An empty or invalid name is left to the listener, and its outcome is reported below.
        outcome = listener_.addRoom(name);
    } else if (verb == QLatin1String("remove")) {
        const int room = listener_.state().roomNamed(name.toStdString());
        // An unknown name is refused here; an empty one passes its negative index to removeRoom,
        // whose outcome gives the error.
        if (room < 0 && !name.isEmpty()) {
            return say(QStringLiteral("error: there is no room called %1").arg(name));
        }
        outcome = listener_.removeRoom(room);
    } else {
        return say(QStringLiteral("error: room add NAME or room remove NAME"));
    }
    const std::string error = roomEditError(outcome);
    // An empty error text from roomEditError means the edit succeeded.
    return error.empty() ? Answer{} : say(QString::fromStdString(error));
}

} // namespace tessel::server
