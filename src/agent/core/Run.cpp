/*
 * Carries one exchange run from start-up to exit. Main opens the database, loads the settings,
 * empties tblTransLogHeader, purges old messages and opens the trace and run log files. It then
 * either packs and sends at once (send-only) or issues the POP3 login. The receiving LoggedOut
 * signal starts the outbound phase, and every Ended signal reaches FinalSub. FinalSub stops both
 * steps, deletes uncommitted rows, distributes files, and ends directly or after the report and
 * summary. endProgram, guarded by m_ended, emits `ended` at most once, and later FinalSub,
 * StartOutboundAfterReceiving and endProgram calls return at once.
 */
#include "agent/core/Run.h"

#include "agent/core/LoadSettings.h"
#include "agent/core/Purge.h"
#include "agent/core/RunView.h"
#include "common/app/IniFile.h"
#include "common/app/SecretFiles.h"
#include "common/database/Database.h"
#include "common/database/DbValues.h"
#include "common/reports/rptTransLog.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace parcelo {
namespace {

const QString kStartupTitle = QStringLiteral("Parcelo");

}  // namespace

Run::Run(Options options, RunView& view, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_view(view)
{
    // An empty clock is replaced here, so every later m_options.clock() call is valid.
    if (!m_options.clock)
        m_options.clock = SystemClock();
}

Run::~Run()
{
    m_log.close();
    // The handle is taken in its own scope so it is released before removeDatabase, which Qt warns
    // about while a copy of the connection is still alive.
    if (m_databaseOpen) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_options.connectionName);
    }
}

void Run::setReceiving(ReceivingSteps& receiving)
{
    // Dropping the old step's connections keeps a re-wired run from getting FinalSub or failure
    // calls from two sources.
    if (m_receiving)
        disconnect(m_receiving, nullptr, this, nullptr);
    m_receiving = &receiving;
    connect(m_receiving, &ReceivingSteps::LoggedOut, this, &Run::StartOutboundAfterReceiving);
    connect(m_receiving, &ReceivingSteps::Ended, this, &Run::FinalSub);
    connect(m_receiving, &ReceivingSteps::Failed, this, &Run::ReportFailure);
}

void Run::setSending(SendingSteps& sending)
{
    if (m_sending)
        disconnect(m_sending, nullptr, this, nullptr);
    m_sending = &sending;
    connect(m_sending, &SendingSteps::Ended, this, &Run::FinalSub);
    connect(m_sending, &SendingSteps::Failed, this, &Run::ReportFailure);
}

QSqlDatabase Run::database() const
{
    // false: only looks up the connection OpenDatabase made, without trying to open it again.
    return QSqlDatabase::database(m_options.connectionName, false);
}

QString Run::logDir() const
{
    return QDir(m_options.siteDir).filePath(QStringLiteral("log"));
}

QString Run::iniPath() const
{
    return QDir(m_options.siteDir).filePath(QString::fromLatin1(kIniFileName));
}

RunCounters Run::counters() const
{
    return RunCounters::of(m_receiving ? m_receiving->counts() : ReceivingCounts{},
                           m_sending ? m_sending->counts() : SendingCounts{});
}

ExitStatus Run::exitStatus() const
{
    return m_failed ? ExitStatus::RunFailed : ExitStatus::Normal;
}

void Run::Main()
{
    Q_ASSERT(m_receiving && m_sending);
    // Taken before start-up, this is the runStart later handed to ConnectSMTP and DistributeFiles.
    m_runStart = m_options.clock();
    m_finalDone = false;
    if (!startUp())
        return;
    if (!Form_Load())
        return;
    if (static_cast<AppMode>(m_settings.appMode) != AppMode::Unattended)
        m_view.showWindow();

    if (m_settings.SendOnly) {
        // Marking the outbound phase as started makes any later StartOutboundAfterReceiving call
        // do nothing.
        m_outboundStarted = true;
        packAndSend(RunEnding::SendOnlyQueueEmpty);
    } else if (!m_receiving->LoginPop()) {
        FinalSub(RunEnding::Main);
    }
}

bool Run::OpenDatabase()
{
    const Status opened = OpenSiteDatabase(m_options.siteDir, m_options.connectionName);
    // Recorded even when opening failed, so the destructor still removes a connection that was
    // added but not opened.
    m_databaseOpen = QSqlDatabase::contains(m_options.connectionName);
    if (!opened.ok())
        startupFailed(QString::number(opened.number()) + QLatin1Char(' ') + opened.description());
    return opened.ok();
}

bool Run::startUp()
{
    if (!OpenDatabase())
        return false;
    const Status loaded = LoadSettings(database(), iniPath(), m_settings);
    if (!loaded.ok()) {
        startupFailed(loaded.description());
        return false;
    }
    QSqlQuery clear(database());
    if (!clear.exec(QStringLiteral("DELETE FROM tblTransLogHeader"))) {
        startupFailed(QStringLiteral("Cannot empty the transaction log: ") + clear.lastError().text());
        return false;
    }
    // The run log is not open yet, so purge log lines reach only the view; RunLog::write ignores
    // them.
    PurgeOldMessages(database(), m_settings, *this, m_options.clock());
    return true;
}

void Run::startupFailed(const QString& text)
{
    m_view.messageBox(text, kStartupTitle);
    // Start-up failures exit with status 1.
    endProgram(ExitStatus::StartupFailed);
}

bool Run::Form_Load()
{
    m_view.showServers(m_settings.SmtpServer, m_settings.POP3Server, m_settings.User);
    try {
        // The trace file is numbered before the run log, and both rotate separately;
        // NextLogFilePath throws std::runtime_error, caught below.
        m_tracePath = NextLogFilePath(logDir(), QString::fromLatin1(kTracePrefix));
        for (ProtocolTrace* trace : m_traces)
            trace->Trace(m_tracePath, true, true, QStringLiteral("---> \r\n"), QStringLiteral("<--- \r\n"));
        m_runLogPath = NextLogFilePath(logDir(), QString::fromLatin1(kRunLogPrefix));
    } catch (const std::runtime_error& e) {
        startupFailed(QString::fromStdString(e.what()));
        return false;
    }
    if (!m_log.open(m_runLogPath, RunLogHeader(m_options.clock()))) {
        startupFailed(QStringLiteral("Cannot open the run log %1").arg(m_runLogPath));
        return false;
    }
    for (const QString& warning : ExposedSecretFileWarnings({DatabasePath(m_options.siteDir), iniPath()}))
        WriteLog(warning);
    return true;
}

void Run::StartOutboundAfterReceiving()
{
    if (m_outboundStarted || m_ended)
        return;
    m_outboundStarted = true;
    m_receiving->DeleteUncommittedInMail();
    m_receiving->SendAcknowledgements();
    packAndSend(RunEnding::QueueEmptyAfterReceiving);
}

void Run::packAndSend(RunEnding emptyQueue)
{
    m_sending->MakeMail();
    // Zero or a negative count ends the run through the non-error path given by the caller.
    if (m_sending->LoadOutMail() <= 0)
        FinalSub(emptyQueue);
    else if (!m_sending->ConnectSMTP(m_runStart))
        FinalSub(RunEnding::SmtpNotConnected);
}

void Run::FinalSub(RunEnding ending)
{
    if (m_ended)
        return;
    // The label is logged for every call until the program has ended, even for a call that the
    // guard below then turns away.
    WriteLog(QStringLiteral("Final Sub called from ") + RunEndingLabel(ending));
    if (m_finalDone || m_finalRunning)
        return;
    // Guards against re-entry while the summary box below runs its own event loop.
    m_finalRunning = true;
    // m_failed may already be set by ReportFailure; a non-error path never clears it.
    if (IsErrorPath(ending))
        m_failed = true;
    // From here on no component event may reach the run: the summary box below
    // runs an event loop of its own.
    m_receiving->Stop();
    m_sending->Stop();

    m_receiving->DeleteUncommittedInMail();
    m_receiving->DistributeFiles(m_runStart);
    ShowStatus(QStringLiteral("Done"));
    WriteLog(QStringLiteral("Done"));

    // Unattended runs end without a report or summary box.
    if (static_cast<AppMode>(m_settings.appMode) == AppMode::Unattended) {
        endProgram(exitStatus());
        return;
    }
    if (static_cast<AppMode>(m_settings.appMode) == AppMode::FullReport)
        showTransLogReport();
    m_view.messageBox(RunSummaryText(counters()), QString::fromLatin1(kSummaryTitle));
    m_finalDone = true;
    // When the view waits for its window to close, Form_Unload ends the program instead.
    if (!m_view.waitsForClose())
        endProgram(exitStatus());
}

void Run::showTransLogReport()
{
    const QDateTime now = m_options.clock();
    BuiltReport built = BuildTransLogReport(database(), m_settings.CompanyName, now);
    // The report goes to its window when it was built and shown; otherwise a PDF is written, or
    // the build failure is logged.
    if (built.result.ok() && m_view.showReport(built.document))
        return;
    Status written = built.result;
    // Log.03 gets TransLog.03.pdf: the report of the same run.
    const QString generation = QFileInfo(m_runLogPath).fileName().mid(int(qstrlen(kRunLogPrefix)));
    const QString pdf = QDir(logDir()).filePath(QStringLiteral("TransLog.%1.pdf").arg(generation));
    if (written.ok())
        written = WriteReportPdf(built.document, pdf);
    if (written.ok()) {
        WriteLog(QStringLiteral("Transaction log report written to ") + pdf);
        return;
    }
    WriteLog(QStringLiteral("Error During Transaction Log Report ") + SignedDecimal(written.number()));
    WriteLog(written.description());
}

void Run::Form_Unload()
{
    // Closed before FinalSub: the run did not finish.
    endProgram(m_finalDone ? exitStatus() : ExitStatus::RunFailed);
}

void Run::endProgram(ExitStatus status)
{
    if (m_ended)
        return;
    // Set before the log closes and the signal goes out, so a reentrant call emits nothing twice.
    m_ended = true;
    m_log.close();
    Q_EMIT ended(static_cast<int>(status));
}

void Run::WriteLog(const QString& text)
{
    // The same entry goes to the view and to the file.
    const QString entry = WithLogLineEnd(text);
    m_view.appendLog(entry);
    m_log.write(entry);
}

void Run::ShowStatus(const QString& text)
{
    m_view.showStatus(text);
}

void Run::SetProgress(int percent)
{
    m_view.setProgress(percent);
}

}  // namespace parcelo
