#include "agent/receiving/Acknowledgements.h"

#include "agent/core/SystemSubject.h"
#include "agent/receiving/ExtractAddress.h"
#include "agent/receiving/InMailMarkers.h"
#include "agent/sending/OutMailStore.h"
#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace parcelo {
namespace {

// A data message to answer, as read.
struct Unanswered {
    qint32 messageId = 0;
    QString sender;
    QString subject;
    QDateTime processed;  // invalid while it has not been handled
    int status = 0;
};

}  // namespace

QString AcknowledgementText(const QString& reference)
{
    return QStringLiteral("\r\nFunctional Acknowledgements For: ") + reference + QStringLiteral("\r\n ");
}

Acknowledgements::Acknowledgements(const clsMailSettings& settings, QString dbConnection, RunLogSink& log,
                                   Clock clock)
    : m_settings(settings), m_dbConnection(std::move(dbConnection)), m_log(log), m_clock(std::move(clock))
{
}

void Acknowledgements::logError(const QString& what, int number, const QString& description)
{
    m_log.WriteLog(QStringLiteral("Error During SendAcknowledgements ") + SignedDecimal(number));
    m_log.WriteLog(what + QStringLiteral(": ") + description);
}

void Acknowledgements::SendAcknowledgements()
{
    const QDateTime now = m_clock();
    const QSqlDatabase db = QSqlDatabase::database(m_dbConnection, false);
    QList<Unanswered> rows;
    {
        QSqlQuery q(db);
        const Status read = ExecBound(
            q, QStringLiteral("SELECT message_id, Sender, Subject, DateProcessed, Status FROM InMail "
                              "WHERE System = 1 AND substr(Subject, 7, 3) = 'DAT' AND Status IN (0, 1) "
                              "AND IFNULL(FASent, 0) = 0 AND NOT ") +
                   InMailMarkers::kUncommitted + QStringLiteral(" ORDER BY message_id"));
        if (!read.ok()) {
            logError(QStringLiteral("Cannot read the messages to answer"), read.number(), read.description());
            return;
        }
        while (q.next()) {
            const int status = q.value(4).toInt();
            // A row still at 0 may carry the time its placing began: that is not when it was processed.
            rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(),
                         status > 0 ? FromDbDate(q.value(3)) : QDateTime(), status});
        }
    }

    const OutMailStore outbox(db);
    for (const Unanswered& row : std::as_const(rows)) {
        const QString recipient = ExtractAddress(row.sender.trimmed());
        if (!recipient.contains(QLatin1Char('@'))) {
            if (row.status == 0)
                m_log.WriteLog(QStringLiteral("No address in the sender of message") + SignedDecimal(row.messageId) +
                               QStringLiteral(": it is not acknowledged"));
            continue;
        }
        NewOutMail answer;
        answer.FromAddress = m_settings.DefMailAddr;
        answer.ToAddress = recipient;
        answer.Subject = AckSubject(row.subject, now, row.processed);
        answer.DatePrepared = now;
        answer.System = 1;
        answer.lines = {AcknowledgementText(SubjectReference(answer.Subject))};
        const QueueResult queued = outbox.Queue(answer);
        if (!queued.status.ok()) {
            logError(QStringLiteral("Cannot queue the acknowledgement of message") + SignedDecimal(row.messageId),
                     queued.status.number(), queued.status.description());
            continue;
        }
        QSqlQuery flag(db);
        const Status flagged = ExecBound(flag,
                                         QStringLiteral("UPDATE InMail SET FASent = -1, "
                                                        "Status = CASE WHEN Status = 1 THEN 2 ELSE Status END "
                                                        "WHERE message_id = ?"),
                                         {row.messageId});
        if (flagged.ok())
            continue;
        logError(QStringLiteral("Cannot flag message") + SignedDecimal(row.messageId) +
                     QStringLiteral(" as acknowledged; its acknowledgement is taken back"),
                 flagged.number(), flagged.description());
        // Left queued, the answer would go out again with the next run's answer to the same message.
        QSqlQuery takeBack(db);
        if (const Status removed = ExecBound(takeBack, QStringLiteral("DELETE FROM OutMail WHERE message_id = ?"),
                                             {queued.Message_Id});
            !removed.ok())
            logError(QStringLiteral("Cannot take back acknowledgement") + SignedDecimal(queued.Message_Id),
                     removed.number(), removed.description());
    }
}

}  // namespace parcelo
