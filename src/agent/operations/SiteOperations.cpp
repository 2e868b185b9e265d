/*
 * Implements the two starts that only read the site. Each one opens the site database on a private
 * read-only connection, reads what it needs, and closes the connection before doing anything else.
 * A failure to open or read is reported on `err` as a start-up failure. The check then drives
 * ConnectionCheck to its end in a local event loop and writes its report. The status start adds
 * the current lock holder and the last-run record to the message groups and prints them as text or
 * JSON.
 */
#include "agent/operations/SiteOperations.h"

#include "agent/core/LoadSettings.h"
#include "agent/core/Run.h"
#include "agent/operations/ConnectionCheck.h"
#include "agent/operations/LastRun.h"
#include "agent/operations/SiteLock.h"
#include "agent/operations/SiteState.h"
#include "common/app/IniFile.h"
#include "common/database/Database.h"

#include <QDir>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QUuid>

namespace parcelo {
namespace {

// Flushed at once so the output is not held back behind other writes to the same stream.
void write(std::FILE* to, const QByteArray& text)
{
    std::fputs(text.constData(), to);
    std::fflush(to);
}

// The site's database, opened read-only for one operation and closed with it.
class ReadOnlySite {
public:
    // A fresh UUID keeps the connection name apart from every other connection in the process.
    // m_connection is declared before m_opened, so it is already built when
    // OpenSiteDatabaseReadOnly uses it.
    explicit ReadOnlySite(const QString& siteDir)
        : m_connection(QStringLiteral("site-operation-") + QUuid::createUuid().toString(QUuid::Id128)),
          m_opened(OpenSiteDatabaseReadOnly(siteDir, m_connection))
    {
    }
    // Passing false to database() only looks the connection up without opening it. Every
    // QSqlDatabase copy taken through db() must be gone before removeDatabase, which the callers'
    // inner blocks ensure.
    ~ReadOnlySite()
    {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
    ReadOnlySite(const ReadOnlySite&) = delete;
    ReadOnlySite& operator=(const ReadOnlySite&) = delete;

    [[nodiscard]] const Status& opened() const { return m_opened; }
    [[nodiscard]] QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }

private:
    QString m_connection;
    Status m_opened;
};

// Prefixes the message with "parcelo: " and always returns StartupFailed, so callers can return
// its result directly.
int startupFailed(std::FILE* err, const QString& text)
{
    write(err, (QStringLiteral("parcelo: ") + text + QLatin1Char('\n')).toLocal8Bit());
    return static_cast<int>(ExitStatus::StartupFailed);
}

}  // namespace

int RunSiteCheck(const QString& siteDir, const Clock& clock, std::FILE* out, std::FILE* err)
{
    const QString iniPath = QDir(siteDir).filePath(QString::fromLatin1(kIniFileName));
    clsMailSettings settings;
    {
        // An inner block, so the database is closed before the connection check starts; the check
        // may wait up to kCheckTimeoutMs on each request.
        const ReadOnlySite site(siteDir);
        if (!site.opened().ok())
            return startupFailed(err, site.opened().description());
        const Status loaded = LoadSettings(site.db(), iniPath, settings);
        if (!loaded.ok())
            return startupFailed(err, loaded.description());
    }

    ConnectionCheck check(settings, ReadFtpOptions(iniPath), siteDir, clock, kCheckTimeoutMs);
    QEventLoop loop;
    // A queued connection delivers quit through the loop, so a `finished` emitted inside start(),
    // before exec() runs, still ends the loop.
    QObject::connect(&check, &ConnectionCheck::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    check.start();
    loop.exec();
    write(out, CheckReportText(check.report()).toLocal8Bit());
    // Only the report decides the result: Normal when it passed, RunFailed otherwise.
    return static_cast<int>(check.report().passed() ? ExitStatus::Normal : ExitStatus::RunFailed);
}

int RunSiteStatus(const QString& siteDir, bool json, const Clock& clock, std::FILE* out, std::FILE* err)
{
    SiteState state;
    state.siteDir = siteDir;
    state.now = clock();
    {
        const ReadOnlySite site(siteDir);
        if (!site.opened().ok())
            return startupFailed(err, site.opened().description());
        const Status read = ReadMessageGroups(site.db(), state.now, state);
        if (!read.ok())
            return startupFailed(err, QStringLiteral("the messages cannot be read: ") + read.description());
    }
    // Read after the database is closed. The lock holder is asked for without taking the lock, so
    // a run that is going is not disturbed.
    state.running = SiteLock::currentHolder(siteDir);
    state.lastRun = ReadLastRun(siteDir);
    // The JSON text is already bytes; only the text form is converted to the local 8-bit encoding.
    write(out, json ? SiteStateJson(state) : SiteStateText(state).toLocal8Bit());
    return static_cast<int>(ExitStatus::Normal);
}

}  // namespace parcelo
