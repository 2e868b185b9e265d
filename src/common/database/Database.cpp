#include "common/database/Database.h"

#include "common/database/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {

DatabaseError DatabaseErrorOf(const QSqlError& error)
{
    bool numeric = false;
    const int number = error.nativeErrorCode().toInt(&numeric);
    return {numeric ? number : -1, error.text()};
}

QString DatabasePath(const QString& siteDir)
{
    return QDir(siteDir).filePath(QString::fromLatin1(kDatabaseFileName));
}

OpenResult OpenSiteDatabase(const QString& siteDir, const QString& connectionName)
{
    if (!QFileInfo(siteDir).isDir())
        return {false, {-1, QStringLiteral("The site folder %1 does not exist").arg(siteDir)}};

    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    if (!db.isValid())
        return {false, {-1, QStringLiteral("The SQLite driver of Qt is not installed")}};
    db.setDatabaseName(DatabasePath(siteDir));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        return {false, {e.nativeErrorCode().isEmpty() ? -1 : e.nativeErrorCode().toInt(), e.text()}};
    }

    QSqlQuery pragma(db);
    // Child rows go with their parent: the cascade needs this on every connection.
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        const QSqlError e = pragma.lastError();
        db.close();
        return {false, {-1, e.text()}};
    }
    const SchemaResult schema = EnsureSchema(db);
    if (!schema.ok) {
        db.close();
        return {false, {-1, schema.error}};
    }
    return {true, {}};
}

}  // namespace parcelo
