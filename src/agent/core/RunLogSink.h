#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace parcelo {

// Where the steps of a run report what they do: the run log and the window's
// status line and progress bar. The run implements it.
class RunLogSink {
public:
    virtual ~RunLogSink() = default;
    // Appends `text` to the run log and its view, with the line-end rule of WithLogLineEnd.
    virtual void WriteLog(const QString& text) = 0;
    // The current step (status line only, not logged).
    virtual void ShowStatus(const QString& text) = 0;
    // The current transfer, 0 to 100.
    virtual void SetProgress(int percent) = 0;
};

// The current local time; tests pin it.
using Clock = std::function<QDateTime()>;

[[nodiscard]] inline Clock SystemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

}  // namespace parcelo
