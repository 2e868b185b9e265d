#include "agent/core/Run.h"

#include "agent/core/LoadSettings.h"
#include "agent/core/Purge.h"
#include "agent/core/RunView.h"
#include "common/app/IniFile.h"
#include "common/database/Database.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace parcelo {
namespace {

const QString kStartupTitle = QStringLiteral("Parcelo");

bool isErrorLabel(const QString& label)
{
    static const QStringList errorLabels = {
        QString::fromLatin1(label::kMain),
        QString::fromLatin1(label::kPopError),
        QString::fromLatin1(label::kInboundBroken),
        QString::fromLatin1(label::kOutboundNotConnected),
        QString::fromLatin1(label::kSmtpProgressPrefix) + QLatin1Char('1'),
        QString::fromLatin1(label::kSmtpProgressError),
    };
    return errorLabels.contains(label);
}

}  // namespace

Run::Run(Options options, RunView& view, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_view(view)
{
}

Run::~Run()
{
    m_log.close();
    if (m_databaseOpen) {
        {
            QSqlDatabase db = database();
            db.close();
        }
        QSqlDatabase::removeDatabase(m_options.connectionName);
    }
}

QSqlDatabase Run::database() const
{
    return QSqlDatabase::database(m_options.connectionName, false);
}

QDateTime Run::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

QString Run::logDir() const
{
    return QDir(m_options.siteDir).filePath(QStringLiteral("log"));
}

QString Run::iniPath() const
{
    return QDir(m_options.siteDir).filePath(QString::fromLatin1(kIniFileName));
}

ExitStatus Run::exitStatus() const
{
    return m_failed ? ExitStatus::RunFailed : ExitStatus::Normal;
}

void Run::Main()
{
    m_runStart = now();
    m_finalDone = false;
    if (!startUp())
        return;
    if (!Form_Load())
        return;
    if (static_cast<AppMode>(m_settings.appMode) != AppMode::Unattended)
        m_view.showWindow();

    if (m_settings.SendOnly) {
        m_outboundStarted = true;
        packAndSend(label::kOutboundEmptySendOnly);
    } else if (!m_receiving->LoginPop()) {
        FinalSub(QString::fromLatin1(label::kMain));
    }
}

bool Run::OpenDatabase()
{
    const OpenResult opened = OpenSiteDatabase(m_options.siteDir, m_options.connectionName);
    m_databaseOpen = QSqlDatabase::contains(m_options.connectionName);
    if (!opened.ok)
        startupFailed(QString::number(opened.error.number) + QLatin1Char(' ') + opened.error.description);
    return opened.ok;
}

bool Run::startUp()
{
    if (!OpenDatabase())
        return false;
    const LoadSettingsResult loaded = LoadSettings(database(), iniPath(), m_settings);
    if (!loaded.ok) {
        startupFailed(loaded.messageBoxText);
        return false;
    }
    QSqlQuery clear(database());
    if (!clear.exec(QStringLiteral("DELETE FROM tblTransLogHeader"))) {
        startupFailed(QStringLiteral("Cannot empty the transaction log: ") + clear.lastError().text());
        return false;
    }
    PurgeOldMessages(*this);
    return true;
}

void Run::startupFailed(const QString& text)
{
    m_view.messageBox(text, kStartupTitle);
    endProgram(ExitStatus::StartupFailed);
}

bool Run::Form_Load()
{
    m_view.showServers(m_settings.SmtpServer, m_settings.POP3Server, m_settings.User);
    try {
        m_tracePath = NextLogFilePath(logDir(), QString::fromLatin1(kTracePrefix));
        for (ProtocolTrace* trace : m_traces)
            trace->Trace(m_tracePath, true, true, QStringLiteral("---> \r\n"), QStringLiteral("<--- \r\n"));
        m_runLogPath = NextLogFilePath(logDir(), QString::fromLatin1(kRunLogPrefix));
    } catch (const std::runtime_error& e) {
        startupFailed(QString::fromStdString(e.what()));
        return false;
    }
    if (!m_log.open(m_runLogPath, RunLogHeader(now()))) {
        startupFailed(QStringLiteral("Cannot open the run log %1").arg(m_runLogPath));
        return false;
    }
    return true;
}

void Run::StartOutboundAfterReceiving()
{
    if (m_outboundStarted || m_ended)
        return;
    m_outboundStarted = true;
    m_receiving->DeleteUncommittedInMail();
    m_receiving->SendAcknowledgements();
    packAndSend(label::kOutboundEmptyAfterReceiving);
}

void Run::packAndSend(const char* emptyQueueLabel)
{
    m_sending->MakeMail();
    m_counters.intOutMail = static_cast<qint16>(m_sending->LoadOutMail());
    if (m_counters.intOutMail <= 0)
        FinalSub(QString::fromLatin1(emptyQueueLabel));
    else if (!m_sending->ConnectSMTP())
        FinalSub(QString::fromLatin1(label::kOutboundNotConnected));
}

void Run::FinalSub(const QString& label)
{
    if (m_ended)
        return;
    WriteLog(QStringLiteral("Final Sub called from ") + label);
    // The summary box of a window runs its own event loop: a component event
    // that arrives while it is up finds the closing under way.
    if (m_finalDone || m_finalRunning)
        return;
    m_finalRunning = true;
    if (isErrorLabel(label))
        m_failed = true;

    m_receiving->DeleteUncommittedInMail();
    m_receiving->DistributeFiles();
    ShowStatus(QStringLiteral("Done"));
    WriteLog(QStringLiteral("Done"));

    if (static_cast<AppMode>(m_settings.appMode) == AppMode::Unattended) {
        endProgram(exitStatus());
        return;
    }
    // The transaction log report of full-report runs comes with the report window.
    m_view.messageBox(RunSummaryText(m_counters), QString::fromLatin1(kSummaryTitle));
    m_finalDone = true;
    if (!m_view.waitsForClose())
        endProgram(exitStatus());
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
    m_ended = true;
    m_log.close();
    Q_EMIT ended(static_cast<int>(status));
}

void Run::WriteLog(const QString& text)
{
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
