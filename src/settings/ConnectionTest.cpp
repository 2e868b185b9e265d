/*
 * Runs the agent's connection check as a child process and reports once per start. Three sources
 * can end a run: the process finishing, the process failing to start, or the single-shot time
 * limit. All three go through finish. finish emits only while m_reported is false, so whichever
 * source comes first is reported and the later ones are dropped.
 */
#include "settings/ConnectionTest.h"

#include <QCoreApplication>
#include <QDir>

namespace parcelo {

ConnectionTest::ConnectionTest(QObject* parent)
    : QObject(parent), m_program(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("parcelo")))
{
    m_limit.setSingleShot(true);
    // With merged channels, readAll returns the agent's standard output and error output together.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::finished, this, &ConnectionTest::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &ConnectionTest::onError);
    connect(&m_limit, &QTimer::timeout, this, &ConnectionTest::onTimeLimit);
}

ConnectionTest::~ConnectionTest()
{
    cancel();
}

void ConnectionTest::start(const QString& siteDir)
{
    if (isRunning())
        return;
    // Cleared so that the first finish after this start emits.
    m_reported = false;
    m_limit.start(kTimeLimitMs);
    m_process.start(m_program, {QStringLiteral("--site"), siteDir, QStringLiteral("--check")});
}

void ConnectionTest::cancel()
{
    // Set first, so that the finished signal raised by the kill reaches finish and is ignored.
    m_reported = true;
    m_limit.stop();
    if (isRunning()) {
        m_process.kill();
        // Blocks for up to 5 s until the killed process has ended.
        m_process.waitForFinished(5000);
    }
}

void ConnectionTest::onFinished(int exitCode, QProcess::ExitStatus status)
{
    const QString output = QString::fromLocal8Bit(m_process.readAll());
    if (status != QProcess::NormalExit) {
        finish(output + QStringLiteral("\nThe connection check ended abnormally."), false);
        return;
    }
    finish(output, exitCode == 0);
}

void ConnectionTest::onError(QProcess::ProcessError error)
{
    // A program that could not start gets no finished signal: this is its only report.
    if (error == QProcess::FailedToStart)
        finish(QStringLiteral("The agent %1 could not be started: %2").arg(m_program, m_process.errorString()), false);
}

void ConnectionTest::onTimeLimit()
{
    const QString output = QString::fromLocal8Bit(m_process.readAll());
    // finish is called before kill, so the finished signal from the kill finds m_reported already
    // set. kTimeLimitMs of 150000 prints as 150 s.
    finish(output + QStringLiteral("\nThe connection check did not end within %1 s and was stopped.")
                        .arg(kTimeLimitMs / 1000),
           false);
    m_process.kill();
}

void ConnectionTest::finish(const QString& report, bool passed)
{
    if (m_reported)
        return;
    m_reported = true;
    m_limit.stop();
    Q_EMIT finished(report, passed);
}

}  // namespace parcelo
