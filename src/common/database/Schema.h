#pragma once

#include "common/status/Status.h"

#include <QSqlDatabase>
#include <QString>

namespace parcelo {

// The schema version this build writes. Files with a lower PRAGMA user_version
// are migrated in place by EnsureSchema; a higher one is refused, since an
// older program must not guess at columns it does not know.
inline constexpr int kSchemaVersion = 6;

// Creates every table of an empty database and migrates older files.
// Runs inside one transaction: a failure leaves the file as it was.
[[nodiscard]] Status EnsureSchema(QSqlDatabase& db);

}  // namespace parcelo
