#pragma once

#include "common/status/Status.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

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

// Prepares `sql` on `q` and runs it with `values` bound in order.
[[nodiscard]] inline Status ExecBound(QSqlQuery& q, const QString& sql, const QVariantList& values = {})
{
    if (!q.prepare(sql))
        return SqlFailure(q.lastError());
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return SqlFailure(q.lastError());
    return Status::success();
}

}  // namespace parcelo
