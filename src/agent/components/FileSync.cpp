/*
 * Opens the path read-only only to get a descriptor on its file system, syncs that whole file
 * system, and turns any failure into a message.
 */
#include "agent/components/FileSync.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace parcelo {

QString SyncFileSystemOf(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("Cannot open %1 to sync it: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const int synced = ::syncfs(fd);
    // errno is saved before close, which may overwrite it.
    const int why = errno;
    ::close(fd);
    if (synced != 0)
        return QStringLiteral("Cannot sync the files in %1 to the disk: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(why)));
    return {};
}

}  // namespace parcelo
