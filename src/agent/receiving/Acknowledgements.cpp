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

    // Every answer is queued with its message's flag, and all of them in one
    // transaction: one synced commit for the session's answers, and no crash
    // can leave an answer queued for a message that is not flagged (it would be
    // answered again) or a message flagged without its answer.
    QSqlDatabase writer = db;
    if (!writer.transaction()) {
        const Status failure = SqlFailure(writer.lastError(), QStringLiteral("Cannot begin the transaction"));
        logError(QStringLiteral("Cannot queue the acknowledgements"), failure.number(), failure.description());
        return;
    }
    const OutMailStore outbox(db);
    QSqlQuery step(db);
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
        // A savepoint per answer: a refused one is taken back alone and its
        // message is answered by a later run.
        if (Status begun = ExecBound(step, QStringLiteral("SAVEPOINT answer"), {}); !begun.ok()) {
            logError(QStringLiteral("Cannot queue the acknowledgement of message") + SignedDecimal(row.messageId),
                     begun.number(), begun.description());
            continue;
        }
        const QueueResult queued = outbox.Insert(answer);
        QString what = QStringLiteral("Cannot queue the acknowledgement of message") + SignedDecimal(row.messageId);
        Status done = queued.status;
        if (done.ok()) {
            what = QStringLiteral("Cannot flag message") + SignedDecimal(row.messageId) +
                   QStringLiteral(" as acknowledged; its acknowledgement is taken back");
            done = ExecBound(step,
                             QStringLiteral("UPDATE InMail SET FASent = -1, "
                                            "Status = CASE WHEN Status = 1 THEN 2 ELSE Status END "
                                            "WHERE message_id = ?"),
                             {row.messageId});
        }
        if (done.ok()) {
            static_cast<void>(ExecBound(step, QStringLiteral("RELEASE answer"), {}));
            continue;
        }
        logError(what, done.number(), done.description());
        static_cast<void>(ExecBound(step, QStringLiteral("ROLLBACK TO answer"), {}));
        static_cast<void>(ExecBound(step, QStringLiteral("RELEASE answer"), {}));
    }
    if (!writer.commit()) {
        const Status failure = SqlFailure(writer.lastError(), QStringLiteral("Cannot commit the acknowledgements"));
        logError(QStringLiteral("Cannot queue the acknowledgements"), failure.number(), failure.description());
        writer.rollback();
    }
}

}  // namespace parcelo
