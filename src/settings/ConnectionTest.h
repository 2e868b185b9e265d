#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace parcelo {

// The editor's "Test connection": runs the agent's connection check
// (`parcelo --site DIR --check`) as a child process and hands back what it
// printed. The editor links no mail, network or zip code of its own, so the
// agent, found beside the editor's executable, does the logging in.
//
// One `finished` per start: with the agent's report and whether every server
// passed (exit status 0), or with a text saying why the agent could not be
// run or did not end within kTimeLimitMs (it is killed then).
class ConnectionTest : public QObject {
    Q_OBJECT
public:
    // Longer than the check's own bound for three servers, so the agent's
    // report, not this limit, normally ends the test.
    static constexpr int kTimeLimitMs = 150000;

    explicit ConnectionTest(QObject* parent = nullptr);
    ~ConnectionTest() override;

    // The agent's executable: `parcelo` beside this program unless set.
    void setAgentProgram(const QString& path) { m_program = path; }
    [[nodiscard]] const QString& agentProgram() const { return m_program; }

    // Starts the check of the site; ignored while one is running.
    void start(const QString& siteDir);
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Stops a running check; no `finished` follows.
    void cancel();

Q_SIGNALS:
    void finished(const QString& report, bool passed);

private:
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void onTimeLimit();
    void finish(const QString& report, bool passed);

    QString m_program;
    QProcess m_process;
    QTimer m_limit;
    bool m_reported = true;  // the current start has had its `finished`
};

}  // namespace parcelo
