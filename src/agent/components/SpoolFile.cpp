/*
 * Keeps a nameless scratch file behind one descriptor, with a 64 KiB append buffer in front of it.
 * The file's length is tracked in m_size, and m_readPosition marks the next byte for read(). A
 * message is appended and then flushed, and after that it is read back in one of three ways: in
 * pieces through read(), through a SpoolReader duplicate from reader(), or by a library through
 * fd(). clear() or open() on the same folder empties the file for the next message. Every failing
 * system call stores its errno through failed(), so that errorString() can report it.
 */
#include "agent/components/SpoolFile.h"

#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelo {
namespace {

// Reads a file by position through a descriptor of its own (a duplicate), so
// the spool's own reads and writes do not move under it.
class SpoolReader : public QIODevice {
public:
    // The device is opened at construction, so QIODevice keeps pos() from the start; the reader
    // holds only the duplicate descriptor.
    SpoolReader(int fd, qint64 size) : m_fd(fd), m_size(size) { open(QIODevice::ReadOnly); }
    ~SpoolReader() override
    {
        close();
        ::close(m_fd);
    }
    SpoolReader(const SpoolReader&) = delete;
    SpoolReader& operator=(const SpoolReader&) = delete;

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override { return m_size; }

protected:
    // Reads with pread at pos() and never touches the descriptor's shared offset, and QIODevice
    // moves pos() on by the count returned. The size is the one passed in when the reader was
    // made, so bytes appended later are never seen.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 wanted = std::min(maxSize, m_size - pos());
        if (wanted <= 0)
            return 0;
        for (;;) {
            // A read that a signal interrupts is retried. Any other error sets the error string
            // and returns -1 to QIODevice.
            const ssize_t n = ::pread(m_fd, data, static_cast<size_t>(wanted), pos());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
            return n;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_fd;
    qint64 m_size;
};

}  // namespace

SpoolFile::~SpoolFile()
{
    close();
}

// Reopening the folder that is already open only empties the current file. Any other folder closes
// the current file first.
bool SpoolFile::open(const QString& folder)
{
    if (m_fd >= 0 && folder == m_folder)
        return clear();
    close();
    m_folder = folder;
    m_errno = 0;
    const QByteArray dir = QFile::encodeName(folder);
    m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errno values mean the file system or kernel offers no O_TMPFILE. Any other failure is
    // reported without trying the fallback.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No O_TMPFILE here: a fresh name, removed as soon as the file is open.
        const QByteArray name = dir + "/parcelo-spool-" + QUuid::createUuid().toByteArray(QUuid::Id128);
        m_fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::unlink(name.constData());
    }
    if (m_fd < 0)
        return failed();
    m_buffer.reserve(kBufferSize);
    m_size = 0;
    m_readPosition = 0;
    return true;
}

void SpoolFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_size = 0;
    m_readPosition = 0;
}

// The counters are reset even when no file is open, and in that case the call returns false
// without setting an errno.
bool SpoolFile::clear()
{
    m_errno = 0;
    m_buffer.resize(0);
    m_size = 0;
    m_readPosition = 0;
    if (m_fd < 0)
        return false;
    // The lseek is needed because append() and flush() write at the descriptor's offset, which
    // truncation alone does not move back to 0.
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return failed();
    return true;
}

// Pending buffered bytes are flushed before anything larger is written, so the file keeps the
// append order. For example, with 60 KiB buffered, an 8 KiB append flushes the 60 KiB and then
// buffers the 8 KiB, while a 100 KiB append is written straight to the descriptor after the flush.
bool SpoolFile::append(const char* data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    if (m_buffer.size() + size > kBufferSize && !flush())
        return false;
    if (size >= kBufferSize) {
        for (qsizetype done = 0; done < size;) {
            const ssize_t n = ::write(m_fd, data + done, static_cast<size_t>(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return failed();
            done += n;
        }
    } else {
        m_buffer.append(data, size);
    }
    // m_size counts buffered bytes too, so size() is the length once flush() has run.
    m_size += size;
    return true;
}

bool SpoolFile::flush()
{
    // write may store fewer bytes than asked, so the loop continues from the first byte not yet
    // written.
    for (qsizetype done = 0; done < m_buffer.size();) {
        const ssize_t n = ::write(m_fd, m_buffer.constData() + done, static_cast<size_t>(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed();
        done += n;
    }
    m_buffer.resize(0);
    return true;
}

std::optional<QByteArray> SpoolFile::read(qint64 size)
{
    QByteArray out;
    if (m_fd < 0)
        return std::nullopt;
    // The request is clamped to what remains up to m_size. For example, with m_size 100 and the
    // read position at 90, read(64) returns 10 bytes, and a further read returns an empty array.
    // pread reaches only bytes already flushed.
    out.resize(static_cast<qsizetype>(qMin(size, qMax<qint64>(m_size - m_readPosition, 0))));
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(m_fd, out.data() + done, static_cast<size_t>(out.size() - done), m_readPosition + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n == 0 ? EIO : errno;  // n == 0: shorter than written, someone cut the file
            return std::nullopt;
        }
        done += n;
    }
    m_readPosition += done;
    return out;
}

// Takes the length from fstat instead of counting appends, because a library that wrote through
// fd() bypassed append().
bool SpoolFile::written()
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return failed();
    m_size = st.st_size;
    return true;
}

std::unique_ptr<QIODevice> SpoolFile::reader() const
{
    if (m_fd < 0)
        return nullptr;
    // A duplicate shares the file but has its own descriptor, so destroying the reader never
    // closes the spool's descriptor.
    const int own = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    return std::make_unique<SpoolReader>(own, m_size);
}

QString SpoolFile::errorString() const
{
    const QString where = QStringLiteral("the spool file in %1").arg(m_folder);
    return m_errno == 0 ? where : where + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(m_errno));
}

// Must run straight after the failing call, before anything else can overwrite errno.
bool SpoolFile::failed()
{
    m_errno = errno;
    return false;
}

}  // namespace parcelo
