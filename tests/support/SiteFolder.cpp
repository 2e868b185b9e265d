/*
 * Each fixture owns a temporary directory and a database connection whose name is unique to the
 * instance. db() opens that connection lazily, and exec, scalar, rows and writeSettings go through
 * it. closeDb drops it, and the destructor calls closeDb so the connection is removed before the
 * directory is deleted. The class also writes Parcelo.ini and reads the site's log files.
 */
#include "support/SiteFolder.h"

#include "common/database/Database.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <gtest/gtest.h>

namespace parcelo::test {

SiteFolder::SiteFolder()
    : m_connection(QStringLiteral("fixture-") + QUuid::createUuid().toString(QUuid::Id128))
{
    // Adds read and search rights for group and others on top of whatever permissions the folder
    // already has.
    QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::ExeOther);
}

SiteFolder::~SiteFolder()
{
    closeDb();
}

void SiteFolder::closeDb()
{
    if (QSqlDatabase::contains(m_connection)) {
        // database(name, false) fetches the handle without opening it, so closing never opens a
        // connection just to close it.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

QString SiteFolder::path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QSqlDatabase SiteFolder::db()
{
    // The first call, and the first after closeDb, opens the site database. A failure here is only
    // a non-fatal expectation.
    if (!QSqlDatabase::contains(m_connection)) {
        const Status opened = OpenSiteDatabase(m_dir.path(), m_connection);
        EXPECT_TRUE(opened.ok()) << opened.description().toStdString();
    }
    return QSqlDatabase::database(m_connection);
}

void SiteFolder::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    // ASSERT_TRUE in a void helper returns only from this function, not from the calling test, so
    // the test carries on after a failed statement.
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
}

QVariant SiteFolder::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // With no row, or after a failed query, an invalid QVariant comes back.
    return q.next() ? q.value(0) : QVariant();
}

// The SQL runs unprepared, with no bound values. Each row becomes its columns joined by '|', with
// NULL shown as <null>; a row (3, NULL, 'x') gives "3|<null>|x".
QStringList SiteFolder::rows(const QString& sql)
{
    QSqlQuery q(db());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    QStringList result;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        result << row.join(QLatin1Char('|'));
    }
    return result;
}

void SiteFolder::writeSettings(const QMap<QString, QVariant>& columns)
{
    // Entries in `columns` replace defaults by exact key, and a key that is not among the defaults
    // adds a column to the insert.
    QMap<QString, QVariant> row = {
        {QStringLiteral("id"), 1},
        {QStringLiteral("CommUserName"), QStringLiteral("testuser")},
        {QStringLiteral("CommUserPassword"), QStringLiteral("secret")},
        {QStringLiteral("CommAttachDir"), path(QStringLiteral("attach"))},
        {QStringLiteral("CommSMTP"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("CommPOP3"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("DefMailAddr"), QStringLiteral("site@example.test")},
        {QStringLiteral("SystemMailPrfx"), QStringLiteral("PARCEL")},
        {QStringLiteral("OutMailCount"), QStringLiteral("00000")},
        {QStringLiteral("OutMailDir"), path(QStringLiteral("out"))},
        {QStringLiteral("OutMailPrfx"), QStringLiteral("ABC")},
        {QStringLiteral("OutRmvDays"), 0},
        {QStringLiteral("InRmvDays"), 0},
        {QStringLiteral("InSysMailDir"), path(QStringLiteral("in"))},
        {QStringLiteral("ZipPswd"), QStringLiteral("zip-secret")},
        {QStringLiteral("AppMode"), 2},
        {QStringLiteral("AttExtention"), QStringLiteral("z00")},
        {QStringLiteral("CompanyName"), QStringLiteral("Test Site")},
        {QStringLiteral("SendOnly"), -1},
        {QStringLiteral("ArchiveYN"), -1},
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key()] = it.value();
    // The table is emptied first, so the row written here is the only one.
    exec(QStringLiteral("DELETE FROM MailSettings"));
    // keys() and values() of a QMap come out in the same sorted key order, so the column list and
    // the bound values line up.
    const QStringList names = row.keys();
    QStringList marks;
    // One placeholder per column; the 20 defaults alone give 20 comma-separated marks.
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    exec(QStringLiteral("INSERT INTO MailSettings (%1) VALUES (%2)").arg(names.join(u','), marks.join(u',')),
         row.values());
}

void SiteFolder::writeIni(const QByteArray& content)
{
    QFile f(path(QStringLiteral("Parcelo.ini")));
    // Truncate replaces any earlier contents of the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Private, as the programs make it: a readable one adds a warning to the run log.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(content);
}

QStringList SiteFolder::logLines(const QString& name) const
{
    // Log files are read from the site's log subfolder; a missing or unreadable file gives an
    // empty list.
    QFile f(QDir(m_dir.path()).filePath(QStringLiteral("log/") + name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // CRLF line ends become LF before the split, and the empty piece after a final newline is
    // dropped, so "a\r\nb\r\n" gives "a" and "b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace parcelo::test
