#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

namespace parcelo {

// The scratch file a mail session passes its messages through, one message
// after another: the SMTP session composes a message into it and streams it
// out; the POP3 session writes a retrieved message into it and parses it.
//
// The file has no name (O_TMPFILE; where the file system has none, a name
// removed as soon as the file is open), so nothing is left behind however the
// process ends, and it is opened once and emptied for each message instead of
// made and deleted per message. Nothing in it is ever synced: its content only
// matters until the message has gone out or has been parsed into its own files.
//
// Appends are buffered (kBufferSize); flush() before reading through fd().
// Failures return false (or no read); errorString() says why, in the system's
// words.
class SpoolFile {
public:
    static constexpr qsizetype kBufferSize = 64 * 1024;

    SpoolFile() = default;
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Opens an empty file in `folder`, unless one is open already (then it is
    // emptied, as by clear()).
    [[nodiscard]] bool open(const QString& folder);
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    void close();

    // Empties the file for the next message; reading starts over.
    [[nodiscard]] bool clear();
    [[nodiscard]] bool append(const char* data, qsizetype size);
    [[nodiscard]] bool flush();
    // The next `size` bytes at most from the read position (0 after clear()),
    // empty at the end; nothing when the file cannot be read.
    [[nodiscard]] std::optional<QByteArray> read(qint64 size);
    // The bytes in the file, flushed or not.
    [[nodiscard]] qint64 size() const { return m_size; }
    // The descriptor, for libraries that write or read the file themselves
    // (after flush(); call written() after they wrote).
    [[nodiscard]] int fd() const { return m_fd; }
    // The file's size after a library wrote through fd(); false when it cannot be read.
    [[nodiscard]] bool written();
    // A read-only device over the bytes the file holds now (flush() first),
    // from its start, with its own read position; null when no file is open.
    // It sees the file as it is: valid until the file is cleared or written again.
    [[nodiscard]] std::unique_ptr<QIODevice> reader() const;

    // "the spool file in FOLDER: reason", for error texts.
    [[nodiscard]] QString errorString() const;

private:
    [[nodiscard]] bool failed();

    int m_fd = -1;
    QString m_folder;
    QByteArray m_buffer;
    qint64 m_size = 0;
    qint64 m_readPosition = 0;
    int m_errno = 0;
};

}  // namespace parcelo
