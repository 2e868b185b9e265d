#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace parcelo {

// The file in the site folder whose lock a run holds. It is never deleted:
// a process that opened the old file would lock a name nobody else sees.
inline constexpr const char* kSiteLockFileName = "Parcelo.lock";

// Who holds a site's lock, as the holder wrote it into the lock file.
struct SiteLockHolder {
    qint64 pid = 0;   // 0: not written yet
    QDateTime since;  // invalid: not written yet
};

// The lock that keeps two runs of one site apart: an open-file-description
// lock (fcntl F_OFD_SETLK) on kSiteLockFileName. The kernel drops it when its
// holder ends in any way, SIGKILL included, so a killed run never leaves it
// stuck and no stale-lock guessing is needed; two SiteLock objects conflict
// even inside one process. The holder writes its pid and start time into the
// file for the others to report.
class SiteLock {
public:
    enum class Outcome {
        Acquired,  // this object holds the lock until it is destroyed
        Held,      // another holder has it: `holder` says who, as far as it is written
        Failed,    // the lock file cannot be opened or locked: `error` says why
    };
    struct [[nodiscard]] Result {
        Outcome outcome = Outcome::Failed;
        SiteLockHolder holder;
        QString error;
    };

    explicit SiteLock(QString siteDir);
    ~SiteLock();
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;

    // Takes the lock without waiting; `now` is written as the holder's start.
    Result tryLock(const QDateTime& now);

    // Who holds the lock of the site now, without taking it (nothing is
    // created); nothing when nobody does or the file is missing.
    [[nodiscard]] static std::optional<SiteLockHolder> currentHolder(const QString& siteDir);

    [[nodiscard]] QString path() const;

private:
    QString m_siteDir;
    int m_fd = -1;
};

}  // namespace parcelo
