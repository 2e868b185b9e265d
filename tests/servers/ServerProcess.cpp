/*
 * Helpers for running servers as child processes. They pick a free loopback port, poll until a
 * port accepts connections, and start a server and wait on each of its ports. They also stop a
 * server with SIGTERM, falling back to a kill, and run short commands with extra environment
 * variables. ServerProcess::start spends one time budget across all the ports it waits on.
 * output() gathers the merged stdout and stderr.
 */
#include "servers/ServerProcess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

namespace parcelo::test {

quint16 FreeLoopbackPort()
{
    QTcpServer probe;
    // Returns 0 when no port can be had.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // The probe closes when it goes out of scope, so the port is free at this moment but not
    // reserved.
    return probe.serverPort();
}

bool WaitForPort(quint16 port, int timeoutMs, QProcess* owner)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A server that ended (its port taken meanwhile, a bad configuration) will not listen.
        if (owner && owner->state() == QProcess::NotRunning)
            return false;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        // Each connect attempt waits at most 500 ms, or less if less time remains.
        if (s.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) {
            s.abort();
            return true;
        }
        QThread::msleep(20);  // a refused connect returns at once; do not spin
    }
    return false;
}

QString ServerProcess::start(const QString& program, const QStringList& arguments, const QList<quint16>& ports,
                             int timeoutMs)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return QStringLiteral("%1 did not start: %2").arg(m_name, m_process.errorString());
    QElapsedTimer clock;
    clock.start();
    for (quint16 port : ports) {
        // Example: a budget of 60000 ms with the first port taking 2000 ms leaves 58000 ms for the
        // next. The floor of 1 ms still gives an exhausted budget one last check.
        const int left = static_cast<int>(std::max<qint64>(1, timeoutMs - clock.elapsed()));
        // running() is checked as well, since the server may exit just after the port answered.
        if (!WaitForPort(port, left, &m_process) || !running()) {
            // The output is read before stop(), so the failure message includes what the server
            // printed.
            const QString out = output();
            stop();
            return QStringLiteral("%1 is not listening on port %2:\n%3").arg(m_name).arg(port).arg(out);
        }
    }
    return {};
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServerProcess::output()
{
    // readAll() drains the channel, so output is kept and accumulated across calls.
    m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

QString RunCommand(const QString& program, const QStringList& arguments, const QMap<QString, QString>& environment,
                   int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The caller's entries override inherited variables of the same name.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return QStringLiteral("%1 did not finish in time").arg(program);
    }
    // A crash and a non-zero exit both count as failure, and the command's merged output is
    // included.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 failed (%2): %3").arg(program).arg(p.exitCode()).arg(QString::fromLocal8Bit(p.readAll()));
    return {};
}

}  // namespace parcelo::test
