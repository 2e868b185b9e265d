/*
 * Stores a site's last run as one JSON object with start, end (in the database's date text) and
 * exitStatus in the site folder, and reads it back. It also turns an exit status into words for
 * the status report.
 */
#include "agent/operations/LastRun.h"

#include "agent/core/Run.h"
#include "common/database/DbValues.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace parcelo {

QString LastRunPath(const QString& siteDir)
{
    return QDir(siteDir).filePath(QStringLiteral("Parcelo.lastrun"));
}

Status RecordLastRun(const QString& siteDir, const LastRunRecord& record)
{
    const QString path = LastRunPath(siteDir);
    const QJsonObject json{{QStringLiteral("start"), ToDbDate(record.start)},
                           {QStringLiteral("end"), ToDbDate(record.end)},
                           {QStringLiteral("exitStatus"), record.exitStatus}};
    // QSaveFile writes to a temporary file, and commit() renames it over `path`, so the old record
    // stays until the rename succeeds.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(-1, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    file.write(QJsonDocument(json).toJson());
    // commit() also reports a failed write() above, so the result of write() needs no check of its
    // own.
    if (!file.commit())
        return Status::failure(-1, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString()));
    return Status::success();
}

std::optional<LastRunRecord> ReadLastRun(const QString& siteDir)
{
    QFile file(LastRunPath(siteDir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that cannot be read or parsed gives an empty object. It lacks exitStatus and is
    // therefore treated like no record at all.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    if (!json.contains(QStringLiteral("exitStatus")))
        return std::nullopt;
    LastRunRecord record;
    record.start = FromDbDate(json.value(QStringLiteral("start")).toString());
    record.end = FromDbDate(json.value(QStringLiteral("end")).toString());
    // A value that is not a number becomes -1.
    record.exitStatus = json.value(QStringLiteral("exitStatus")).toInt(-1);
    return record;
}

QString ExitStatusMeaning(int exitStatus)
{
    // The switch has no default case, so each named ExitStatus needs its own case here; any other
    // number falls through to "unknown".
    switch (static_cast<ExitStatus>(exitStatus)) {
    case ExitStatus::Normal:
        return QStringLiteral("normal");
    case ExitStatus::StartupFailed:
        return QStringLiteral("start-up failed (database or settings)");
    case ExitStatus::RunFailed:
        return QStringLiteral("closed through an error (see the run log)");
    case ExitStatus::AlreadyRunning:
        return QStringLiteral("another run of the site was going");
    }
    return QStringLiteral("unknown");
}

}  // namespace parcelo
