#pragma once

#include <QMap>
#include <QProcessEnvironment>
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

// The agent program, and the environment it runs headless in with
// `environment` added: for a test that drives the process itself.
[[nodiscard]] QString AgentProgram();
[[nodiscard]] QProcessEnvironment AgentEnvironment(const QMap<QString, QString>& environment = {});

// Runs the agent program headless with `arguments`, bounded by `timeoutMs`;
// `environment` is added to the test's own.
[[nodiscard]] ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs = 60000,
                                            const QMap<QString, QString>& environment = {});

}  // namespace parcelo::test
