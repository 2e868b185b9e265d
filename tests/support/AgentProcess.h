#pragma once

#include <QMap>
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

// Runs the agent program headless with `arguments`, bounded by `timeoutMs`;
// `environment` is added to the test's own.
[[nodiscard]] ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs = 60000,
                                            const QMap<QString, QString>& environment = {});

}  // namespace parcelo::test
