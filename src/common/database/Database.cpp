#include "common/database/Database.h"

#include "common/database/Schema.h"
#include "common/database/SqlStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace parcelo {
namespace {

// Says which file could not be used and why, in the driver's words: a person
// reading the box must be able to tell a missing folder from a locked file
// from a file that is not a database.
Status cannotOpen(const QString& path, const QSqlError& e)
{
    QStringList why;
    if (!e.databaseText().isEmpty())
        why << e.databaseText();
    if (!e.driverText().isEmpty())
        why << (why.isEmpty() ? e.driverText() : QLatin1Char('(') + e.driverText() + QLatin1Char(')'));
    if (why.isEmpty())
        why << QStringLiteral("the driver gave no reason");
    return Status::failure(SqlFailure(e).number(),
                           QStringLiteral("The database %1 cannot be opened: %2").arg(path, why.join(QLatin1Char(' '))));
}

// Creates an empty file readable by its owner only, unless the file is there.
// SQLite would create it with the umask's mode, which usually lets every user
// of the host read the passwords in it.
Status createPrivately(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Status::success();
    }
    if (errno == EEXIST)
        return Status::success();
    return Status::failure(-1, QStringLiteral("The database %1 cannot be created: %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

QSqlDatabase connectionFor(const QString& connectionName)
{
    return QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
}

}  // namespace

QString DatabasePath(const QString& siteDir)
{
    return QDir(siteDir).filePath(QString::fromLatin1(kDatabaseFileName));
}

Status OpenSiteDatabase(const QString& siteDir, const QString& connectionName)
{
    if (!QFileInfo(siteDir).isDir())
        return Status::failure(-1, QStringLiteral("The site folder %1 does not exist").arg(siteDir));

    QSqlDatabase db = connectionFor(connectionName);
    if (!db.isValid())
        return Status::failure(-1, QStringLiteral("The SQLite driver of Qt is not installed"));
    const QString path = DatabasePath(siteDir);
    if (const Status created = createPrivately(path); !created.ok())
        return created;
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return cannotOpen(path, db.lastError());

    // SQLite opens a file lazily: the first statement is what finds out that
    // the file is not a database, so its error is reported as an open failure.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("PRAGMA user_version"))) {
        const QSqlError e = probe.lastError();
        db.close();
        return cannotOpen(path, e);
    }
    probe.finish();

    QSqlQuery pragma(db);
    // Durability. Write-ahead log: a commit appends to Parcelo.db-wal and syncs
    // that one file (a rollback journal syncs the journal, the folder and the
    // database, four syncs a commit); readers (the editor) do not block the run.
    // FULL: a commit is on the disk when commit() returns, so a committed row
    // survives a power loss as well as a killed process, and whatever the run
    // does next on the strength of it (QUIT deleting the messages whose rows are
    // committed, a message sent again or not) rests on it. NORMAL would sync
    // only at checkpoints: safe against a killed process, but the last commits
    // could vanish in a power loss after the server had acted on them.
    // The mode stays as it was when another connection holds the file (the
    // editor open during the first run): FULL keeps either mode durable.
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous = FULL"))) {
        const QSqlError e = pragma.lastError();
        db.close();
        return cannotOpen(path, e);
    }
    // Child rows go with their parent: the cascade needs this on every connection.
    if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
        const QSqlError e = pragma.lastError();
        db.close();
        return cannotOpen(path, e);
    }
    const Status schema = EnsureSchema(db);
    if (!schema.ok()) {
        db.close();
        return Status::failure(-1, QStringLiteral("The database %1 cannot be used: %2").arg(path, schema.description()));
    }
    // SQLite falls back to reading a file it may not write (a read-only mount,
    // an immutable file), and a lock held by another program shows only at the
    // first write. Either is found here, before the run acts on the servers: a
    // write of the version as it stands, rolled back, so nothing is written.
    QSqlQuery write(db);
    const bool read = write.exec(QStringLiteral("PRAGMA user_version")) && write.next();
    const QString version = read ? write.value(0).toString() : QStringLiteral("0");
    write.finish();
    if (!read || !write.exec(QStringLiteral("BEGIN IMMEDIATE")) ||
        !write.exec(QStringLiteral("PRAGMA user_version = ") + version)) {
        const QSqlError e = write.lastError();
        write.exec(QStringLiteral("ROLLBACK"));
        write.finish();
        db.close();
        return Status::failure(SqlFailure(e).number(),
                               QStringLiteral("The database %1 cannot be written: %2").arg(path, e.databaseText()));
    }
    write.exec(QStringLiteral("ROLLBACK"));
    write.finish();
    return Status::success();
}

Status OpenSiteDatabaseReadOnly(const QString& siteDir, const QString& connectionName)
{
    const QString path = DatabasePath(siteDir);
    if (!QFileInfo(path).isFile())
        return Status::failure(-1, QStringLiteral("The site %1 has no database (%2)").arg(siteDir, path));
    QSqlDatabase db = connectionFor(connectionName);
    if (!db.isValid())
        return Status::failure(-1, QStringLiteral("The SQLite driver of Qt is not installed"));
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return cannotOpen(path, db.lastError());
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("PRAGMA user_version")) || !probe.next()) {
        const QSqlError e = probe.lastError();
        probe.finish();
        db.close();
        return cannotOpen(path, e);
    }
    const int version = probe.value(0).toInt();
    probe.finish();
    if (version < 1) {
        db.close();
        return Status::failure(-1, QStringLiteral("The database %1 holds no tables yet").arg(path));
    }
    return Status::success();
}

}  // namespace parcelo
