/*
 * Test-side helpers for a site folder. writeSettings lays a complete default settings row under
 * the caller's columns, and settingsRow reads a row back column by column through the site's
 * database. writeFile and readFile work on paths relative to the folder.
 */
#include "EditorSite.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace parcelo::test {

void EditorSite::writeSettings(const QMap<QString, QVariant>& columns)
{
    QMap<QString, QVariant> row = {
        {"CommUserName", "alpha"},
        {"CommUserPassword", "mail-secret"},
        {"CommSMTP", "smtp.example.test"},
        {"CommPOP3", "pop3s://pop.example.test"},
        {"DefMailAddr", "alpha@example.test"},
        {"OutMailCount", "0000A"},
        {"OutMailPrfx", "ALP"},
        {"OutRmvDays", 30},
        {"InRmvDays", 60},
        {"AppMode", 0},
        {"CompanyName", "Alpha Trading"},
        {"SendOnly", 0},
    };
    // Caller values replace the defaults key by key; a key that is not among the defaults is added
    // as an extra column.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key()] = it.value();
    SiteFolder::writeSettings(row);
}

QMap<QString, QVariant> EditorSite::settingsRow(int id)
{
    QMap<QString, QVariant> row;
    QSqlQuery q(db());
    q.prepare("SELECT * FROM MailSettings WHERE id = ?");
    q.addBindValue(id);
    // A failed query and a missing row both record a test failure and return an empty map, so
    // later lookups give invalid QVariants rather than stopping the test.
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
