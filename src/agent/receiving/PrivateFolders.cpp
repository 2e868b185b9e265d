/*
 * Makes and clears per-process folders in a shared folder. MakePrivateFolder writes the running
 * pid into each folder name, RemoveLeftoverFolders reads that pid back and removes only folders
 * whose process no longer exists, and EmptyFolder clears one so it can be used again.
 */
#include "agent/receiving/PrivateFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <signal.h>

namespace parcelo {
namespace {

// The process that made a private folder, from its name; 0 when the name has none.
qint64 ownerOf(const QString& name, const QString& prefix)
{
    // With prefix ".p-", the name ".p-1234-aB3xYz" gives 1234; a name with no number after the
    // prefix gives 0, which isRunning treats as gone.
    return name.mid(prefix.size()).section(QLatin1Char('-'), 0, 0).toLongLong();
}

bool isRunning(qint64 pid)
{
    // Signal 0 only checks that the process exists, and EPERM means it exists but belongs to
    // another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

std::unique_ptr<QTemporaryDir> MakePrivateFolder(const QString& folder, const QString& prefix)
{
    return std::make_unique<QTemporaryDir>(QDir(folder).filePath(
        prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX")));
}

int RemoveLeftoverFolders(const QString& folder, const QString& prefix)
{
    int removed = 0;
    const QFileInfoList leftovers =
        QDir(folder).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& leftover : leftovers)
        if (!leftover.isSymLink() && !isRunning(ownerOf(leftover.fileName(), prefix)) &&
            QDir(leftover.filePath()).removeRecursively())
            ++removed;
    return removed;
}

void EmptyFolder(const QString& path)
{
    const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A link to a folder is removed as a file, which leaves its target alone.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

}  // namespace parcelo
