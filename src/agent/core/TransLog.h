#pragma once

#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

// The kinds of a transaction log row (tblTransLogHeader.type), as the report groups them.
enum class TransKind { SentOut = 0, Received = 1, Confirmed = 2 };

// One row of the run's transaction log. `runStart` is the date every row of a
// run carries; an empty address is stored as NULL.
struct TransLogRow {
    qint32 messageId = 0;
    QDateTime runStart;
    QString toAddr;
    QString fromAddr;
    QString subject;
};

[[nodiscard]] Status LogTransaction(QSqlDatabase db, TransKind kind, const TransLogRow& row);

}  // namespace parcelo
