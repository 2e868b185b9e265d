/*
 * Seeds a test site's outbound mail tables and folder, and reads back the Status of each queued
 * message. Outbox keeps no state beyond its reference to the site, so each call works straight on
 * the site's database and files. queue writes one OutMail header row, then a row for each text
 * line and each attachment, all under one new id. statuses and statusText report the rows in id
 * order, so a test can compare the queue at different moments of a run.
 */
#include "Outbox.h"

#include "common/database/DbValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace parcelo::test {

qint32 Outbox::queue(const QueuedMail& mail)
{
    // The new id is one past the largest message_id: an empty table gives 0 + 1 = 1, and ids 1 and
    // 4 give 5, so gaps are never refilled.
    const qint32 id = m_site.scalar(QStringLiteral("SELECT IFNULL(max(message_id), 0) + 1 FROM OutMail")).toInt();
    m_site.exec(QStringLiteral("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System, "
                               "Status) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {id, mail.from, mail.to, mail.subject, ToDbDate(mail.prepared), mail.system, mail.status});
    // Line and attachment rows all carry the header's id and keep list order; empty lists leave
    // only the OutMail row.
    for (const QString& line : mail.lines)
        m_site.exec(QStringLiteral("INSERT INTO OutMailMessage (message_id, Line) VALUES (?, ?)"), {id, line});
    for (const QString& path : mail.attachments)
        m_site.exec(QStringLiteral("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (?, ?)"), {id, path});
    return id;
}

QString Outbox::file(const QString& name, const QByteArray& content)
{
    const QString path = m_site.path(name);
    // Missing parent folders are created first, so `name` may contain subfolders.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // Truncate replaces any earlier file of that name; a failed open is recorded as a non-fatal
    // failure and the test goes on.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
    return path;
}

QList<int> Outbox::statuses()
{
    QList<int> result;
    QSqlQuery q(m_site.db());
    // Ordering by message_id makes the list follow queue order, because queue hands out rising
    // ids.
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT Status FROM OutMail ORDER BY message_id")));
    while (q.next())
        result << q.value(0).toInt();
    return result;
}

QString Outbox::statusText()
{
    QStringList parts;
    for (int s : statuses())
        parts << QString::number(s);
    // For example, statuses 2, 1 and 0 give "2,1,0"; an empty table gives an empty string.
    return parts.join(u',');
}

}  // namespace parcelo::test
