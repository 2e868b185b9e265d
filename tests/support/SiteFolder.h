#pragma once

#include "support/QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace parcelo::test {

// A temporary site folder with a real database, and verbs to set it up and read it.
class SiteFolder {
public:
    SiteFolder();
    virtual ~SiteFolder();
    SiteFolder(const SiteFolder&) = delete;
    SiteFolder& operator=(const SiteFolder&) = delete;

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

    // The lines of a log file, without the line ends.
    [[nodiscard]] QStringList logLines(const QString& name = QStringLiteral("Log.00")) const;

    // Closes the fixture's own connection, so the file can be replaced or removed;
    // db() opens it again.
    void closeDb();

private:
    QTemporaryDir m_dir;
    QString m_connection;
};

}  // namespace parcelo::test
