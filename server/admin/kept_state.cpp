/*
 * Ties the on-disk store (KeptStateFile) and the history file to the live listener and ban keeper.
 * restore() puts the stored rooms, bans, whisper settings, chokes and announcement into the
 * listener. When history is kept, it also loads the history, trims it and writes it back. save()
 * and saveHistory() compare against what was last written (kept_, historyKept_) and write only
 * when something changed. setKeepHistory() must come before restore() for history to be loaded.
 */
#include "server/admin/kept_state.h"

namespace tessel::server {

QStringList KeptState::restore() {
    const auto loaded = store_.load();
    for (const auto& room : loaded.state.rooms) {
        // roomNamed() below zero means the listener has no such room, so only missing rooms are
        // added and none is doubled.
        if (listener_.state().roomNamed(room) < 0) {
            listener_.addRoom(QString::fromStdString(room));
        }
    }
    for (const Ban& ban : loaded.state.bans) {
        bans_.list().add(ban);
    }
    OperatorControls& controls = listener_.controls();
    if (loaded.state.whispersOffEverywhere) {
        controls.setWhispers(false, {});
    }
    for (const auto& room : loaded.state.whispersOffIn) {
        controls.setWhispers(false, room);
    }
    for (const auto& [nickname, choke] : loaded.state.chokes) {
        controls.choke(nickname, choke);
    }
    // Called even when the file held no announcement, so the stored value, which may be empty, is
    // passed through.
    controls.setAnnouncement(loaded.state.announcement);
    QStringList said = loaded.warnings;
    if (keepHistory_) {
        if (const QString problem = historyFile_.load(listener_.history()); !problem.isEmpty()) {
            said << problem;
        }
        // What was past its time while the server was stopped goes from the file
        // too, and so do rooms that are gone: a room of the same name made again
        // is another room.
        listener_.history().dropOld(listener_.wallNow());
        // keepOnly() receives the name of every room the listener has now, so lines of rooms not
        // in that list are dropped.
        std::vector<std::string> rooms;
        for (const auto& room : listener_.state().rooms) {
            rooms.push_back(room.name);
        }
        listener_.history().keepOnly(rooms);
        // The trimmed history is written back at once, so the file loses what was just dropped.
        if (const QString error = saveHistory(); !error.isEmpty()) {
            said << error;
        }
    }
    // After a clean load, kept_ records the file's contents, and the next save() writes only real
    // changes. After any warning, kept_ stays an empty State and save() runs now, rewriting the
    // file from the live state unless that state equals an empty one.
    if (said.isEmpty()) {
        kept_ = loaded.state;
    } else if (const QString error = save(); !error.isEmpty()) {
        // What could be read of a broken file is written anew at once.
        said << error;
    }
    return said;
}

QString KeptState::save() {
    KeptStateFile::State state;
    const ServerState& tables = listener_.state();
    // The loop starts at index 1, so the first room is never kept. Rooms that users made are not
    // kept either.
    for (std::size_t room = 1; room < tables.rooms.size(); ++room) {
        if (!tables.rooms[room].createdByUser) {
            state.rooms.push_back(tables.rooms[room].name);
        }
    }
    state.bans = bans_.list().bans();
    const OperatorControls& controls = listener_.controls();
    state.whispersOffEverywhere = controls.whispersOffEverywhere();
    state.whispersOffIn = controls.whispersOffIn();
    state.chokes = controls.chokes();
    state.announcement = controls.announcement();
    // When nothing differs from what the file holds, nothing is written, so calling save() often
    // costs no disk writes.
    if (state == kept_) {
        return {};
    }
    if (QString error; !store_.save(state, error)) {
        return QStringLiteral("the rooms, bans and controls were not kept: ") + error;
    }
    kept_ = std::move(state);
    return {};
}

QString KeptState::saveHistory() {
    // historyKept_ starts at 0; the file is written only when the history's version differs from
    // the one last written.
    if (!keepHistory_ || listener_.history().version() == historyKept_) {
        return {};
    }
    if (const QString error = historyFile_.save(listener_.history()); !error.isEmpty()) {
        return QStringLiteral("the rooms' history was not kept: ") + error;
    }
    historyKept_ = listener_.history().version();
    return {};
}

} // namespace tessel::server
