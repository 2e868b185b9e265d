#pragma once

#include "common/status/Status.h"

#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace parcelo {

// The database file both programs share, in the site folder.
inline constexpr const char* kDatabaseFileName = "Parcelo.db";

// Opens (creating when missing) the site's database on the named Qt connection,
// switches on foreign keys for that connection and brings the schema up to date.
// A file that cannot be opened, or is not a database, fails here rather than at
// the first statement; the description then names the file and gives the
// driver's reason, and the number is SQLite's result code (-1 when the driver
// gave none). A database that can be read but not written (a read-only mount,
// an immutable file, a write lock another program holds past the busy time of
// 5 s) fails here too: "The database ... cannot be written: " and SQLite's reason.
//
// A database file this call creates is readable and writable by its owner only
// (0600), whatever the umask: it holds the mail and zip passwords. SQLite gives
// its journal files the same mode.
[[nodiscard]] Status OpenSiteDatabase(const QString& siteDir, const QString& connectionName);

// Opens the site's existing database for reading only, on the named Qt
// connection: nothing is created, migrated or written, so a run going on at
// the same time is not disturbed. Fails when the file is missing or holds no
// schema yet.
[[nodiscard]] Status OpenSiteDatabaseReadOnly(const QString& siteDir, const QString& connectionName);

// The file path of the site's database.
[[nodiscard]] QString DatabasePath(const QString& siteDir);

}  // namespace parcelo
