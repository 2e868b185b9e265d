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
// A failure carries SQLite's result code, or -1 when the driver gave none.
[[nodiscard]] Status OpenSiteDatabase(const QString& siteDir, const QString& connectionName);

// The file path of the site's database.
[[nodiscard]] QString DatabasePath(const QString& siteDir);

}  // namespace parcelo
