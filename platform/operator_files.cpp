/*
 * Reads operator and server files with their type and size checked before opening, adds ownership
 * checks for the server's own files, and makes private folders. readServerFile and
 * serverFileWriteProblem share one check, notServersOwn, and reading then goes on through
 * readOperatorFile.
 */
#include "platform/operator_files.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessel::platform {

std::variant<QByteArray, QString> readOperatorFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QStringLiteral("%1: cannot be read: it does not exist").arg(path);
    }
    if (!info.isFile()) {
        return QStringLiteral("%1: is not a regular file").arg(path);
    }
    if (info.size() > kMaxReadFileBytes) {
        return QStringLiteral("%1: is larger than %2 bytes").arg(path).arg(kMaxReadFileBytes);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString());
    }
    // It may have grown since it was looked at.
    QByteArray bytes = file.read(kMaxReadFileBytes + 1);
    // Reading one byte past the limit catches a file that grew after the size check: a file of
    // exactly 1048576 bytes passes, one of 1048577 is refused.
    if (bytes.size() > kMaxReadFileBytes) {
        return QStringLiteral("%1: is larger than %2 bytes").arg(path).arg(kMaxReadFileBytes);
    }
    return bytes;
}

namespace {

// Why the file at path is not one of the server's own, or "".
QString notServersOwn(const QFileInfo& info) {
    // The link test comes first because the other QFileInfo tests follow the link to its target.
    if (info.isSymLink()) {
        return QStringLiteral("%1: is a symbolic link, not the server's own file")
            .arg(info.filePath());
    }
    // A path that does not exist yet passes, so serverFileWriteProblem lets the server create it.
    if (info.exists() && !info.isFile()) {
        return QStringLiteral("%1: is not a regular file").arg(info.filePath());
    }
#ifdef Q_OS_UNIX
    if (info.exists() && info.ownerId() != ::geteuid()) {
        return QStringLiteral("%1: belongs to another user, not to the server's")
            .arg(info.filePath());
    }
#endif
    return {};
}

} // namespace

std::variant<QByteArray, QString> readServerFile(const QString& path) {
    if (const QString problem = notServersOwn(QFileInfo(path)); !problem.isEmpty()) {
        return problem;
    }
    return readOperatorFile(path);
}

QString serverFileWriteProblem(const QString& path) {
    return notServersOwn(QFileInfo(path));
}

bool makePrivateFolder(const QString& path) {
    // An existing folder is accepted as it is, whatever its permissions; setPermissions below
    // touches only path itself.
    if (QFileInfo(path).isDir()) {
        return true;
    }
    if (!QDir().mkpath(path)) {
        return false;
    }
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace tessel::platform
