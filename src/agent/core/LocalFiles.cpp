/*
 * Path helpers for "/"-separated text, plus a delete that tells an absent file, a deleted one and
 * a failed one apart.
 */
#include "agent/core/LocalFiles.h"

#include <QFile>
#include <QFileInfo>

namespace parcelo {

QString AddTrailingSlash(const QString& path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\')))
        return trimmed;
    return trimmed + QLatin1Char('/');
}

QString AddTrailingBackslash(const QString& path)
{
    return AddTrailingSlash(path);
}

QString FileNameFromLocalPath(const QString& path)
{
    // With no "/", lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

DeleteResult DeleteFileIfExists(const QString& path)
{
    const QFileInfo info(path);
    // A broken symbolic link does not exist to QFileInfo, so the isSymLink check keeps it from
    // counting as absent.
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir())
        return {true, Status::failure(-1, QStringLiteral("%1 is a folder, not a file").arg(path))};
    QFile file(path);
    if (!file.remove())
        return {true, Status::failure(-1, QStringLiteral("Cannot delete %1: %2").arg(path, file.errorString()))};
    return {true, Status::success()};
}

}  // namespace parcelo
