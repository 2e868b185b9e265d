#pragma once

#include "agent/core/ConsoleView.h"
#include "agent/core/Run.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QMap>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace parcelo::test {

// A temporary site folder with a real database, and verbs to set it up and run the agent in it.
class SiteFixture {
public:
    SiteFixture();
    ~SiteFixture();
    SiteFixture(const SiteFixture&) = delete;
    SiteFixture& operator=(const SiteFixture&) = delete;

    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString& relative) const;

    // A direct connection to the site's database (schema created on first use).
    [[nodiscard]] QSqlDatabase db();
    // Writes the settings row: a send-only, unattended site unless `columns` says otherwise.
    void writeSettings(const QMap<QString, QVariant>& columns = {});
    // Executes one statement with bound values; fails the test on error.
    void exec(const QString& sql, const QVariantList& values = {});
    // The first column of the first row of a query.
    [[nodiscard]] QVariant scalar(const QString& sql, const QVariantList& values = {});
    void writeIni(const QByteArray& content);

    // Runs the agent in-process until it ends (bounded by `timeoutMs`), through a
    // fresh Run whose hooks the caller may set in `prepare`. Returns its exit status, or -1 on timeout.
    int runAgent(const std::function<void(Run&)>& prepare = {}, int timeoutMs = 30000);
    [[nodiscard]] ConsoleView& view() { return *m_view; }
    [[nodiscard]] Run& run() { return *m_run; }

    // The lines of a log file, without the line ends.
    [[nodiscard]] QStringList logLines(const QString& name = QStringLiteral("Log.00")) const;

    // The clock the in-process runs read.
    QDateTime clock = QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52));

private:
    QTemporaryDir m_dir;
    QString m_connection;
    std::unique_ptr<ConsoleView> m_view;
    std::unique_ptr<Run> m_run;
};

// Runs the agent binary on `siteDir` headless; returns exit code, stdout and stderr.
struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};
[[nodiscard]] ProcessResult RunAgentProcess(const QStringList& arguments, int timeoutMs = 60000);

}  // namespace parcelo::test
