/*
 * Answers yes-or-no questions about the outbound tables. Each public method hands a count query
 * and its bound values to ask, which turns a query that fails to run into a no carrying that
 * failure, and a count above zero into yes.
 */
#include "agent/sending/QueuedMessages.h"

#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace parcelo {

Answer QueuedMessages::ask(const QString& sql, std::initializer_list<QVariant> values) const
{
    QSqlQuery q(m_db);
    if (Status asked = ExecBound(q, sql, values); !asked.ok())
        return {false, asked};
    // An empty result and a count of 0 both give no with success; only a query that could not run
    // carries a failure status.
    return {q.next() && q.value(0).toLongLong() > 0, Status::success()};
}

Answer QueuedMessages::hasAttachment(qint32 id, const QString& path) const
{
    return ask(QStringLiteral("SELECT count(*) FROM OutMailAttachment WHERE message_id = ? AND trim(Attachment) = ?"),
               {id, path.trimmed()});
}

Answer QueuedMessages::isMessage(qint32 id, const QString& from, const QString& to, const QString& subject) const
{
    return ask(QStringLiteral("SELECT count(*) FROM OutMail WHERE message_id = ? AND FromAddress = ? AND ToAddress = ? "
                              "AND Subject = ?"),
               {id, from, to, subject});
}

Answer QueuedMessages::waitsToSend(const QString& path) const
{
    // Statuses 0 and 1 both count as waiting; the path is trimmed here and the stored attachment
    // in SQL.
    return ask(QStringLiteral("SELECT count(*) FROM OutMailAttachment a JOIN OutMail m ON m.message_id = a.message_id "
                              "WHERE m.Status IN (0, 1) AND trim(a.Attachment) = ?"),
               {path.trimmed()});
}

Answer QueuedMessages::isAttached(const QString& path) const
{
    return ask(QStringLiteral("SELECT count(*) FROM OutMailAttachment WHERE trim(Attachment) = ?"), {path.trimmed()});
}

}  // namespace parcelo
