/*
 * Stores one received message across InMail, InMailAttachment and InMailMessage in a single
 * transaction, rolling back at the first failed step. The id is the table's largest plus one, read
 * before the transaction begins. A key clash on the insert moves on to the next id, so a writer
 * that takes the id meanwhile does not end the attempt. Header and body are both cut into
 * 80-character rows by InMailMessageRows.
 */
#include "agent/receiving/clsInMail.h"

#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>

namespace parcelo {
namespace {

constexpr qsizetype kRowLength = 80;
// SQLite's primary result code of a constraint failure, the key clash among them.
constexpr int kSqliteConstraint = 19;

// "Bob" is stored as "Bob "; an empty value is stored as a single blank.
QString storedText(const QString& value)
{
    return value + QLatin1Char(' ');
}

// 2067 & 0xff gives 19 just as 1555 does; a code that is not a number reads as 0 and is no clash.
bool isKeyClash(const QSqlError& error)
{
    // The driver reports extended codes on some builds (1555 for a primary key): their low byte is the primary code.
    return (error.nativeErrorCode().toInt() & 0xff) == kSqliteConstraint;
}

}  // namespace

qint32 clsInMail::GetNextInMailId(QSqlDatabase& cn)
{
    QSqlQuery q(cn);
    // A failed query returns 0, which AddInMail treats as failure; IFNULL makes an empty table
    // give 0 and so id 1.
    if (!q.exec(QStringLiteral("SELECT IFNULL(MAX(message_id), 0) AS nextId FROM InMail")))
        return 0;
    if (!q.next())
        return 1;
    const qint32 next = q.value(0).toInt() + 1;
    // A largest id of -1 would give 0, which the caller reads as failure, so 1 is returned
    // instead.
    return next == 0 ? 1 : next;
}

::parcelo::Status clsInMail::AddInMail(QSqlDatabase& cnInMail)
{
    qint32 id = GetNextInMailId(cnInMail);
    // Chosen outside the transaction, so another writer may take it before the insert; the retry
    // loop below covers that case.
    if (id == 0)
        return SqlFailure(cnInMail.lastError(), QStringLiteral("Cannot choose the message id"));
    if (!cnInMail.transaction())
        return SqlFailure(cnInMail.lastError(), QStringLiteral("Cannot begin the transaction"));
    // Every failure after the transaction begins goes through this, so no return leaves the
    // transaction open.
    auto fail = [&](const QString& what, const QSqlError& error) {
        cnInMail.rollback();
        return SqlFailure(error, what);
    };

    // Without a date, the datesent column is left out of the insert, so the zero date is never
    // written to it.
    const bool hasDate = DateSent != kZeroDate;
    QSqlQuery q(cnInMail);
    q.prepare(hasDate ? QStringLiteral("INSERT INTO InMail (message_id, MessageNumber, Sender, Subject, UID, Status, "
                                       "DateReceived, System, MailMessageId, datesent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      : QStringLiteral("INSERT INTO InMail (message_id, MessageNumber, Sender, Subject, UID, Status, "
                                       "DateReceived, System, MailMessageId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // All values are bound again on each attempt, with the id one higher: a clash on 41 is tried
    // again as 42, up to kInMailIdAttempts attempts; any other error ends the loop at once.
    for (int attempt = 1;; ++attempt, ++id) {
        q.addBindValue(id);
        q.addBindValue(MessageNumber);
        q.addBindValue(storedText(Sender));
        q.addBindValue(storedText(Subject));
        q.addBindValue(storedText(UID));
        q.addBindValue(Status);
        q.addBindValue(ToDbDate(DateReceived));
        q.addBindValue(System);
        // An empty Message-ID is stored as NULL.
        q.addBindValue(MailMessageId.isEmpty() ? QVariant() : QVariant(MailMessageId));
        if (hasDate)
            q.addBindValue(ToDbDate(DateSent));
        if (q.exec())
            break;
        if (!isKeyClash(q.lastError()) || attempt == kInMailIdAttempts)
            return fail(QStringLiteral("Cannot insert the message row"), q.lastError());
    }
    // Set once the row is in, so the attachment and text rows use the id that actually succeeded.
    Message_Id = id;

    QSqlQuery attachment(cnInMail);
    attachment.prepare(QStringLiteral("INSERT INTO InMailAttachment (message_id, attachment) VALUES (?, ?)"));
    for (const clsAttachment& a : Attachments) {
        attachment.addBindValue(id);
        attachment.addBindValue(a.FileName);
        if (!attachment.exec())
            return fail(QStringLiteral("Cannot insert the attachment row"), attachment.lastError());
    }

    QSqlQuery line(cnInMail);
    line.prepare(QStringLiteral("INSERT INTO InMailMessage (message_id, header, line) VALUES (?, ?, ?)"));
    // Flag 1 marks header rows and 0 body rows; the header's rows are inserted first.
    for (const auto& [flag, text] : {std::pair{1, &Header}, std::pair{0, &Body}}) {
        for (const QString& piece : InMailMessageRows(*text)) {
            line.addBindValue(id);
            line.addBindValue(flag);
            line.addBindValue(piece.isNull() ? QStringLiteral("") : piece);  // an empty row, not NULL
            if (!line.exec())
                return fail(QStringLiteral("Cannot insert the message text"), line.lastError());
        }
    }

    if (!cnInMail.commit())
        return fail(QStringLiteral("Cannot commit the message"), cnInMail.lastError());
    return ::parcelo::Status::success();
}

QStringList InMailMessageRows(const QString& text)
{
    // 80 characters give one row, 81 give 80 and 1, and 160 give 80, 80 and an empty row.
    if (text.size() <= kRowLength)
        return {text};
    QStringList rows;
    qsizetype from = 0;
    for (; text.size() - from >= kRowLength; from += kRowLength)
        rows << text.mid(from, kRowLength);
    rows << text.mid(from);
    return rows;
}

}  // namespace parcelo
