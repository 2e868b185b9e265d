/*
 * Runs distribution's SQL on one connection. readMessages folds the InMail to InMailAttachment
 * left join into one ReceivedMessage per message. The other statements read the folder table and
 * mark, log and confirm rows. getPathFromSubject looks a subject code up in the folder rows read
 * earlier.
 */
#include "agent/receiving/DistributionStore.h"

#include "agent/core/TransLog.h"
#include "agent/receiving/InMailMarkers.h"
#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>


namespace parcelo {
Status DistributionStore::readMessages(const QString& where, const QString& order,
                                       QList<ReceivedMessage>& messages) const
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The where and order texts are SQL fragments fixed by SystemMail and OtherMail and
    // concatenated into the statement; the list of bound values is empty.
    const Status read = ExecBound(q,
                            QStringLiteral("SELECT InMail.message_id, InMail.Sender, InMail.Subject, InMail.FASent, "
                                           "InMail.DateProcessed, InMailAttachment.attachment "
                                           "FROM InMail LEFT JOIN InMailAttachment "
                                           "ON InMail.message_id = InMailAttachment.message_id "
                                           "WHERE InMail.Status = 0 AND ") +
                                where + QStringLiteral(" AND NOT ") + InMailMarkers::kUncommitted +
                                QStringLiteral(" ORDER BY ") + order,
                            {});
    if (!read.ok())
        return read;
    while (q.next()) {
        const qint32 id = q.value(0).toInt();
        // Both orders keep one message's rows adjacent, the system order because they share
        // datesent. So a new id starts a new message, and a message with three attachment rows
        // becomes one entry with three files.
        if (messages.isEmpty() || messages.constLast().messageId != id) {
            ReceivedMessage message;
            message.messageId = id;
            message.sender = q.value(1).toString();
            message.subject = q.value(2).toString();
            message.faSent = q.value(3).toInt() != 0;  // NULL reads as 0: not sent
            // A non-empty DateProcessed on a Status 0 row means an earlier run began placing its
            // files.
            message.begun = !q.value(4).toString().isEmpty();
            messages.append(message);
        }
        // A message with no attachment row still gets one entry, because the NULL joined column
        // reads as an empty string.
        messages.last().attachments << q.value(5).toString();
    }
    return Status::success();
}

Status DistributionStore::SystemMail(QList<ReceivedMessage>& messages) const
{
    return readMessages(QStringLiteral("InMail.System = 1"),
                        QStringLiteral("InMail.datesent, InMail.message_id, InMailAttachment.rowid"), messages);
}

Status DistributionStore::OtherMail(QList<ReceivedMessage>& messages) const
{
    return readMessages(QStringLiteral("InMail.System <> 1"),
                        QStringLiteral("InMail.message_id, InMailAttachment.rowid"), messages);
}

Status DistributionStore::Destinations(QList<Destination>& destinations) const
{
    QSqlQuery q(m_db);
    const Status read = ExecBound(q, QStringLiteral("SELECT MailPrfx, FileDir FROM InFileLoc ORDER BY id"), {});
    if (!read.ok())
        return read;
    while (q.next())
        destinations.append({q.value(0).toString(), q.value(1).toString()});
    return Status::success();
}

Status DistributionStore::LogReceived(qint32 messageId, const QDateTime& runStart, const QString& sender,
                                      const QString& subject) const
{
    return LogTransaction(m_db, TransKind::Received, {messageId, runStart, {}, sender, subject});
}

Status DistributionStore::LogConfirmation(qint32 messageId, const QDateTime& runStart, const QString& sender,
                                          const QString& reference) const
{
    return LogTransaction(m_db, TransKind::Confirmed, {messageId, runStart, {}, sender, QStringLiteral("Confirmation for Message ") + reference});
}

Status DistributionStore::MarkBegun(qint32 messageId, const QDateTime& now) const
{
    QSqlQuery q(m_db);
    // The Status = 0 condition leaves the DateProcessed of an already handled row alone.
    return ExecBound(q, QStringLiteral("UPDATE InMail SET DateProcessed = ? WHERE message_id = ? AND Status = 0"),
               {ToDbDate(now), messageId});
}

Status DistributionStore::MarkHandled(qint32 messageId, int status, const QDateTime& now) const
{
    QSqlQuery q(m_db);
    return ExecBound(q, QStringLiteral("UPDATE InMail SET Status = ?, DateProcessed = ? WHERE message_id = ?"),
               {status, ToDbDate(now), messageId});
}

Status DistributionStore::ConfirmSent(const QString& reference, const QDate& answered) const
{
    QSqlQuery q(m_db);
    // substr is 1-based: characters 10 to 17 of the subject are the 8-character reference.
    return ExecBound(q,
               QStringLiteral("UPDATE OutMail SET Status = 3, DateReceived = ? "
                              "WHERE substr(Subject, 10, 8) = ? AND Status = 2"),
               {answered.isValid() ? QVariant(ToDbDate(QDateTime(answered, QTime(0, 0)))) : QVariant(), reference});
}

QString getPathFromSubject(const QString& strPrefix, const QList<Destination>& rsPrefix)
{
    // Example: a subject code " AB " matches a row coded "AB". The first matching row in the given
    // order wins, which for Destinations is InFileLoc id order.
    const QString code = strPrefix.trimmed();
    for (const Destination& row : rsPrefix)
        if (row.mailPrfx.trimmed() == code)
            return row.fileDir.trimmed();
    return {};
}

}  // namespace parcelo
