/*
 * Moves InMail rows between the commit markers described on InMailMarkers, by SQL on the
 * connection it was given. DeleteUncommittedInMail reads the attachment paths of the uncommitted
 * rows before it deletes those rows, then removes only the files that no remaining attachment row
 * names. MarkQuitSent and ResetMessageNumber both go through updateEach, which runs one statement
 * per id inside a single transaction, so either every id changes or none does. Reconcile reads the
 * rows marked QuitSent -1, commits through ResetMessageNumber those whose unique id the server no
 * longer lists, and returns the others with their file paths.
 */
#include "agent/receiving/InMailMarkers.h"

#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {
namespace {

// The unique id as the server gives it, from its stored form with one trailing blank.
QString serverForm(QString storedUid)
{
    // Only one trailing blank is chopped: "a1 " becomes "a1", and "a1  " becomes "a1 ".
    if (storedUid.endsWith(QLatin1Char(' ')))
        storedUid.chop(1);
    return storedUid;
}

}  // namespace

void InMailMarkers::logError(const Status& failure)
{
    m_log.WriteLog(QStringLiteral("Error ") + SignedDecimal(failure.number()));
    m_log.WriteLog(failure.description());
}

// IFNULL turns a NULL MessageNumber into -1 and a NULL QuitSent into 0, so a row with NULL in both
// counts as uncommitted. Committed rows (MessageNumber 0) and rows marked QuitSent -1 never match.
const QString InMailMarkers::kUncommitted =
    QStringLiteral("(IFNULL(InMail.MessageNumber, -1) <> 0 AND IFNULL(InMail.QuitSent, 0) = 0)");

void InMailMarkers::DeleteUncommittedInMail()
{
    const QString& uncommitted = kUncommitted;
    QSqlDatabase& db = m_db;
    QSqlQuery files(db);
    // The paths are gathered first because the join needs the InMail rows that the delete below
    // removes.
    if (!files.exec(QStringLiteral("SELECT InMailAttachment.attachment FROM InMailAttachment JOIN InMail "
                                   "ON InMail.message_id = InMailAttachment.message_id WHERE ") +
                    uncommitted)) {
        logError(SqlFailure(files.lastError()));
        return;
    }
    QStringList paths;
    while (files.next())
        paths << files.value(0).toString();

    QSqlQuery remove(db);
    // When the delete fails, the method returns before any file is touched.
    if (!remove.exec(QStringLiteral("DELETE FROM InMail WHERE ") + uncommitted)) {
        logError(SqlFailure(remove.lastError()));
        return;
    }
    // The messages are still on the server: the next session writes their files anew.
    QSqlQuery stillUsed(db);
    stillUsed.prepare(QStringLiteral("SELECT COUNT(*) FROM InMailAttachment WHERE attachment = ?"));
    for (const QString& path : paths) {
        stillUsed.addBindValue(path);
        // A path that another row still names stays on disk; so does any path whose count query
        // fails.
        if (stillUsed.exec() && stillUsed.next() && stillUsed.value(0).toInt() == 0)
            QFile::remove(path);
    }
}

bool InMailMarkers::MarkQuitSent(const QList<qint32>& messageIds)
{
    return updateEach(QStringLiteral("UPDATE InMail SET QuitSent = -1 WHERE message_id = ?"), messageIds);
}

void InMailMarkers::ResetMessageNumber(const QList<qint32>& messageIds)
{
    static_cast<void>(
        updateEach(QStringLiteral("UPDATE InMail SET MessageNumber = 0, QuitSent = 0 WHERE message_id = ?"), messageIds));
}

bool InMailMarkers::updateEach(const QString& sql, const QList<qint32>& messageIds)
{
    // An empty list opens no transaction and reports success, so the QUIT may still be sent.
    if (messageIds.isEmpty())
        return true;
    QSqlDatabase& db = m_db;
    if (!db.transaction()) {
        logError(SqlFailure(db.lastError()));
        return false;
    }
    QSqlQuery q(db);
    q.prepare(sql);
    for (const qint32 id : messageIds) {
        q.addBindValue(id);
        if (!q.exec()) {
            // The error is copied before the rollback, so that the logged failure is the
            // statement's own.
            const QSqlError error = q.lastError();
            db.rollback();
            logError(SqlFailure(error));
            return false;
        }
    }
    if (!db.commit()) {
        // The commit's error is read before the rollback, so that the rollback does not replace
        // it.
        const QSqlError error = db.lastError();
        db.rollback();
        logError(SqlFailure(error));
        return false;
    }
    return true;
}

QHash<QString, StoredCopy> InMailMarkers::Reconcile(const QSet<QString>& serverUids)
{
    QHash<QString, StoredCopy> stillOnServer;
    QSqlDatabase& db = m_db;
    QSqlQuery inDoubt(db);
    // Only QuitSent is tested here; MessageNumber is not checked.
    if (!inDoubt.exec(QStringLiteral("SELECT message_id, UID FROM InMail WHERE QuitSent = -1"))) {
        logError(SqlFailure(inDoubt.lastError()));
        return stillOnServer;
    }
    QList<qint32> gone;
    QSqlQuery files(db);
    files.prepare(QStringLiteral("SELECT attachment FROM InMailAttachment WHERE message_id = ?"));
    while (inDoubt.next()) {
        const qint32 id = inDoubt.value(0).toInt();
        const QString uid = serverForm(inDoubt.value(1).toString());
        // Example: a stored "a1 " is compared as "a1"; if the server's list lacks "a1", the row is
        // committed.
        if (!serverUids.contains(uid)) {
            gone << id;
            continue;
        }
        StoredCopy copy{id, {}};
        files.addBindValue(id);
        // If the attachment query fails, the copy carries no paths, yet the message is still
        // returned as stored.
        if (files.exec())
            while (files.next())
                copy.attachments << files.value(0).toString();
        stillOnServer.insert(uid, copy);
    }
    // The SELECT's result is released before ResetMessageNumber opens a transaction on the same
    // connection.
    inDoubt.finish();
    if (!gone.isEmpty()) {
        // ResetMessageNumber logs its own failure; the count line below is written either way.
        ResetMessageNumber(gone);
        m_log.WriteLog(QStringLiteral("Stored before an unconfirmed logout, gone from the server now:") +
                       SignedDecimal(gone.size()) + QStringLiteral(" messages committed"));
    }
    if (!stillOnServer.isEmpty())
        m_log.WriteLog(QStringLiteral("Stored before an unconfirmed logout, still on the server:") +
                       SignedDecimal(stillOnServer.size()) + QStringLiteral(" messages not stored again"));
    return stillOnServer;
}

}  // namespace parcelo
