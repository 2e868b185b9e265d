/*
 * Runs one exchange run of a site only when no other run of that site holds the SiteLock, and
 * records how it ended. It first checks that the site folder exists, then tries the lock without
 * waiting, and calls `run` only on Acquired. After `run` returns it stores start, end and status
 * through RecordLastRun. The SiteLock is a local, so the lock is held through `run` and the record
 * write and is released when the function returns.
 */
#include "agent/operations/ExclusiveRun.h"

#include "agent/core/Run.h"
#include "agent/operations/LastRun.h"
#include "agent/operations/SiteLock.h"
#include "common/database/DbValues.h"

#include <QFileInfo>

namespace parcelo {
namespace {

// A null stream makes this a no-op. The flush sends each message out at once.
void tell(std::FILE* err, const QString& line)
{
    if (!err)
        return;
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), err);
    std::fflush(err);
}

QString holderText(const SiteLockHolder& holder)
{
    // A pid of 0 or below means the holder has taken the lock but not yet written its pid line
    // into the lock file.
    if (holder.pid <= 0)
        return QStringLiteral("just starting");
    QString text = QStringLiteral("pid %1").arg(holder.pid);
    if (holder.since.isValid())
        text += QStringLiteral(", since %1").arg(ToDbDate(holder.since));
    return text;
}

}  // namespace

int RunExclusively(const QString& siteDir, const Clock& clock, const std::function<int()>& run, std::FILE* err)
{
    // Checked before SiteLock, which opens its file with O_CREAT inside this folder; a missing
    // folder gets this plain message instead of an open error.
    if (!QFileInfo(siteDir).isDir()) {
        tell(err, QStringLiteral("parcelo: the site folder %1 does not exist").arg(siteDir));
        return static_cast<int>(ExitStatus::StartupFailed);
    }
    SiteLock lock(siteDir);
    const QDateTime start = clock();
    const SiteLock::Result taken = lock.tryLock(start);
    switch (taken.outcome) {
    case SiteLock::Outcome::Held:
        tell(err, QStringLiteral("parcelo: another run of the site %1 is going (%2): this start ends without a run")
                      .arg(siteDir, holderText(taken.holder)));
        return static_cast<int>(ExitStatus::AlreadyRunning);
    case SiteLock::Outcome::Failed:
        tell(err, QStringLiteral("parcelo: the site lock cannot be taken: ") + taken.error);
        return static_cast<int>(ExitStatus::StartupFailed);
    case SiteLock::Outcome::Acquired:
        break;
    }
    // The lock stays held while `run` works, because `lock` lives until this function returns.
    const int status = run();
    // The clock is read again here for the end time. A record that cannot be written is only told
    // on `err`; the run's own status is still returned.
    const Status recorded = RecordLastRun(siteDir, {start, clock(), status});
    if (!recorded.ok())
        tell(err, QStringLiteral("parcelo: the end of the run cannot be recorded: ") + recorded.description());
    return status;
}

}  // namespace parcelo
