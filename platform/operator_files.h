#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

// The files the server reads from the operator and the folders it makes for
// itself: bounded and checked before they are read, private whatever the umask.
namespace tessel::platform {

// Files the server reads whole (its configuration, its kept state) are at most this long.
inline constexpr qint64 kMaxReadFileBytes = 1024 * 1024;

// The bytes of the regular file at path, at most kMaxReadFileBytes of them, or
// why not ("PATH: is not a regular file"). A pipe, a device or a folder is
// refused before it is opened, so reading it can neither hang nor run away.
std::variant<QByteArray, QString> readOperatorFile(const QString& path);

// The same for a file the server wrote itself (its kept state, its history):
// it must be a regular file, not a symbolic link, owned by the user the server
// runs as, or anyone who could plant it would speak for the server.
std::variant<QByteArray, QString> readServerFile(const QString& path);

// Why the server may not write its own file at path, or "": a symbolic link
// (or anything but a regular file) there would send the write elsewhere.
QString serverFileWriteProblem(const QString& path);

// Makes the folder at path (and any missing above it) readable by the server
// alone (0700) when it makes it; false when it cannot be made.
bool makePrivateFolder(const QString& path);

} // namespace tessel::platform
