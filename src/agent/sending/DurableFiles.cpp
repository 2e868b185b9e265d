/*
 * Makes file steps durable on POSIX: data is written under a hidden name in the target's folder,
 * flushed with fsync and renamed into place, and then the folder is flushed so the rename itself
 * survives a crash. CopyIntoPlace chains all of these steps, while the move functions are the
 * rename step alone. The remove functions clear what an interrupted write left behind. Failures
 * return a Status with errno and its text where a system call set one, and -1 otherwise.
 */
#include "agent/sending/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace parcelo {
namespace {

// Copies go 256 KiB at a time, so memory use does not grow with the file.
constexpr qint64 kChunk = 256 * 1024;

Status Errno(const QString& what, const QString& path)
{
    // errno is read before the message is built, since building it could change errno.
    const int error = errno;
    return Status::failure(error, what + QLatin1Char(' ') + path + QStringLiteral(": ") +
                                      QString::fromLocal8Bit(std::strerror(error)));
}

QString HiddenCopyOf(const QString& path)
{
    const QFileInfo info(path);
    // "/out/a.zip" gives "/out/.a.zip.parcelo-copy", in the same folder so the rename stays on one
    // file system.
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".parcelo-copy");
}

Status SyncPath(const QString& path, int flags)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program started through exec
    // meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return Errno(QStringLiteral("Cannot open"), path);
    const bool synced = ::fsync(fd) == 0;
    // The result comes from fsync alone; the close is not checked.
    const Status result = synced ? Status::success() : Errno(QStringLiteral("Cannot flush"), path);
    ::close(fd);
    return result;
}

}  // namespace

Status SyncToDisk(const QString& path)
{
    // The content is flushed before the folder entry, and the first failure is returned.
    if (const Status file = SyncContent(path); !file.ok())
        return file;
    return SyncFolder(QFileInfo(path).path());
}

Status SyncContent(const QString& path)
{
    return SyncPath(path, O_RDONLY);
}

Status SyncFolder(const QString& folder)
{
    // O_DIRECTORY makes the open fail when `folder` is not a folder.
    return SyncPath(folder, O_RDONLY | O_DIRECTORY);
}

Status CopyIntoPlace(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Status::failure(-1, QStringLiteral("Cannot read %1: %2").arg(from, source.errorString()));
    const QString temporary = HiddenCopyOf(to);
    QFile copy(temporary);
    // Truncate empties a hidden copy left by an earlier broken call, so it is written afresh.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(-1, QStringLiteral("Cannot write %1: %2").arg(temporary, copy.errorString()));
    QByteArray buffer;
    // An empty read ends the loop both at the end of the file and on a read error; source.error()
    // below tells the two apart.
    while (!(buffer = source.read(kChunk)).isEmpty()) {
        if (copy.write(buffer) != buffer.size()) {
            const Status failed = Status::failure(-1, QStringLiteral("Cannot write %1: %2").arg(temporary, copy.errorString()));
            copy.remove();
            return failed;
        }
    }
    // The hidden copy is flushed and synced before the rename, so the name `to` never shows a
    // partly written file.
    if (source.error() != QFileDevice::NoError || !copy.flush() || ::fsync(copy.handle()) != 0) {
        const Status failed = Status::failure(-1, QStringLiteral("Cannot copy %1 to %2").arg(from, temporary));
        copy.remove();
        return failed;
    }
    copy.close();
    // On failure the hidden copy is removed and `to` is left untouched.
    if (const Status moved = MoveReplacing(temporary, to); !moved.ok()) {
        QFile::remove(temporary);
        return moved;
    }
    // `to` is already replaced here; this step only makes the new folder entry durable.
    return SyncToDisk(to);
}

Status MoveReplacing(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return Errno(QStringLiteral("Cannot move %1 to").arg(from), to);
    return Status::success();
}

Status MoveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // RENAME_NOREPLACE makes the rename fail with EEXIST when `to` exists, in a single step.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Status::success();
    // Only these two codes mean the flag is unsupported; any other, EEXIST included, is returned
    // as the result.
    if (errno != EINVAL && errno != ENOSYS)
        return Errno(QStringLiteral("Cannot move %1 to").arg(from), to);
    // A file system without the flag: a hard link fails when the name is taken.
    if (::link(source.constData(), target.constData()) != 0)
        return Errno(QStringLiteral("Cannot move %1 to").arg(from), to);
    ::unlink(source.constData());
    return Status::success();
}

void RemoveWithLeftovers(const QString& path)
{
    QFile::remove(path);
    RemoveLeftoversOf(path);
}

void RemoveLeftoversOf(const QString& path)
{
    const QFileInfo info(path);
    QFile::remove(HiddenCopyOf(path));
    // libzip writes "<archive>.XXXXXX" and renames it when the archive is complete.
    QDir folder(info.path());
    const QString prefix = info.fileName() + QLatin1Char('.');
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden)) {
        // For "a.zip", "a.zip.Xy12Zq" (six characters after the dot) is removed, but "a.zip.old"
        // is not.
        if (entry.size() == prefix.size() + 6 && entry.startsWith(prefix))
            folder.remove(entry);
    }
}

}  // namespace parcelo
