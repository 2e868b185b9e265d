/*
 * Reads the active send-folder rows and provides the file helpers that packaging relies on. They
 * recognise an FTP row, name a per-recipient fetch folder, check names taken from outside, and
 * list the local files that are ready to pack or still settling. Every function stands alone, with
 * no shared state.
 */
#include "agent/sending/OutgoingFolders.h"

#include "agent/transfer/FtpPaths.h"
#include "common/database/SqlStatus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cstdlib>

namespace parcelo {

// Rows are appended to `rows`, and what it held before stays. A failed query appends nothing.
Status ReadOutFileLoc(QSqlDatabase db, std::vector<OutFileLocRow>& rows)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT FileDir, FileExt, EMail FROM OutFileLoc WHERE Active = 1 ORDER BY id")))
        return SqlFailure(q.lastError());
    while (q.next())
        rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return Status::success();
}

std::optional<QString> FtpFolderOf(const QString& filedir)
{
    qsizetype start = 0;
    // Only spaces are skipped, not tabs.
    while (start < filedir.size() && filedir.at(start) == QLatin1Char(' '))
        ++start;
    const QLatin1String prefix("FTP:");
    // A text shorter than the prefix compares unequal and gives no value. Example: "  ftp:/out"
    // gives "/out".
    if (filedir.mid(start, prefix.size()).compare(prefix, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return filedir.mid(start + prefix.size());
}

QString FtpFetchFolder(const QString& outMailDir, const QString& email)
{
    // The key is the first 16 hex characters of the SHA-1 of the trimmed address text. So "a@b"
    // and " a@b " share a folder, while any other spelling of the text gets its own folder.
    const QByteArray key = QCryptographicHash::hash(email.trimmed().toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return outMailDir + QStringLiteral(".parcelo-ftp/") + QString::fromLatin1(key) + QLatin1Char('/');
}

bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Control characters are those below 0x20, plus DEL (0x7f).
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

FolderListing ListWaitingFiles(const QString& folder, const QString& pattern, const QDateTime& now)
{
    FolderListing listing;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        // Names starting with "." are skipped here, whatever the platform treats as hidden.
        if (name.startsWith(QLatin1Char('.')) || !entry.isFile() || !MatchesFilePattern(name, pattern))
            continue;
        // llabs makes a file dated ahead of `now` (for example from a skewed clock) wait as well.
        // Example: changed 4 s before now, it waits; changed 10 s before, it is packed.
        if (now.isValid() && std::llabs(entry.lastModified().secsTo(now)) < kSettleTime.count())
            listing.recent << name;
        else
            listing.names << name;
    }
    return listing;
}

}  // namespace parcelo
