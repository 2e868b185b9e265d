#include "agent/receiving/GetMessages.h"

#include "agent/receiving/MailDate.h"
#include "common/database/DbValues.h"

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

GetMessages::GetMessages(IntakeContext intake, const QHash<QString, StoredCopy>& storedEarlier,
                         const QSet<QString>& serverUids, const QString& setAsideFolder)
    : m_intake(std::move(intake)),
      m_storedEarlier(storedEarlier),
      m_deferred(m_intake.db),
      m_received(m_intake.attachmentDir),
      m_unstorable(m_intake.db, setAsideFolder, m_intake.log, m_intake.clock)
{
    m_unstorable.load(serverUids);
}

MessageIntake GetMessages::take(const PopMessage& message, int position, int count,
                                const UnstorableMessages::TextSource& text)
{
    RunLogSink& log = m_intake.log;
    const QString of = QStringLiteral(" of ") + SignedDecimal(count);
    log.ShowStatus(QStringLiteral("Receiving Message ") + SignedDecimal(position) + of);
    clsInMail mail;
    mail.UID = message.uid;
    mail.Sender = message.from;
    mail.MessageNumber = -1;
    mail.Subject = message.subject;

    bool handled = true;
    if (const auto stored = m_storedEarlier.constFind(mail.UID); stored != m_storedEarlier.constEnd()) {
        mail.Message_Id = stored->messageId;
        mail.System = 1;
        removeWrittenFiles(message, stored->attachments);
    } else if (!IsSystemMail(mail.Subject, m_intake.systemMailPrefix)) {
        mail.System = 0;
        log.ShowStatus(QStringLiteral("Not System Mail"));
        ++m_notSystem;
    } else if (m_unstorable.setAsideEarlier(position, mail.UID, text)) {
        mail.System = 1;
        removeWrittenFiles(message);
    } else if (const qint32 earlier = storedUnder(m_intake.db, message); earlier != 0) {
        // Sent again by a partner that could not know its server took the first
        // copy: deleted from the server, not stored, placed or answered again.
        mail.System = 1;
        log.WriteLog(QStringLiteral("Message") + SignedDecimal(position) + QStringLiteral(" is stored already (row") +
                     SignedDecimal(earlier) + QStringLiteral("): deleted from the server only"));
        removeWrittenFiles(message);
    } else {
        mail.System = 1;
        log.ShowStatus(QStringLiteral("System Mail"));
        if (const Status stored = store(message, mail); !stored.ok()) {
            removeWrittenFiles(message);
            handled = m_unstorable.failed(position, mail.UID, stored.description(), text);
        } else {
            m_unstorable.stored(mail.UID);
            // A hostile message (parts nested past the parser's limit, parts
            // without headers) is stored with what could be read: left on the
            // server it would come back in every run. What is missing is said.
            for (const QString& problem : message.problems)
                log.WriteLog(QStringLiteral("Message") + SignedDecimal(position) +
                             QStringLiteral(" stored without what could not be read: ") + problem);
        }
    }
    MessageIntake outcome;
    if (handled)
        outcome = {true, {mail.UID, delete_flag::kDue, mail.Message_Id}};
    log.WriteLog(QStringLiteral("Received Message ") + SignedDecimal(position) + of);
    return outcome;
}

Status GetMessages::store(const PopMessage& message, clsInMail& mail)
{
    if (!message.failure.isEmpty())
        return Status::failure(-1, message.failure);
    mail.MailMessageId = message.header(QStringLiteral("Message-ID")).trimmed();
    mail.DateSent = ParseDateSent(message.header(QStringLiteral("Date")));
    const std::optional<QList<ReceivedFiles::Move>> files = m_received.plan(message);
    if (!files)
        return Status::failure(-1, QStringLiteral("No free name for its files in ") + m_intake.attachmentDir);
    takeBodyAndAttachments(message, *files, mail);
    const QDateTime now = m_intake.clock();
    mail.Header = headerBlock(returnPath(message), message.firstTo, mail, now);
    mail.DateReceived = now;
    QSqlDatabase db = m_intake.db;
    if (const Status stored = mail.AddInMail(db); !stored.ok())
        return stored;
    // The files take their names only now that their row holds them.
    if (QString failure; !m_received.place(*files, failure)) {
        removeRow(db, mail.Message_Id);
        return Status::failure(-1, failure);
    }
    return Status::success();
}

}  // namespace parcelo
