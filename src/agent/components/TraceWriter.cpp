/*
 * Writes one line per sent or received protocol line to a trace file. Each entry gets a direction
 * prefix, and optionally a timestamp, only when the direction changes, and every entry is written
 * and flushed at once.
 */
#include "agent/components/TraceWriter.h"

#include <QDateTime>

namespace parcelo {

void TraceWriter::open(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
                       const QString& receivedPrefix)
{
    close();
    m_file.setFileName(path);
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    // If the file cannot be opened, the writer stays closed, so sent() and received() do nothing
    // and the old settings remain.
    if (!m_file.open(mode))
        return;
    m_timestamps = timestamps;
    m_sentPrefix = sentPrefix.toUtf8();
    m_receivedPrefix = receivedPrefix.toUtf8();
    // Resetting the last direction makes the first line after any open carry its prefix.
    m_last = Direction::None;
}

void TraceWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void TraceWriter::sent(const QByteArray& line)
{
    write(Direction::Sent, line);
}

void TraceWriter::received(const QByteArray& line)
{
    write(Direction::Received, line);
}

void TraceWriter::write(Direction direction, const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    QByteArray entry;
    // For example, sending "EHLO x" and then receiving "250-a" and "250 b" writes the received
    // prefix once, before "250-a". The line "250 b" follows with no prefix.
    if (direction != m_last) {
        if (m_timestamps)
            entry += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toLatin1();
        entry += direction == Direction::Sent ? m_sentPrefix : m_receivedPrefix;
        m_last = direction;
    }
    entry += line;
    entry += "\r\n";
    // Every line ends with CRLF, whatever the protocol line ended with before.
    m_file.write(entry);
    m_file.flush();
}

}  // namespace parcelo
