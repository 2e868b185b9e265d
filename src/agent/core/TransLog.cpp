/*
 * Writes one transaction log row per call with a positional INSERT through ExecBound, and hands
 * back the Status it reports.
 */
#include "agent/core/TransLog.h"

#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QSqlQuery>

namespace parcelo {

Status LogTransaction(QSqlDatabase db, TransKind kind, const TransLogRow& row)
{
    // Empty addresses become a null QVariant so their columns hold NULL; the subject is bound as
    // given, even when empty.
    auto orNull = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    QSqlQuery q(db);
    return ExecBound(q,
                     QStringLiteral("INSERT INTO tblTransLogHeader (Message_id, type, TransDate, ToAddr, FromAddr, "
                                    "Subject) VALUES (?, ?, ?, ?, ?, ?)"),
                     {row.messageId, static_cast<int>(kind), ToDbDate(row.runStart), orNull(row.toAddr),
                      orNull(row.fromAddr), row.subject});
}

}  // namespace parcelo
