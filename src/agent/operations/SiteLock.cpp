#include "agent/operations/SiteLock.h"

#include "common/database/DbValues.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace parcelo {
namespace {

// A whole-file write lock description for fcntl.
struct flock wholeFile(short type)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;  // must be 0 for open-file-description locks
    return lock;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// "pid start" as the holder wrote it.
SiteLockHolder readHolder(int fd)
{
    char buffer[128] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    SiteLockHolder holder;
    if (n <= 0)
        return holder;
    const QList<QByteArray> lines = QByteArray(buffer, n).split('\n');
    holder.pid = lines.value(0).trimmed().toLongLong();
    holder.since = FromDbDate(QString::fromLatin1(lines.value(1).trimmed()));
    return holder;
}

}  // namespace

SiteLock::SiteLock(QString siteDir) : m_siteDir(std::move(siteDir)) {}

SiteLock::~SiteLock()
{
    // Closing the only descriptor of the description releases the lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SiteLock::path() const
{
    return QDir(m_siteDir).filePath(QString::fromLatin1(kSiteLockFileName));
}

SiteLock::Result SiteLock::tryLock(const QDateTime& now)
{
    if (m_fd >= 0)
        return {Outcome::Acquired, {}, {}};
    const QByteArray name = QFile::encodeName(path());
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return {Outcome::Failed, {}, QStringLiteral("%1 cannot be opened: %2").arg(path(), systemError())};
    struct flock lock = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int why = errno;
        Result result;
        if (why == EAGAIN || why == EACCES) {
            result = {Outcome::Held, readHolder(fd), {}};
        } else {
            errno = why;
            result = {Outcome::Failed, {}, QStringLiteral("%1 cannot be locked: %2").arg(path(), systemError())};
        }
        ::close(fd);
        return result;
    }
    m_fd = fd;
    const QByteArray record = QByteArray::number(::getpid()) + '\n' + ToDbDate(now).toLatin1() + '\n';
    // What the others read is only a report: the lock holds whether it is written or not.
    if (::ftruncate(fd, 0) == 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, record.constData(), static_cast<size_t>(record.size()), 0);
    return {Outcome::Acquired, {}, {}};
}

std::optional<SiteLockHolder> SiteLock::currentHolder(const QString& siteDir)
{
    const QByteArray name = QFile::encodeName(SiteLock(siteDir).path());
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // F_OFD_GETLK asks for a lock of the kind given: a read lock probe conflicts
    // with the writer's lock, and a read-only descriptor may ask it.
    struct flock probe = wholeFile(F_RDLCK);
    std::optional<SiteLockHolder> holder;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        holder = readHolder(fd);
    ::close(fd);
    return holder;
}

}  // namespace parcelo
