/*
 * Runs the store's statements on the outbound tables, each through ExecBound, and reports the
 * outcome as a Status. A message moves from Queue or Insert (status 0) through HandOver (status 1
 * plus a sent log row) to MarkSent (status 2), or to SetAside (status 4); ReleaseHandOver takes a
 * handed-over row back to 0. LoadOutMail puts status-1 rows back to 0 before it reads, so rows a
 * broken run left handed over go again. Insert takes its id from GetNextOutMailId just before its
 * inserts. Queue wraps Insert in its own transaction, while a caller of Insert commits or rolls
 * back itself.
 */
#include "agent/sending/OutMailStore.h"

#include "agent/core/TransLog.h"
#include "common/database/DbValues.h"
#include "common/database/Durability.h"
#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <initializer_list>
#include <limits>

namespace parcelo {
// Callers test for 0 as the failure value (Insert, and Packaging's id prediction). Example: a
// largest id of 41 gives 42.
qint32 OutMailStore::GetNextOutMailId() const
{
    QSqlQuery q(m_db);
    // A query that cannot run gives 0, which Insert turns into "Cannot choose the message id".
    if (!ExecBound(q, QStringLiteral("SELECT max(message_id) AS nextId FROM OutMail"), {}).ok())
        return 0;
    // An empty table yields one row whose max is NULL, which counts as no ids yet.
    if (!q.next() || q.value(0).isNull())
        return 1;
    bool ok = false;
    const qint64 largest = q.value(0).toLongLong(&ok);
    // The largest id already at the qint32 maximum (2147483647) gives 0 instead of a wrapped
    // negative id.
    if (!ok || largest >= std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(largest + 1);
}

LoadedQueue OutMailStore::LoadOutMail() const
{
    LoadedQueue loaded;
    QSqlQuery q(m_db);
    // The reset runs before the select, so a row left at status 1 is loaded below. If it fails, no
    // message is loaded.
    loaded.result = ExecBound(q, QStringLiteral("UPDATE OutMail SET Status = 0 WHERE Status = 1"), {});
    if (!loaded.result.ok())
        return loaded;
    loaded.result = ExecBound(q,
                        QStringLiteral("SELECT message_id, FromAddress, ToAddress, Subject, DatePrepared, System "
                                       "FROM OutMail WHERE Status = 0 ORDER BY message_id"),
                        {});
    if (!loaded.result.ok())
        return loaded;

    // These are separate queries so q's result set stays open while each row's lines and
    // attachments are read. They are rebound for every row.
    QSqlQuery lines(m_db);
    QSqlQuery attachments(m_db);
    while (q.next()) {
        clsOutMail mail;
        mail.Message_Id = q.value(0).toInt();
        mail.FromAddress = q.value(1).toString();
        mail.ToAddress = q.value(2).toString();
        mail.Subject = q.value(3).toString();
        // The select only returns status-0 rows.
        mail.Status = 0;
        mail.DatePrepared = FromDbDate(q.value(4));
        mail.System = q.value(5).toInt();

        // rowid order is the order the lines were written in.
        loaded.result = ExecBound(lines,
                            QStringLiteral("SELECT Line FROM OutMailMessage WHERE message_id = ? ORDER BY rowid"),
                            {mail.Message_Id});
        // A failure here returns the messages already pushed. The row being read is dropped.
        if (!loaded.result.ok())
            return loaded;
        // Lines are joined with no separator, so a line's own breaks (such as AttachedFileLine's
        // CR LF) carry the layout.
        while (lines.next())
            mail.Body += lines.value(0).toString();

        loaded.result = ExecBound(attachments,
                            QStringLiteral("SELECT Attachment FROM OutMailAttachment WHERE message_id = ? ORDER BY rowid"),
                            {mail.Message_Id});
        if (!loaded.result.ok())
            return loaded;
        // Attachments are numbered from 1 in the order they were written.
        for (qint64 number = 1; attachments.next(); ++number)
            mail.OutAttachments.Add(SignedDecimal(number), attachments.value(0).toString());

        loaded.messages.push_back(std::move(mail));
    }
    return loaded;
}

QueueResult OutMailStore::Queue(const NewOutMail& mail) const
{
    // A copy of the handle on the same connection, used for the transaction calls.
    QSqlDatabase db = m_db;
    if (!db.transaction())
        return {0, SqlFailure(db.lastError(), QStringLiteral("Cannot begin the transaction"))};
    QueueResult queued = Insert(mail);
    // A commit is only tried after Insert succeeded. A failed commit turns the result into a
    // failure with id 0.
    if (queued.status.ok() && !db.commit())
        queued = {0, SqlFailure(db.lastError(), QStringLiteral("Cannot commit the message"))};
    // A failure of Insert or of the commit rolls back, so none of the message's rows remain.
    if (!queued.status.ok())
        db.rollback();
    return queued;
}

QueueResult OutMailStore::Insert(const NewOutMail& mail) const
{
    const qint32 id = GetNextOutMailId();
    if (id == 0)
        return {0, Status::failure(-1, QStringLiteral("Cannot choose the message id"))};
    QSqlQuery q(m_db);
    Status done = ExecBound(q,
                      QStringLiteral("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, "
                                     "System) VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, mail.FromAddress, mail.ToAddress, mail.Subject, ToDbDate(mail.DatePrepared), mail.System});
    // The loops stop at the first failed insert, and the later rows are not written.
    for (const QString& line : mail.lines) {
        if (!done.ok())
            break;
        // A null line is stored as empty text.
        done = ExecBound(q, QStringLiteral("INSERT INTO OutMailMessage (message_id, Line) VALUES (?, ?)"),
                   {id, line.isNull() ? QStringLiteral("") : line});
    }
    for (const QString& attachment : mail.attachments) {
        if (!done.ok())
            break;
        done = ExecBound(q, QStringLiteral("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (?, ?)"),
                   {id, attachment});
    }
    // No rollback here: rows already written stay until the caller's transaction takes them back.
    if (!done.ok())
        return {0, done};
    return {id, Status::success()};
}

Status OutMailStore::MarkHandedOver(qint32 messageId) const
{
    QSqlQuery q(m_db);
    return ExecBound(q, QStringLiteral("UPDATE OutMail SET Status = 1 WHERE message_id = ?"), {messageId});
}

Status OutMailStore::HandOver(qint32 messageId, const QDateTime& runStart, const QString& toAddress,
                              const QString& subject) const
{
    QSqlDatabase db = m_db;
    // Lost in a power cut, the row is back at 0 and goes again, as a row left
    // at 1 would: its commit need not be synced; MarkSent's syncs it along.
    const DeferredSync deferred(db);
    if (!db.transaction())
        return SqlFailure(db.lastError(), QStringLiteral("Cannot begin the transaction"));
    // A failed mark rolls back, so nothing of the hand-over is kept.
    if (Status marked = MarkHandedOver(messageId); !marked.ok()) {
        db.rollback();
        return marked;
    }
    // A refused log row ends only its own statement: the mark commits alone.
    const Status logged = LogSent(messageId, runStart, toAddress, subject);
    // The commit runs whatever LogSent returned. Its status is returned only after the mark has
    // committed.
    if (!db.commit()) {
        const Status failure = SqlFailure(db.lastError(), QStringLiteral("Cannot commit the hand-over"));
        db.rollback();
        return failure;
    }
    return logged;
}

Status OutMailStore::SetAside(qint32 messageId, const QString& reason) const
{
    QSqlQuery q(m_db);
    return ExecBound(q, QStringLiteral("UPDATE OutMail SET Status = ?, Refusal = ? WHERE message_id = ?"),
               {kOutMailRefused, reason, messageId});
}

Status OutMailStore::MarkSent(qint32 messageId, const QDateTime& sent) const
{
    QSqlQuery q(m_db);
    return ExecBound(q, QStringLiteral("UPDATE OutMail SET Status = 2, DateSent = ? WHERE message_id = ?"),
               {ToDbDate(sent), messageId});
}

Status OutMailStore::ReleaseHandOver(qint32 messageId) const
{
    QSqlQuery q(m_db);
    // Only a row still at 1 goes back to 0. A row already marked sent or set aside keeps its
    // status.
    const Status queued = ExecBound(q, QStringLiteral("UPDATE OutMail SET Status = 0 WHERE message_id = ? AND Status = 1"),
                              {messageId});
    if (!queued.ok())
        return queued;
    // This only runs when the status update succeeded. It deletes every type-0 log row of this id.
    return ExecBound(q, QStringLiteral("DELETE FROM tblTransLogHeader WHERE Message_id = ? AND type = 0"), {messageId});
}

Status OutMailStore::LogSent(qint32 messageId, const QDateTime& runStart, const QString& toAddress,
                             const QString& subject) const
{
    return LogTransaction(m_db, TransKind::SentOut, {messageId, runStart, toAddress, {}, subject});
}

}  // namespace parcelo
