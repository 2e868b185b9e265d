#pragma once

#include "agent/core/RunLogSink.h"

#include <QStringList>

namespace parcelo::test {

// What a step writes to the run log and the status line.
struct RecordingLog : RunLogSink {
    QStringList lines;
    QStringList statuses;
    void WriteLog(const QString& text) override { lines << text; }
    void ShowStatus(const QString& text) override { statuses << text; }
    void SetProgress(int) override {}
};

}  // namespace parcelo::test
