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
    QString handled;      // the condition a data message must meet to be purged, on the alias m
};

const MessageTable kReceived{QStringLiteral("InMail"), QStringLiteral("DateProcessed"),
                             QStringLiteral("InMailAttachment"), QStringLiteral("m.Status > 0")};
const MessageTable kSent{QStringLiteral("OutMail"), QStringLiteral("DateSent"), QStringLiteral("OutMailAttachment"),
                         QStringLiteral("m.Status = 3")};

// 00:00 of the day `days` days before `now`, in the stored form.
QString cutOff(const QDateTime& now, int days)
{
    return ToDbDate(QDateTime(now.date().addDays(-days), QTime(0, 0)));
}

class Purger {
public:
    Purger(QSqlDatabase db, RunLogSink& log) : m_db(std::move(db)), m_log(log) {}

    // Messages of `t` with subject code `code` older than `cut` that meet
    // `condition` (on the alias m), with their files. Files go before rows: a
    // kill in between leaves rows whose files are gone, which the next run's
    // purge selects again and deletes; the other order would leave files that
    // no row names any more, found by nothing.
    void messages(const MessageTable& t, const QString& code, const QString& condition, const QString& cut)
    {
        const QString purged = QStringLiteral("IFNULL(m.%1, '') <> '' AND m.%1 < ? AND %2 AND substr(m.Subject, 7, 3) = ?")
                                   .arg(t.date, condition);
        QSqlQuery q(m_db);
        const Status read = ExecBound(
            q,
            QStringLiteral("SELECT m.message_id, a.attachment FROM %1 m LEFT JOIN %2 a ON m.message_id = a.message_id "
                           "WHERE %3 ORDER BY m.message_id, a.rowid")
                .arg(t.table, t.attachments, purged),
            {cut, code});
        if (!read.ok()) {
            logError(read);
            return;
        }
        QList<qint32> ids;
        QList<std::pair<qint32, QString>> files;
        while (q.next()) {
            const qint32 id = q.value(0).toInt();
            if (ids.isEmpty() || ids.constLast() != id)
                ids << id;
            if (const QString path = q.value(1).toString().trimmed(); !path.isEmpty())
                files.append({id, path});
        }
        q.finish();
        if (ids.isEmpty())
            return;

        QSet<QString> named;
        if (!files.isEmpty()) {
            if (const Status kept = keptPaths(t, purged, {cut, code}, named); !kept.ok()) {
                // Without knowing which files other messages still name, no file is safe to delete.
                logError(kept);
                return;
            }
        }
        QSet<qint32> kept;
        for (const auto& [id, path] : std::as_const(files)) {
            if (named.contains(path)) {
                m_log.WriteLog(path + QStringLiteral(" stays: a message that is kept names it too"));
                continue;
            }
            if (const DeleteResult deleted = DeleteFileIfExists(path); !deleted.status.ok()) {
                logError(Status::failure(deleted.status.number(),
                                         deleted.status.description() + QStringLiteral("; message") +
                                             SignedDecimal(id) + QStringLiteral(" of ") + t.table +
                                             QStringLiteral(" is kept until its file can be deleted")));
                kept.insert(id);
            }
        }
        ids.removeIf([&kept](qint32 id) { return kept.contains(id); });
        deleteRows(t.table, ids);
    }

private:
    // The paths, trimmed, that attachment rows of either table name outside the
    // messages `purged` selects from `t`. A file copied into the outgoing mail
    // folder under its own name is named again by the next message that sends a
    // file of that name, so an old message's file can be a newer message's too.
    Status keptPaths(const MessageTable& t, const QString& purged, const QVariantList& values, QSet<QString>& named)
    {
        const MessageTable& other = &t == &kReceived ? kSent : kReceived;
        QSqlQuery q(m_db);
        if (const Status read = ExecBound(
                q,
                QStringLiteral("SELECT trim(a.attachment) FROM %1 a JOIN %2 m ON m.message_id = a.message_id "
                               "WHERE NOT IFNULL((%3), 0) UNION SELECT trim(attachment) FROM %4")
                    .arg(t.attachments, t.table, purged, other.attachments),
                values);
            !read.ok())
            return read;
        while (q.next())
            named.insert(q.value(0).toString());
        return {};
    }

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

const QString kData = QStringLiteral("DAT");
const QString kAcknowledgement = QStringLiteral("FA_");
const QString kAnyStatus = QStringLiteral("1 = 1");

}  // namespace

void PurgeOldMessages(QSqlDatabase db, const clsMailSettings& settings, RunLogSink& log, const QDateTime& now)
{
    Purger purge(std::move(db), log);
    if (settings.InRmvDays > 0)
        purge.messages(kReceived, kData, kReceived.handled, cutOff(now, settings.InRmvDays));
    purge.messages(kReceived, kAcknowledgement, kAnyStatus, cutOff(now, kAcknowledgementDays));
    if (settings.OutRmvDays > 0)
        purge.messages(kSent, kData, kSent.handled, cutOff(now, settings.OutRmvDays));
    purge.messages(kSent, kAcknowledgement, kAnyStatus, cutOff(now, kAcknowledgementDays));
}

}  // namespace parcelo
