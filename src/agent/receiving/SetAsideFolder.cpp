/*
 * Keeps copies of message texts in a folder. choose reserves a timestamped name from the uid,
 * write copies the text to a hidden .part file, syncs it and moves it to that name, holds checks
 * that a file matches a text byte for byte, and removeLeftoversOf deletes a .part file that a
 * broken write left.
 */
#include "agent/receiving/SetAsideFolder.h"

#include "agent/sending/DurableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace parcelo {
namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr qsizetype kMaxUidCharacters = 64;

QString partOf(const QString& path)
{
    const QFileInfo info(path);
    // For /dir/a.eml this gives /dir/.a.eml.part, a hidden file beside the target.
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

QString fileNameOf(const QString& uid)
{
    // The uid is cut to 64 characters and each character other than a letter, digit, hyphen or
    // underscore becomes an underscore, so "a.b/c" gives "a_b_c".
    QString name = uid.left(kMaxUidCharacters);
    for (QChar& c : name) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_');
        if (!plain)
            c = QLatin1Char('_');
    }
    return name;
}

}  // namespace

std::optional<QString> SetAsideFolder::choose(const QString& uid, const QDateTime& when)
{
    if (!QDir().mkpath(m_folder))
        return std::nullopt;
    // The name is the time as yyyyMMdd-HHmmss, a hyphen, the cleaned uid and .eml.
    return m_names.reserve(when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') + fileNameOf(uid) +
                           QStringLiteral(".eml"));
}

bool SetAsideFolder::holds(const QString& path, QIODevice& text)
{
    QFile file(path);
    // Files of different sizes fail before any byte is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() != text.size() || !text.seek(0))
        return false;
    for (;;) {
        const QByteArray mine = file.read(kChunk);
        const QByteArray theirs = text.read(kChunk);
        if (mine != theirs)
            return false;
        // Equal sizes make both reads run out together; the result is true only if reading the
        // file raised no error.
        if (mine.isEmpty())
            return file.error() == QFileDevice::NoError;
    }
}

Status SetAsideFolder::write(QIODevice& text, const QString& path)
{
    const QString part = partOf(path);
    QFile copy(part);
    const auto fail = [&](const QString& why) {
        copy.remove();
        return Status::failure(-1, why);
    };
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(-1, QStringLiteral("Cannot write %1: %2").arg(part, copy.errorString()));
    if (!text.seek(0))
        return fail(QStringLiteral("Cannot read the message's text: %1").arg(text.errorString()));
    while (!text.atEnd()) {
        const QByteArray chunk = text.read(kChunk);
        if (chunk.isEmpty())
            return fail(QStringLiteral("Cannot read the message's text: %1").arg(text.errorString()));
        if (copy.write(chunk) != chunk.size())
            return fail(QStringLiteral("Cannot write %1: %2").arg(part, copy.errorString()));
    }
    if (!copy.flush())
        return fail(QStringLiteral("Cannot write %1: %2").arg(part, copy.errorString()));
    // The copy is synced before the move, so the final name never shows a text that is not on the
    // disk.
    if (::fsync(copy.handle()) != 0)
        return fail(QStringLiteral("Cannot write %1 to the disk: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno))));
    copy.close();
    if (const Status moved = MoveWithoutReplacing(part, path); !moved.ok())
        return fail(moved.description());
    if (const Status synced = SyncToDisk(path); !synced.ok()) {
        // If the moved file cannot be synced, it is removed so that no unconfirmed copy stays
        // under its final name.
        QFile::remove(path);
        return synced;
    }
    return Status::success();
}

void SetAsideFolder::removeLeftoversOf(const QString& path)
{
    QFile::remove(partOf(path));
}

}  // namespace parcelo
