#pragma once

#include <QString>
#include <QStringList>

namespace parcelo::test {

// What a run of the agent program gave: exit code (-1 when it did not end by
// itself in time), stdout and stderr.
struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the agent program headless with `arguments`, bounded by `timeoutMs`.
[[nodiscard]] ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs = 60000);

}  // namespace parcelo::test
