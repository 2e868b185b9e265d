#pragma once

#include "common/status/Status.h"

#include <QSqlError>
#include <QString>

namespace parcelo {

// A failed statement as a Status: SQLite's result code (-1 when the driver
// gives none) and the driver's text, after `what` and ": " when `what` is given.
[[nodiscard]] inline Status SqlFailure(const QSqlError& error, const QString& what = {})
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    const QString text = what.isEmpty() ? error.text() : what + QStringLiteral(": ") + error.text();
    return Status::failure(numeric && code != 0 ? code : -1, text);
}

}  // namespace parcelo
