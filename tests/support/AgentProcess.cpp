/*
 * Starts the agent binary as a headless child process for tests. The environment drops the display
 * variables and forces Qt's offscreen platform, and the caller's entries are layered on top.
 * RunAgentProcess waits for a bounded time, then collects the exit code and both output streams.
 */
#include "support/AgentProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace parcelo::test {

QString AgentProgram()
{
    // PARCELO_AGENT_BIN is a preprocessor macro set at build time.
    return QStringLiteral(PARCELO_AGENT_BIN);
}

QProcessEnvironment AgentEnvironment(const QMap<QString, QString>& environment)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Caller entries are inserted last, so they override the system values and even the offscreen
    // setting.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs, const QMap<QString, QString>& environment)
{
    QProcess p;
    p.setProcessEnvironment(AgentEnvironment(environment));
    p.start(AgentProgram(), arguments);
    ProcessResult r;
    // On timeout the child is killed and given up to 5 s to exit, and the default result comes
    // back: exit code -1 and empty output.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // A crash also gives -1, so its exit code cannot be told apart from a timeout's.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

}  // namespace parcelo::test
