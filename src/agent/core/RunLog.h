#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

namespace parcelo {

inline constexpr const char* kRunLogPrefix = "Log.";
inline constexpr const char* kTracePrefix = "DartLog.";
inline constexpr int kLogGenerations = 10;

// The path of a new, empty log file of `prefix` in `logDir` (created when
// missing): the lowest free number 00..09; when all ten exist, every file moves
// one number down, the oldest (00) is dropped and 09 is made anew.
// Throws std::runtime_error when the folder or the file cannot be made.
[[nodiscard]] QString NextLogFilePath(const QString& logDir, const QString& prefix);

// " Parcelo for Saturday, December 05, 2026 3:35:52 PM"
[[nodiscard]] QString RunLogHeader(const QDateTime& now);

// The text as the run log receives it: a text of two or more characters that
// does not end in CR LF gets one; shorter texts stay as they are.
[[nodiscard]] QString WithLogLineEnd(const QString& text);

// The run's log file. Every entry is flushed as written, so a run that breaks
// off leaves its log complete up to that point.
class RunLog {
public:
    RunLog() = default;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Opens `path` (replacing any content) and writes the header line.
    [[nodiscard]] bool open(const QString& path, const QString& header);
    // Appends one entry as WriteLog formed it. An entry that does not end in a
    // line end is closed with one in the file, so every entry starts on a line of its own.
    void write(const QString& entry);
    void close();
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString path() const { return m_file.fileName(); }

private:
    QFile m_file;
};

}  // namespace parcelo
