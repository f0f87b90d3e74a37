#include "server/admin/kept_state.h"

namespace tessel::server {

QStringList KeptState::restore() {
    const auto loaded = store_.load();
    for (const auto& room : loaded.state.rooms) {
        if (listener_.state().roomNamed(room) < 0) {
            listener_.addRoom(QString::fromStdString(room));
        }
    }
    for (const Ban& ban : loaded.state.bans) {
        bans_.list().add(ban);
    }
    QStringList said = loaded.warnings;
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
    for (std::size_t room = 1; room < tables.rooms.size(); ++room) {
        if (!tables.rooms[room].createdByUser) {
            state.rooms.push_back(tables.rooms[room].name);
        }
    }
    state.bans = bans_.list().bans();
    if (state == kept_) {
        return {};
    }
    if (QString error; !store_.save(state, error)) {
        return QStringLiteral("the rooms and bans were not kept: ") + error;
    }
    kept_ = std::move(state);
    return {};
}

} // namespace tessel::server
