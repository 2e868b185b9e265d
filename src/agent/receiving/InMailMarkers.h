#pragma once

#include "agent/core/RunLogSink.h"
#include "common/status/Status.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace parcelo {

// A row stored before a logout whose outcome was never seen, while its message
// is still on the server.
struct StoredCopy {
    qint32 messageId = 0;
    QStringList attachments;  // the paths its InMailAttachment rows hold
};

// The commit markers of received rows. A message is deleted from the server only
// by the QUIT that ends the session, and its row must outlive any moment at which
// the server may have carried that out. Three states of an InMail row say how far
// it got:
//
//   MessageNumber -1, QuitSent 0   stored in this session; the QUIT that would delete
//                                  its message has not been sent, so the message is
//                                  certainly still on the server. Removed by
//                                  DeleteUncommittedInMail; the next session fetches it again.
//   MessageNumber -1, QuitSent -1  the QUIT has been sent (or was about to be) and its
//                                  reply was not seen: the message may or may not be gone.
//                                  The row is kept and counts as stored from then on; the
//                                  next session's list of unique ids decides: gone, the row
//                                  is committed; still there, the message is not stored a
//                                  second time and is deleted again.
//   MessageNumber 0,  QuitSent 0   committed: the server accepted the QUIT.
//
// So at every moment each message is on the server, stored, or both. Rows written
// before the QuitSent column existed carry 0 there, which keeps their old meaning.
class InMailMarkers {
public:
    // The SQL condition of the rows stored and not yet sent off with a QUIT (on
    // InMail's own columns): their messages are still on the server, so nothing
    // may act on them but the next session.
    static const QString kUncommitted;

    // Failures are logged to `log`.
    InMailMarkers(QSqlDatabase db, RunLogSink& log) : m_db(std::move(db)), m_log(log) {}

    // Removes the rows stored and not yet sent off with a QUIT, with their text and
    // attachment rows, and the attachment files they alone refer to.
    void DeleteUncommittedInMail();
    // Marks the rows whose messages the coming QUIT deletes. False when that could
    // not be recorded: the QUIT must then not be sent.
    [[nodiscard]] bool MarkQuitSent(const QList<qint32>& messageIds);
    // The server accepted the QUIT: the rows are committed.
    void ResetMessageNumber(const QList<qint32>& messageIds);
    // Settles the rows of an earlier QUIT whose reply was never seen against the
    // unique ids now on the server: the rows of vanished messages are committed; the
    // others are returned by unique id, to be deleted without being stored again.
    [[nodiscard]] QHash<QString, StoredCopy> Reconcile(const QSet<QString>& serverUids);

private:
    // Runs `sql` once for each id, all in one transaction; false (logged) when any fails.
    [[nodiscard]] bool updateEach(const QString& sql, const QList<qint32>& messageIds);
    void logError(const Status& failure);

    QSqlDatabase m_db;
    RunLogSink& m_log;
};

}  // namespace parcelo
