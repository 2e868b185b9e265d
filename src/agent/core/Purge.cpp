#include "agent/core/Purge.h"

#include "agent/core/LocalFiles.h"
#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QList>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {
namespace {

// Acknowledgements, received or sent, are kept this many days whatever the settings.
constexpr int kAcknowledgementDays = 30;

// One of the two message tables as the purge sees it.
struct MessageTable {
    QString table;        // InMail or OutMail
    QString date;         // the column the age is taken from
    QString attachments;  // its attachment table
    QString handled;      // the condition a data message must meet to be purged
};

const MessageTable kReceived{QStringLiteral("InMail"), QStringLiteral("DateProcessed"),
                             QStringLiteral("InMailAttachment"), QStringLiteral("InMail.Status > 0")};
const MessageTable kSent{QStringLiteral("OutMail"), QStringLiteral("DateSent"), QStringLiteral("OutMailAttachment"),
                         QStringLiteral("OutMail.Status = 3")};

// 00:00 of the day `days` days before `now`, in the stored form.
QString cutOff(const QDateTime& now, int days)
{
    return ToDbDate(QDateTime(now.date().addDays(-days), QTime(0, 0)));
}

class Purger {
public:
    Purger(QSqlDatabase db, RunLogSink& log) : m_db(std::move(db)), m_log(log) {}

    // Data messages of `t` older than `cut`, with their files.
    void dataMessages(const MessageTable& t, const QString& cut)
    {
        const QString old = t.table + QLatin1Char('.') + t.date;
        QSqlQuery q(m_db);
        const Status read = ExecBound(
            q,
            QStringLiteral("SELECT %1.message_id, %2.attachment FROM %1 LEFT JOIN %2 ON %1.message_id = %2.message_id "
                           "WHERE IFNULL(%3, '') <> '' AND %3 < ? AND %4 AND substr(%1.Subject, 7, 3) = 'DAT' "
                           "ORDER BY %1.message_id, %2.rowid")
                .arg(t.table, t.attachments, old, t.handled),
            {cut});
        if (!read.ok()) {
            logError(read);
            return;
        }
        QList<qint32> ids;
        QSet<qint32> kept;
        while (q.next()) {
            const qint32 id = q.value(0).toInt();
            if (ids.isEmpty() || ids.constLast() != id)
                ids << id;
            const QString path = q.value(1).toString().trimmed();
            if (path.isEmpty())
                continue;
            if (const DeleteResult deleted = DeleteFileIfExists(path); !deleted.status.ok()) {
                logError(Status::failure(deleted.status.number(),
                                         deleted.status.description() + QStringLiteral("; message") +
                                             SignedDecimal(id) + QStringLiteral(" of ") + t.table +
                                             QStringLiteral(" is kept until its file can be deleted")));
                kept.insert(id);
            }
        }
        q.finish();
        ids.removeIf([&kept](qint32 id) { return kept.contains(id); });
        deleteRows(t.table, ids);
    }

    // Acknowledgements of `t` older than `cut`.
    void acknowledgements(const MessageTable& t, const QString& cut)
    {
        const QString old = t.table + QLatin1Char('.') + t.date;
        QSqlQuery q(m_db);
        logError(ExecBound(q,
                           QStringLiteral("DELETE FROM %1 WHERE IFNULL(%2, '') <> '' AND %2 < ? "
                                          "AND substr(%1.Subject, 7, 3) = 'FA_'")
                               .arg(t.table, old),
                           {cut}));
    }

private:
    // Deletes the rows (and, through the schema, their child rows) in one transaction.
    void deleteRows(const QString& table, const QList<qint32>& ids)
    {
        if (ids.isEmpty())
            return;
        if (!m_db.transaction()) {
            logError(SqlFailure(m_db.lastError()));
            return;
        }
        QSqlQuery q(m_db);
        for (const qint32 id : ids) {
            if (const Status deleted =
                    ExecBound(q, QStringLiteral("DELETE FROM %1 WHERE message_id = ?").arg(table), {id});
                !deleted.ok()) {
                m_db.rollback();
                logError(deleted);
                return;
            }
        }
        if (!m_db.commit()) {
            const Status failure = SqlFailure(m_db.lastError());
            m_db.rollback();
            logError(failure);
        }
    }

    void logError(const Status& failure)
    {
        if (failure.ok())
            return;
        m_log.WriteLog(QStringLiteral("Error During PurgeOldMessages ") + SignedDecimal(failure.number()));
        m_log.WriteLog(failure.description());
    }

    QSqlDatabase m_db;
    RunLogSink& m_log;
};

}  // namespace

void PurgeOldMessages(QSqlDatabase db, const clsMailSettings& settings, RunLogSink& log, const QDateTime& now)
{
    Purger purge(std::move(db), log);
    if (settings.InRmvDays > 0)
        purge.dataMessages(kReceived, cutOff(now, settings.InRmvDays));
    purge.acknowledgements(kReceived, cutOff(now, kAcknowledgementDays));
    if (settings.OutRmvDays > 0)
        purge.dataMessages(kSent, cutOff(now, settings.OutRmvDays));
    purge.acknowledgements(kSent, cutOff(now, kAcknowledgementDays));
}

}  // namespace parcelo
