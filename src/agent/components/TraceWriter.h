#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace parcelo {

// Writes one mail session's dialogue into the protocol trace file. The POP3 and
// the SMTP component each own one writer on the same path: each opens the file
// for appending and flushes every entry as one write, so their entries never
// split each other. A direction prefix is written when the direction changes
// (a multi-line reply sits under one prefix). Secrets never reach a writer:
// callers hand over the masked form of a line.
class TraceWriter {
public:
    TraceWriter() = default;
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // `append` false empties the file first; `timestamps` puts the local time
    // before each direction prefix. A path that cannot be opened leaves the
    // trace off (the trace is a record, never a reason to fail a session).
    void open(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
              const QString& receivedPrefix);
    void close();
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }

    // One line without its line end.
    void sent(const QByteArray& line);
    void received(const QByteArray& line);

private:
    enum class Direction { None, Sent, Received };
    void write(Direction direction, const QByteArray& line);

    QFile m_file;
    bool m_timestamps = false;
    QByteArray m_sentPrefix;
    QByteArray m_receivedPrefix;
    Direction m_last = Direction::None;
};

}  // namespace parcelo
