#pragma once

#include "agent/sending/clsOutMail.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>

#include <vector>

namespace parcelo {

// OutMail.Status: 0 queued, 1 handed to the SMTP component, 2 sent, 3 confirmed
// by the partner, 4 refused for good and set aside (OutMail.Refusal says why).
inline constexpr int kOutMailRefused = 4;

// The queue as loaded: the messages appended before any failure, in queue order.
struct LoadedQueue {
    std::vector<clsOutMail> messages;
    Status result;
};

// A message to queue: one OutMail row of status 0, its text lines and its attachments.
struct NewOutMail {
    QString FromAddress;
    QString ToAddress;
    QString Subject;
    QDateTime DatePrepared;
    qint32 System = 1;        // 1 system mail, 0 other mail
    QStringList lines;        // OutMailMessage rows, in order, stored as given
    QStringList attachments;  // OutMailAttachment rows, in order, stored as given
};

struct QueueResult {
    qint32 Message_Id = 0;  // the new row's id when status is ok
    Status status;
};

// The outbound tables (OutMail, OutMailMessage, OutMailAttachment) and the sent
// rows of the transaction log. Every value is bound, so stored texts go in and
// come out exactly as they are, quotes and trailing blanks included.
class OutMailStore {
public:
    explicit OutMailStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // The id for the next OutMail row: the largest id plus one, 1 for an empty
    // table, 0 when the table cannot be read.
    [[nodiscard]] qint32 GetNextOutMailId() const;

    // Puts rows a previous run handed over without seeing them sent (status 1)
    // back to 0, then loads every status-0 row in id order, each with its body
    // lines joined in stored order and its attachments numbered " 1", " 2", ...
    [[nodiscard]] LoadedQueue LoadOutMail() const;

    // Writes the message under the next free id, all its rows in one
    // transaction: a failure leaves no part of it.
    [[nodiscard]] QueueResult Queue(const NewOutMail& mail) const;
    // The same rows inside the caller's transaction, which takes them back on a failure.
    [[nodiscard]] QueueResult Insert(const NewOutMail& mail) const;

    // Status 1: the message has been handed to the SMTP component.
    Status MarkHandedOver(qint32 messageId) const;
    // MarkHandedOver and LogSent in one transaction, one commit. A refused
    // mark leaves nothing; a refused log row leaves the mark, and the row goes
    // again with the next queue load like any row left at 1. The commit is not
    // synced (DeferredSync): a later synced MarkSent syncs it.
    Status HandOver(qint32 messageId, const QDateTime& runStart, const QString& toAddress,
                    const QString& subject) const;
    // Status 4 (kOutMailRefused) with its reason: the message can never be sent
    // as it stands (the server refused it for good, an attachment is missing,
    // an address cannot be composed). The queue no longer loads it, so it
    // stops nothing behind it; the editor shows it with its reason.
    Status SetAside(qint32 messageId, const QString& reason) const;
    // Status 2 with the time its transfer completed. Synced unless the caller
    // defers it (the SMTP session syncs one mark a second and the last).
    Status MarkSent(qint32 messageId, const QDateTime& sent) const;
    // Undoes MarkHandedOver and LogSent for a message the SMTP component
    // refused before anything was sent (over a size limit): the row is queued
    // again (status 0) and this run's log has no sent row for it.
    Status ReleaseHandOver(qint32 messageId) const;
    // A type-0 (sent) transaction log row; `runStart` is the run's start, the
    // date every row of a run carries.
    Status LogSent(qint32 messageId, const QDateTime& runStart, const QString& toAddress,
                        const QString& subject) const;

private:
    QSqlDatabase m_db;
};

}  // namespace parcelo
