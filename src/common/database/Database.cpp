#include "common/database/Database.h"

#include "common/database/Schema.h"
#include "common/database/SqlStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {

QString DatabasePath(const QString& siteDir)
{
    return QDir(siteDir).filePath(QString::fromLatin1(kDatabaseFileName));
}

Status OpenSiteDatabase(const QString& siteDir, const QString& connectionName)
{
    if (!QFileInfo(siteDir).isDir())
        return Status::failure(-1, QStringLiteral("The site folder %1 does not exist").arg(siteDir));

    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid())
        return Status::failure(-1, QStringLiteral("The SQLite driver of Qt is not installed"));
    db.setDatabaseName(DatabasePath(siteDir));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return SqlFailure(db.lastError());

    QSqlQuery pragma(db);
    // Child rows go with their parent: the cascade needs this on every connection.
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        const QSqlError e = pragma.lastError();
        db.close();
        return Status::failure(-1, e.text());
    }
    const Status schema = EnsureSchema(db);
    if (!schema.ok()) {
        db.close();
        return Status::failure(-1, schema.description());
    }
    return Status::success();
}

}  // namespace parcelo
