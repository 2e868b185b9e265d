#include "EditorSite.h"

#include "common/database/Database.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace parcelo::test {
namespace {

int g_sites = 0;

}  // namespace

EditorSite::EditorSite() : m_connection(QStringLiteral("editor-site-%1").arg(++g_sites)) {}

EditorSite::~EditorSite()
{
    closeDb();
}

QSqlDatabase EditorSite::db()
{
    if (!QSqlDatabase::contains(m_connection) || !QSqlDatabase::database(m_connection, false).isOpen()) {
        const parcelo::Status opened = OpenSiteDatabase(m_dir.path(), m_connection);
        EXPECT_TRUE(opened.ok()) << opened.description().toStdString();
    }
    return QSqlDatabase::database(m_connection, false);
}

void EditorSite::closeDb()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

void EditorSite::writeSettings(const QMap<QString, QVariant>& columns)
{
    QMap<QString, QVariant> row = {
        {"id", 1},
        {"CommUserName", "alpha"},
        {"CommUserPassword", "mail-secret"},
        {"CommAttachDir", path("attach")},
        {"CommSMTP", "smtp.example.test"},
        {"CommPOP3", "pop3s://pop.example.test"},
        {"DefMailAddr", "alpha@example.test"},
        {"SystemMailPrfx", "PARCEL"},
        {"OutMailCount", "0000A"},
        {"OutMailDir", path("out")},
        {"OutMailPrfx", "ALP"},
        {"OutRmvDays", 30},
        {"InRmvDays", 60},
        {"InSysMailDir", path("in")},
        {"ZipPswd", "zip-secret"},
        {"AppMode", 0},
        {"AttExtention", "z00"},
        {"CompanyName", "Alpha Trading"},
        {"SendOnly", 0},
        {"ArchiveYN", -1},
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key()] = it.value();
    exec("DELETE FROM MailSettings");
    QStringList marks;
    for (qsizetype i = 0; i < row.size(); ++i)
        marks << "?";
    exec(QStringLiteral("INSERT INTO MailSettings (%1) VALUES (%2)").arg(row.keys().join(", "), marks.join(", ")),
         row.values());
}

void EditorSite::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " in " << sql.toStdString();
    for (const QVariant& v : values)
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " in " << sql.toStdString();
}

QVariant EditorSite::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << q.lastError().text().toStdString() << " in " << sql.toStdString();
        return {};
    }
    return q.value(0);
}

QMap<QString, QVariant> EditorSite::settingsRow(int id)
{
    QMap<QString, QVariant> row;
    QSqlQuery q(db());
    q.prepare("SELECT * FROM MailSettings WHERE id = ?");
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        ADD_FAILURE() << "no settings row " << id;
        return row;
    }
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}

void EditorSite::writeFile(const QString& relative, const QByteArray& content)
{
    QFile f(path(relative));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
    f.write(content);
}

QByteArray EditorSite::readFile(const QString& relative) const
{
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

}  // namespace parcelo::test
