#pragma once

#include "agent/components/ProtocolTrace.h"
#include "agent/core/RunLog.h"
#include "agent/core/RunSteps.h"
#include "agent/core/RunSummary.h"
#include "agent/core/clsMailSettings.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

namespace parcelo {

class RunView;

// Exit status of the agent, for schedulers.
enum class ExitStatus : int {
    Normal = 0,         // closed through FinalSub on a normal path
    StartupFailed = 1,  // database or settings
    RunFailed = 3,      // closed through an error path, or a component reported an error
};

// Caller labels of FinalSub: each names the path by which the run ended.
namespace label {
inline constexpr const char* kMain = "Main";
inline constexpr const char* kOutboundEmptySendOnly = "Pop_Progress (flagLog=iOutl) intOutMail =0";
inline constexpr const char* kOutboundNotConnected = "Pop_Progress (flagLog=iOutl) intOutMail >0";
inline constexpr const char* kOutboundEmptyAfterReceiving = "Pop_Progress (flagLog=iOutl) intOutMail <0";
inline constexpr const char* kInboundBroken = "Pop_Progress (flagLog=iInl)";
inline constexpr const char* kPopError = "Pop_error";
inline constexpr const char* kSmtpProgressPrefix = "SmtpProgress ";
inline constexpr const char* kSmtpProgressError = "SmtpProgress Error";
}  // namespace label

// One exchange run of the agent: start-up, the order of the phases, the run log
// and the closing. The receiving and sending sessions carry the run between
// Main and FinalSub through their component events; every path ends in exactly
// one FinalSub that does its work, and the run then emits `ended` once.
class Run : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    struct Options {
        QString siteDir;
        QString connectionName = QStringLiteral("parcelo");
        Clock clock;  // the current local time; QDateTime::currentDateTime when empty
    };

    Run(Options options, RunView& view, QObject* parent = nullptr);
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void setReceiving(ReceivingSteps& receiving) { m_receiving = &receiving; }
    void setSending(SendingSteps& sending) { m_sending = &sending; }
    // A mail component whose protocol trace Form_Load switches on.
    void addTrace(ProtocolTrace& trace) { m_traces.push_back(&trace); }

    // Starts the run; the component events carry it on. Call from the event loop.
    void Main();
    // Closes the run; `label` names the path that ended it.
    void FinalSub(const QString& label);
    // The main window was closed: the log is closed and the program ends.
    void Form_Unload();

    // The outbound phase after the POP3 session has logged out: pending
    // uncommitted rows go, acknowledgements are queued, files packed, the queue
    // loaded and the SMTP login issued. Runs once per run; later calls do nothing.
    void StartOutboundAfterReceiving();

    // Appends `text` to the run log and its view, with the line-end rule of WithLogLineEnd.
    void WriteLog(const QString& text);
    void ShowStatus(const QString& text);
    void SetProgress(int percent);

    // A component reported an error: whatever the path, the run exits with status 3.
    void ReportFailure() { m_failed = true; }

    [[nodiscard]] clsMailSettings& settings() { return m_settings; }
    [[nodiscard]] const clsMailSettings& settings() const { return m_settings; }
    [[nodiscard]] RunCounters& counters() { return m_counters; }
    [[nodiscard]] const RunCounters& counters() const { return m_counters; }
    [[nodiscard]] QSqlDatabase database() const;
    [[nodiscard]] QDateTime RunStart() const { return m_runStart; }
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] const QString& siteDir() const { return m_options.siteDir; }
    [[nodiscard]] QString logDir() const;
    [[nodiscard]] QString iniPath() const;
    [[nodiscard]] const QString& RunLogPath() const { return m_runLogPath; }
    [[nodiscard]] const QString& TracePath() const { return m_tracePath; }
    [[nodiscard]] bool FinalDone() const { return m_finalDone; }
    [[nodiscard]] bool hasEnded() const { return m_ended; }
    [[nodiscard]] ExitStatus exitStatus() const;

Q_SIGNALS:
    // The program is to end now with this status (0, 1 or 3).
    void ended(int exitStatus);

private:
    // Opens the shared connection (creating the file and schema when missing);
    // on failure the user is told and the program ends.
    [[nodiscard]] bool OpenDatabase();
    [[nodiscard]] bool startUp();
    [[nodiscard]] bool Form_Load();
    void packAndSend(const char* emptyQueueLabel);
    void endProgram(ExitStatus status);
    void startupFailed(const QString& text);

    Options m_options;
    RunView& m_view;
    IdleReceiving m_idleReceiving;
    IdleSending m_idleSending;
    ReceivingSteps* m_receiving = &m_idleReceiving;
    SendingSteps* m_sending = &m_idleSending;
    std::vector<ProtocolTrace*> m_traces;

    clsMailSettings m_settings;
    RunCounters m_counters;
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
