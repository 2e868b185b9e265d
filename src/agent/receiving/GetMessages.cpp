#include "agent/receiving/GetMessages.h"

#include "agent/components/PopComponent.h"
#include "agent/receiving/MailDate.h"
#include "agent/receiving/ReceivedFiles.h"
#include "common/database/DbValues.h"
#include "common/database/Durability.h"

#include <QFile>
#include <QSqlQuery>

namespace parcelo {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Blanks removed from both ends; other white space stays.
QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

QString returnPath(const PopMessage& message)
{
    const QString value = message.header(QStringLiteral("Return-Path"));
    return value.isEmpty() || value == QLatin1String("<>") ? QString() : value;
}

void takeBodyAndAttachments(const PopMessage& message, const QList<ReceivedFiles::Move>& files, clsInMail& mail)
{
    if (message.parts.isEmpty()) {
        mail.Body = message.text;
        return;
    }
    QString body;
    int counter = 0;
    for (const MessagePart& part : message.parts) {
        if (!part.fileName.isEmpty()) {
            mail.Attachments.Add(QString::number(counter + 1), files.at(counter).stored);
            ++counter;
        } else if (part.contentType.contains(QLatin1String("text/plain"))) {
            body += part.text;
        }
    }
    mail.Body = body;
}

QString headerBlock(const QString& returnPath, const QString& to, const clsInMail& mail, const QDateTime& now)
{
    return QStringLiteral("Return Path: ") + returnPath + kCrLf + QStringLiteral("Received: ") +
           now.toString(QStringLiteral("MM/dd/yyyy")) + kCrLf + QStringLiteral("To: ") + to + kCrLf +
           QStringLiteral("From: ") + mail.Sender + kCrLf + QStringLiteral("Sender: ") + mail.Sender + kCrLf +
           QStringLiteral("CC: ") + kCrLf + QStringLiteral("Date: ") +
           mail.DateSent.toString(QStringLiteral("MM/dd/yy")) + kCrLf + QStringLiteral("Subject: ") + mail.Subject +
           kCrLf;
}

// The files the component wrote for a message that is not (or not again) stored:
// the message stays on the server, or its stored row keeps files of its own.
// The row that holds a system message of the same Message-ID from the same
// sender, stored by an earlier session (or earlier in this one); 0 when there is none.
qint32 storedUnder(const QSqlDatabase& db, const PopMessage& message)
{
    const QString id = message.header(QStringLiteral("Message-ID")).trimmed();
    if (id.isEmpty())
        return 0;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT message_id FROM InMail WHERE MailMessageId = ? AND Sender = ? LIMIT 1"));
    q.addBindValue(id);
    q.addBindValue(message.from + QLatin1Char(' '));  // stored with its trailing blank
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

void removeWrittenFiles(const PopMessage& message, const QStringList& keep = {})
{
    for (const MessagePart& part : message.parts)
        if (!part.fileName.isEmpty() && !keep.contains(part.fileName))
            QFile::remove(part.fileName);
}

// Takes back a row just stored (uncommitted: its message is still on the server)
// whose files could not be put in place; its child rows go with it.
void removeRow(QSqlDatabase& db, qint32 messageId)
{
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM InMail WHERE message_id = ?"));
    remove.addBindValue(messageId);
    static_cast<void>(remove.exec());
}

}  // namespace

bool IsSystemMail(const QString& subject, const QString& systemMailPrefix)
{
    return (trimBlanks(subject) + QString(43, QLatin1Char(' '))).left(6) == systemMailPrefix;
}

QDateTime ParseDateSent(const QString& dateHeader)
{
    const std::optional<QDateTime> when = ReadMailDate(dateHeader);
    if (!when)
        return kZeroDate;
    // Stored dates have four-digit years: text order is time order only then.
    const QDateTime local = when->toLocalTime();
    const int year = local.date().year();
    return local.isValid() && year >= 1 && year <= 9999 ? local : kZeroDate;
}

GetMessagesResult GetMessages(PopComponent& pop, const IntakeContext& intake, QList<clsInMail>& colInMail,
                              const QHash<QString, StoredCopy>& storedEarlier)
{
    RunLogSink& log = intake.log;
    GetMessagesResult counts;
    counts.intMsgCount = static_cast<qint16>(pop.MessageCount());
    const QString of = QStringLiteral(" of ") + SignedDecimal(counts.intMsgCount);
    const QList<PopMessage>& messages = pop.Messages();
    // The rows stored here are uncommitted until MarkQuitSent, whose synced
    // commit makes them durable before the QUIT: one sync, not one per message.
    const DeferredSync deferred(intake.db);
    ReceivedFiles received(intake.attachmentDir);

    for (int i = 1; i <= counts.intMsgCount; ++i) {
        log.ShowStatus(QStringLiteral("Receiving Message ") + SignedDecimal(i) + of);
        if (i > messages.size()) {
            log.ShowStatus(QStringLiteral("Received Message Error ..."));
            log.WriteLog(QStringLiteral("ERROR: ") + SignedDecimal(-1));
            log.WriteLog(QStringLiteral("Message") + SignedDecimal(i) + QStringLiteral(" is not held by the POP3 component"));
            pop.Abort();
            return counts;
        }
        const PopMessage& message = messages.at(i - 1);
        clsInMail mail;
        const QString path = returnPath(message);
        mail.UID = message.uid;
        mail.Sender = message.from;
        mail.MessageNumber = -1;
        mail.Subject = message.subject;

        bool handled = true;
        if (const auto stored = storedEarlier.constFind(mail.UID); stored != storedEarlier.constEnd()) {
            mail.Message_Id = stored->messageId;
            mail.System = 1;
            removeWrittenFiles(message, stored->attachments);
        } else if (!IsSystemMail(mail.Subject, intake.systemMailPrefix)) {
            mail.System = 0;
            log.ShowStatus(QStringLiteral("Not System Mail"));
            ++counts.intNotSystemCount;
        } else if (const qint32 earlier = storedUnder(intake.db, message); earlier != 0) {
            // Sent again by a partner that could not know its server took the first
            // copy: deleted from the server, not stored, placed or answered again.
            mail.System = 1;
            log.WriteLog(QStringLiteral("Message") + SignedDecimal(i) + QStringLiteral(" is stored already (row") +
                         SignedDecimal(earlier) + QStringLiteral("): deleted from the server only"));
            removeWrittenFiles(message);
        } else {
            mail.System = 1;
            mail.MailMessageId = message.header(QStringLiteral("Message-ID")).trimmed();
            log.ShowStatus(QStringLiteral("System Mail"));
            mail.DateSent = ParseDateSent(message.header(QStringLiteral("Date")));
            const std::optional<QList<ReceivedFiles::Move>> files = received.plan(message);
            Status stored;
            if (!message.failure.isEmpty()) {
                stored = Status::failure(-1, message.failure);
            } else if (files) {
                takeBodyAndAttachments(message, *files, mail);
                mail.Header = headerBlock(path, message.firstTo, mail, intake.clock());
                mail.DateReceived = intake.clock();
                QSqlDatabase db = intake.db;
                stored = mail.AddInMail(db);
                // The files take their names only now that their row holds them.
                if (QString failure; stored.ok() && !received.place(*files, failure)) {
                    stored = Status::failure(-1, failure);
                    removeRow(db, mail.Message_Id);
                }
            } else {
                stored = Status::failure(-1, QStringLiteral("No free name for its files in ") + intake.attachmentDir);
            }
            if (!stored.ok()) {
                handled = false;
                log.WriteLog(QStringLiteral("Message") + SignedDecimal(i) + QStringLiteral(" not stored, left on the server: ") +
                             stored.description());
                removeWrittenFiles(message);
            } else {
                // A hostile message (parts nested past the parser's limit, parts
                // without headers) is stored with what could be read: left on the
                // server it would come back in every run. What is missing is said.
                for (const QString& problem : message.problems)
                    log.WriteLog(QStringLiteral("Message") + SignedDecimal(i) +
                                 QStringLiteral(" stored without what could not be read: ") + problem);
            }
        }
        if (handled) {
            mail.DeleteFlag = delete_flag::kDue;
            colInMail.append(std::move(mail));
        }
        log.WriteLog(QStringLiteral("Received Message ") + SignedDecimal(i) + of);
    }
    counts.completed = true;
    return counts;
}

}  // namespace parcelo
