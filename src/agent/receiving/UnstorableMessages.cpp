/*
 * Keeps, per unique id, an in-memory copy (m_records) of the InMailUnstored rows, and writes each
 * change to the table before the map, so the two agree within a session. load fills the map at the
 * start of a session. For each message, setAsideEarlier is asked first, then stored or failed once
 * the attempt to store it is over. failed counts the run through countFailure, and only when the
 * count reaches kSetAsideAfterRuns does it go on to setAside, which records a path in the row
 * before SetAsideFolder writes the copy there. The clock dates the rows and also gives the time in
 * the copy's name.
 */
#include "agent/receiving/UnstorableMessages.h"

#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {

UnstorableMessages::UnstorableMessages(QSqlDatabase db, const QString& setAsideFolder, RunLogSink& log, Clock clock)
    : m_db(std::move(db)), m_folder(setAsideFolder), m_log(log), m_clock(std::move(clock))
{
}

void UnstorableMessages::logError(const Status& failure)
{
    m_log.WriteLog(QStringLiteral("Error ") + SignedDecimal(failure.number()));
    m_log.WriteLog(failure.description());
}

void UnstorableMessages::load(const QSet<QString>& serverUids)
{
    // Cleared first, so after a failed SELECT there are no records at all, and setAsideEarlier and
    // stored then find none for any uid.
    m_records.clear();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT UID, FailedRuns, SetAsidePath FROM InMailUnstored"))) {
        logError(SqlFailure(q.lastError()));
        return;
    }
    // The ids are gathered and deleted only after the SELECT is finished, since the same query
    // object is then reused for the DELETE.
    QStringList gone;
    while (q.next()) {
        const Record record{q.value(1).toInt(), q.value(2).toString()};
        const QString uid = q.value(0).toString();
        if (record.setAsidePath.isEmpty() && !serverUids.contains(uid))
            gone << uid;
        else
            m_records.insert(uid, record);
    }
    q.finish();
    q.prepare(QStringLiteral("DELETE FROM InMailUnstored WHERE UID = ?"));
    for (const QString& uid : std::as_const(gone)) {
        q.addBindValue(uid);
        // A failed DELETE is logged and the loop goes on; that row is then neither in the map nor
        // gone from the table, and the next load meets it again.
        if (!q.exec())
            logError(SqlFailure(q.lastError()));
    }
}

bool UnstorableMessages::setAsideEarlier(int position, const QString& uid, const TextSource& text)
{
    const auto record = m_records.constFind(uid);
    // Each case returns false, so the message is handled as any other: no record, no copy path, or
    // a recorded file that is not on the disk.
    if (record == m_records.constEnd() || record->setAsidePath.isEmpty() || !QFileInfo::exists(record->setAsidePath))
        return false;
    // The device is owned here and destroyed on return; the whole file is compared with it byte
    // for byte.
    const std::unique_ptr<QIODevice> device = text();
    if (!device || !SetAsideFolder::holds(record->setAsidePath, *device))
        return false;  // another message under a unique id used again: handled as any other
    m_log.WriteLog(QStringLiteral("Message") + SignedDecimal(position) + QStringLiteral(" was set aside in ") +
                   record->setAsidePath + QStringLiteral(" already: deleted from the server only"));
    return true;
}

void UnstorableMessages::stored(const QString& uid)
{
    const auto record = m_records.constFind(uid);
    if (record == m_records.constEnd())
        return;
    // Only what a broken write left beside the copy is removed; a copy already set aside stays in
    // the folder.
    if (!record->setAsidePath.isEmpty())
        SetAsideFolder::removeLeftoversOf(record->setAsidePath);
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM InMailUnstored WHERE UID = ?"));
    q.addBindValue(uid);
    // When the DELETE fails the record is kept, so the map still matches the row in the table.
    if (!q.exec()) {
        logError(SqlFailure(q.lastError()));
        return;
    }
    m_records.erase(record);
}

int UnstorableMessages::countFailure(const QString& uid, const QString& reason)
{
    // One date serves as both FirstFailed and LastFailed of a new row; on a conflict the UPDATE
    // leaves FirstFailed alone and raises FailedRuns by one, e.g. 2 becomes 3.
    const QString now = ToDbDate(m_clock());
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO InMailUnstored (UID, FailedRuns, Reason, FirstFailed, LastFailed) "
                             "VALUES (?, 1, ?, ?, ?) ON CONFLICT (UID) DO UPDATE SET "
                             "FailedRuns = FailedRuns + 1, Reason = excluded.Reason, LastFailed = excluded.LastFailed"));
    q.addBindValue(uid);
    q.addBindValue(reason);
    q.addBindValue(now);
    q.addBindValue(now);
    if (!q.exec()) {
        logError(SqlFailure(q.lastError()));
        return 0;
    }
    // The row is read back because it may hold runs counted by earlier sessions, and a
    // SetAsidePath recorded by one of them.
    q.prepare(QStringLiteral("SELECT FailedRuns, SetAsidePath FROM InMailUnstored WHERE UID = ?"));
    q.addBindValue(uid);
    if (!q.exec() || !q.next()) {
        logError(SqlFailure(q.lastError()));
        // 0 is below kSetAsideAfterRuns, so a count that cannot be recorded or read back never
        // leads to a copy.
        return 0;
    }
    // operator[] adds the record when this is the uid's first failure in the session.
    Record& record = m_records[uid];
    record.failedRuns = q.value(0).toInt();
    record.setAsidePath = q.value(1).toString();
    return record.failedRuns;
}

bool UnstorableMessages::failed(int position, const QString& uid, const QString& reason, const TextSource& text)
{
    const QString message = QStringLiteral("Message") + SignedDecimal(position);
    const int runs = countFailure(uid, reason);
    const auto stays = [&] {
        m_log.WriteLog(message + QStringLiteral(" not stored, left on the server: ") + reason);
        return false;
    };
    // With kSetAsideAfterRuns at 3, runs 1 and 2 leave the message on the server; run 3, and any
    // later run after a failed copy, tries the copy.
    if (runs < kSetAsideAfterRuns)
        return stays();
    QString path;
    const std::unique_ptr<QIODevice> device = text();
    // A TextSource that gives null becomes a failure with code -1, logged like any other reason
    // the copy could not be made.
    const Status aside = device ? setAside(uid, *device, path)
                                : Status::failure(-1, QStringLiteral("the POP3 component holds no text of it"));
    if (!aside.ok()) {
        stays();
        m_log.WriteLog(message + QStringLiteral(" cannot be set aside: ") + aside.description());
        return false;
    }
    m_log.WriteLog(message + QStringLiteral(" set aside in ") + path + QStringLiteral(" after ") +
                   QString::number(runs) + QStringLiteral(" runs: ") + reason);
    return true;
}

Status UnstorableMessages::setAside(const QString& uid, QIODevice& text, QString& path)
{
    // failed calls this only after countFailure has filled the record, so it is normally present
    // here.
    Record& record = m_records[uid];
    // A copy begun by a run that broke off before it was whole is written again
    // under its recorded name; a name taken by another file gets a new one.
    if (!record.setAsidePath.isEmpty() && !QFileInfo::exists(record.setAsidePath)) {
        path = record.setAsidePath;
    } else {
        const std::optional<QString> chosen = m_folder.choose(uid, m_clock());
        if (!chosen)
            return Status::failure(-1, QStringLiteral("no name free in ") + m_folder.folder());
        QSqlQuery q(m_db);
        // The path goes into the row before any byte is written; if this UPDATE fails, nothing is
        // written and the record keeps its old path.
        q.prepare(QStringLiteral("UPDATE InMailUnstored SET SetAsidePath = ? WHERE UID = ?"));
        q.addBindValue(*chosen);
        q.addBindValue(uid);
        if (!q.exec())
            return SqlFailure(q.lastError());
        record.setAsidePath = *chosen;
        path = *chosen;
    }
    // SetAsideFolder::write needs no file at `path`: the first branch checked that, and choose
    // gives a name that is free.
    return SetAsideFolder::write(text, path);
}

}  // namespace parcelo
