#pragma once

#include "agent/components/ProtocolTrace.h"
#include "agent/core/RunEnding.h"
#include "agent/core/RunLog.h"
#include "agent/core/RunLogSink.h"
#include "agent/core/RunSteps.h"
#include "agent/core/RunSummary.h"
#include "agent/core/clsMailSettings.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace parcelo {

class RunView;

// Exit status of the agent, for schedulers.
enum class ExitStatus : int {
    Normal = 0,         // closed through FinalSub on a normal path
    StartupFailed = 1,  // database or settings
    RunFailed = 3,      // closed through an error path, or a component reported an error
    AlreadyRunning = 4, // another run of the same site holds its lock: this start did nothing
};

// One exchange run of the agent: start-up, the order of the phases, the run log
// and the closing. The receiving and sending steps carry the run between Main
// and FinalSub through their component events and report back through their
// signals; every path ends in exactly one FinalSub that does its work, and the
// run then emits `ended` once.
//
// The steps get what they use from the run at wiring time: the settings (filled
// by Main before any step is called), the database connection's name, the
// clock, and the run itself as their log sink.
class Run : public QObject, public RunLogSink {
    Q_OBJECT
public:
    struct Options {
        QString siteDir;
        QString connectionName = QStringLiteral("parcelo");
        Clock clock;  // SystemClock() when empty
    };

    Run(Options options, RunView& view, QObject* parent = nullptr);
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Both steps must be set before Main. Their signals are connected with the
    // run as the context, so none outlives it.
    void setReceiving(ReceivingSteps& receiving);
    void setSending(SendingSteps& sending);
    // A mail component whose protocol trace Form_Load switches on.
    void addTrace(ProtocolTrace& trace) { m_traces.push_back(&trace); }

    // Starts the run; the component events carry it on. Call from the event loop.
    void Main();
    // Closes the run through `ending`.
    void FinalSub(RunEnding ending);
    // The main window was closed: the log is closed and the program ends.
    void Form_Unload();

    // The outbound phase after the POP3 session has logged out: pending
    // uncommitted rows go, acknowledgements are queued, files packed, the queue
    // loaded and the SMTP login issued. Runs once per run; later calls do nothing.
    void StartOutboundAfterReceiving();

    void WriteLog(const QString& text) override;
    void ShowStatus(const QString& text) override;
    void SetProgress(int percent) override;

    // A component reported an error: whatever the path, the run exits with status 3.
    void ReportFailure() { m_failed = true; }

    [[nodiscard]] const clsMailSettings& settings() const { return m_settings; }
    [[nodiscard]] RunCounters counters() const;
    [[nodiscard]] const QString& connectionName() const { return m_options.connectionName; }
    [[nodiscard]] const Clock& clock() const { return m_options.clock; }
    [[nodiscard]] QString iniPath() const;
    [[nodiscard]] bool FinalDone() const { return m_finalDone; }
    [[nodiscard]] bool hasEnded() const { return m_ended; }
    [[nodiscard]] ExitStatus exitStatus() const;

Q_SIGNALS:
    // The program is to end now with this status (0, 1 or 3).
    void ended(int exitStatus);

private:
    [[nodiscard]] QSqlDatabase database() const;
    [[nodiscard]] QString logDir() const;
    // Opens the shared connection (creating the file and schema when missing);
    // on failure the user is told and the program ends.
    [[nodiscard]] bool OpenDatabase();
    [[nodiscard]] bool startUp();
    [[nodiscard]] bool Form_Load();
    void packAndSend(RunEnding emptyQueue);
    // Full-report runs: the transaction log report in its window, or as a PDF
    // beside the run log when there is no display.
    void showTransLogReport();
    void endProgram(ExitStatus status);
    void startupFailed(const QString& text);

    Options m_options;
    RunView& m_view;
    ReceivingSteps* m_receiving = nullptr;
    SendingSteps* m_sending = nullptr;
    std::vector<ProtocolTrace*> m_traces;

    clsMailSettings m_settings;
    RunLog m_log;
    QString m_runLogPath;
    QString m_tracePath;
    QDateTime m_runStart;
    bool m_databaseOpen = false;
    bool m_finalDone = false;
    bool m_finalRunning = false;  // FinalSub has begun its work
    bool m_outboundStarted = false;
    bool m_failed = false;
    bool m_ended = false;
};

}  // namespace parcelo
