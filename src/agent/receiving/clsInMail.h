#pragma once

#include "agent/core/Attachments.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace parcelo {

// The date of a message that carried none that could be read.
inline const QDateTime kZeroDate = QDateTime(QDate(1899, 12, 30), QTime(0, 0));

// Insert attempts of one message when its id is taken meanwhile by another writer.
inline constexpr int kInMailIdAttempts = 5;

// Server deletion of a received message (clsInMail::DeleteFlag).
namespace delete_flag {
inline constexpr qint16 kNone = 0;       // not handled: stays on the server
inline constexpr qint16 kDue = 1;        // handled: to be deleted from the server
inline constexpr qint16 kRequested = 2;  // DELE issued; the coming QUIT carries it out
}  // namespace delete_flag

// A handled message as the POP3 session keeps it until the logout (colInMail):
// what finds it on the server again and what its deletion and commit need,
// nothing of its content, so that a session's memory does not grow with what
// its messages carry.
struct HandledMessage {
    QString UID;
    qint16 DeleteFlag = delete_flag::kNone;
    // Its InMail row; 0 when it has none of its own (not system mail, set aside).
    qint32 Message_Id = 0;
};

// One received message of the run, as the POP3 session handles it.
struct clsInMail {
    QString UID;
    // The Message-ID header as the message carried it; empty when it had none.
    QString MailMessageId;
    qint16 DeleteFlag = delete_flag::kNone;
    QString Body;
    QString Header;
    qint32 Status = 0;
    qint32 System = 0;  // 1 system mail, 0 other mail
    ::parcelo::Attachments Attachments;
    QDateTime DateSent = kZeroDate;
    QDateTime DateReceived;
    QDateTime DateProcessed;
    QString Subject;
    QString Sender;
    // Commit marker of the stored row: -1 stored, 0 committed.
    qint32 MessageNumber = 0;
    // The InMail row; 0 while the message has none.
    qint32 Message_Id = 0;

    // Stores the message in one transaction: its InMail row, one InMailAttachment
    // row per attachment, and the header and then the body as InMailMessage rows
    // of at most 80 characters. Sender, Subject and UID are stored with one
    // trailing blank: the rows written by earlier versions of the system, and the
    // programs that read them, have that form. Sets Message_Id. Every value is bound,
    // so quotes are stored as they came. When the id is taken between choosing it
    // and inserting it, the next id is tried, kInMailIdAttempts times in all.
    // A failure says what failed ("Cannot insert the message row: ...").
    ::parcelo::Status AddInMail(QSqlDatabase& cnInMail);

private:
    // The largest message id plus one (1 for an empty table); 0 when it cannot be read.
    [[nodiscard]] static qint32 GetNextInMailId(QSqlDatabase& cn);
};

// The rows a text is stored in: pieces of 80 characters in text order, and then
// what remains, even when empty; a text of 80 characters or fewer is one row.
[[nodiscard]] QStringList InMailMessageRows(const QString& text);

}  // namespace parcelo
