/*
 * Checks the site database that parcelo::OpenSiteDatabase creates and upgrades: the tables and
 * column order of a fresh file, column defaults, child rows removed with their parent, the schema
 * version guard, migration of older files, and the errors and permissions of opening. SiteFolder
 * supplies a temporary site folder with its own connection, which the tests use through exec and
 * scalar. Tests that open more connections give each a distinct name, then close and remove it
 * before returning so that no name carries over into the next test. Older schemas are produced by
 * downgrading a fresh file.
 */
#include <QDir>
#include "common/database/Database.h"
#include "common/database/DbValues.h"
#include "common/database/Schema.h"
#include "support/SiteFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QSqlRecord>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using parcelo::test::SiteFolder;

namespace {

// Returns the field names in the order the table declares them, so comparing against a list checks
// order as well as presence; a table that does not exist gives an empty record and so an empty
// list.
QStringList columnsOf(QSqlDatabase db, const QString& table)
{
    QStringList names;
    const QSqlRecord r = db.record(table);
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i);
    return names;
}

TEST(Database, CreatesEveryTableWithItsColumnsOnFirstOpen)
{
    SiteFolder site;
    QSqlDatabase db = site.db();
    // No file is checked before site.db() runs; the read-only test shows that the file exists only
    // once the site's connection has been used.
    EXPECT_TRUE(QFileInfo::exists(site.path(QStringLiteral("Parcelo.db"))));
    // QMap iterates in key order, and each column list must match exactly, including the order and
    // the case of the names.
    const QMap<QString, QStringList> expected = {
        {"MailSettings", {"id", "CommUserName", "CommUserPassword", "CommAttachDir", "CommSMTP", "CommPOP3",
                          "DefMailAddr", "SystemMailPrfx", "OutMailCount", "OutMailDir", "OutMailPrfx", "OutRmvDays",
                          "InRmvDays", "InSysMailDir", "ZipPswd", "AppMode", "AttExtention", "CompanyName",
                          "SendOnly", "ArchiveYN"}},
        {"InFileLoc", {"id", "MailPrfx", "FileDir"}},
        {"OutFileLoc", {"id", "FileDir", "FileExt", "EMail", "Active"}},
        {"InMail", {"message_id", "MessageNumber", "Sender", "Subject", "UID", "Status", "DateReceived", "System",
                    "datesent", "DateProcessed", "FASent", "OutBoundYN", "QuitSent", "MailMessageId"}},
        {"InMailMessage", {"message_id", "header", "line"}},
        {"InMailAttachment", {"message_id", "attachment"}},
        {"OutMail", {"message_id", "FromAddress", "ToAddress", "Subject", "DatePrepared", "System", "Status",
                     "DateSent", "DateReceived", "Mode", "Refusal"}},
        {"OutMailMessage", {"message_id", "Line"}},
        {"OutMailAttachment", {"message_id", "Attachment"}},
        {"tblTransLogHeader", {"Message_id", "type", "TransDate", "ToAddr", "FromAddr", "Subject"}},
        {"InMailUnstored", {"UID", "FailedRuns", "Reason", "FirstFailed", "LastFailed", "SetAsidePath"}},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(columnsOf(db, it.key()), it.value()) << it.key().toStdString();
    // A freshly created file must already carry the current schema version, otherwise the next
    // open would try to migrate it.
    EXPECT_EQ(site.scalar("PRAGMA user_version").toInt(), parcelo::kSchemaVersion);
}

TEST(Database, DefaultsLetInsertsLeaveStatusAndFlagsOut)
{
    SiteFolder site;
    // The lowercase "system" still matches the System column because SQLite column names ignore
    // case; Status is left out on purpose.
    site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, system) "
              "VALUES (1, 'a@x', 'b@y', 's', '2026-12-05 10:00:00', 1)");
    // Each insert leaves out the column it then reads, so 0 can only come from the column's
    // default.
    EXPECT_EQ(site.scalar("SELECT Status FROM OutMail").toInt(), 0);
    site.exec("INSERT INTO MailSettings (id) VALUES (1)");
    EXPECT_EQ(site.scalar("SELECT ArchiveYN FROM MailSettings").toInt(), 0);
    site.exec("INSERT INTO InMail (message_id, Subject) VALUES (1, 's')");
    EXPECT_EQ(site.scalar("SELECT FASent FROM InMail").toInt(), 0);
}

// Every child table is filled under message id 7 so that a later message reusing id 7 would show
// any leftover lines or attachments; after both parents are deleted, all four child tables must be
// empty.
TEST(Database, DeletingAParentRemovesItsChildRowsSoReusedIdsStartClean)
{
    SiteFolder site;
    site.exec("INSERT INTO InMail (message_id, Subject) VALUES (7, 's')");
    site.exec("INSERT INTO InMailMessage (message_id, header, line) VALUES (7, 1, 'h')");
    site.exec("INSERT INTO InMailAttachment (message_id, attachment) VALUES (7, '/a')");
    site.exec("INSERT INTO OutMail (message_id, Subject) VALUES (7, 's')");
    site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (7, 'l')");
    site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (7, '/b')");
    site.exec("DELETE FROM InMail WHERE message_id = 7");
    site.exec("DELETE FROM OutMail WHERE message_id = 7");
    for (const char* table : {"InMailMessage", "InMailAttachment", "OutMailMessage", "OutMailAttachment"})
        EXPECT_EQ(site.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 0) << table;
}

TEST(Database, ReopeningKeepsDataAndRefusesANewerSchema)
{
    SiteFolder site;
    site.exec("INSERT INTO InFileLoc (id, MailPrfx, FileDir) VALUES (1, 'ABC', '/in')");
    // A second, independently named connection to the same file must see the row written through
    // the site's connection.
    ASSERT_TRUE(parcelo::OpenSiteDatabase(site.dir(), "second").ok());
    EXPECT_EQ(site.scalar("SELECT count(*) FROM InFileLoc").toInt(), 1);
    // Closed first and then removed, so that Qt is not asked to remove a connection that is still
    // open.
    QSqlDatabase::database("second").close();
    QSqlDatabase::removeDatabase("second");

    // Raises the stored version one above what this build knows, so the next open meets a file
    // written by a later build.
    site.exec(QStringLiteral("PRAGMA user_version = %1").arg(parcelo::kSchemaVersion + 1));
    const parcelo::Status r = parcelo::OpenSiteDatabase(site.dir(), "third");
    EXPECT_FALSE(r.ok());
    // Only the word "newer" is required, which leaves the rest of the message free to change.
    EXPECT_TRUE(r.description().contains("newer")) << r.description().toStdString();
    // Removed even though the open failed, so that "third" is not left registered for later tests.
    QSqlDatabase::removeDatabase("third");
}

namespace {

// Takes a new site's file back to an older schema version, as an older build left it.
void downgrade(SiteFolder& site, int version)
{
    // Each entry gives the version that added its objects, listed newest first; downgrade(site, 2)
    // runs the entries for 6, 5, 4 and 3 and keeps QuitSent. An index is always dropped before its
    // column because SQLite refuses DROP COLUMN on an indexed column.
    const std::vector<std::pair<int, std::vector<const char*>>> undo = {
        {6, {"DROP INDEX OutMail_Reference", "DROP INDEX OutMailAttachment_Path", "DROP INDEX InMailAttachment_Attachment"}},
        {5, {"DROP TABLE InMailUnstored"}},
        {4, {"DROP INDEX InMail_MailMessageId", "ALTER TABLE InMail DROP COLUMN MailMessageId"}},
        {3, {"ALTER TABLE OutMail DROP COLUMN Refusal"}},
        {2, {"DROP INDEX InMail_QuitSent", "ALTER TABLE InMail DROP COLUMN QuitSent"}},
    };
    for (const auto& [added, statements] : undo)
        if (added > version)
            for (const char* statement : statements)
                site.exec(QString::fromLatin1(statement));
    // The version is written last, after the schema really matches it, so the next
    // OpenSiteDatabase migrates from exactly that version.
    site.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

}  // namespace

TEST(Database, AVersionOneFileGainsTheQuitMarkerWithItsRowsUnmarked)
{
    SiteFolder site;
    downgrade(site, 1);
    // Inserted while QuitSent does not exist, so its value after migration shows what the upgrade
    // gives to existing rows.
    site.exec("INSERT INTO InMail (message_id, MessageNumber, UID) VALUES (1, -1, 'u1 ')");
    ASSERT_TRUE(parcelo::OpenSiteDatabase(site.dir(), "migrated").ok());
    {
        QSqlQuery q(QSqlDatabase::database("migrated"));
        ASSERT_TRUE(q.exec("SELECT QuitSent FROM InMail WHERE message_id = 1") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
    }
    QSqlDatabase::database("migrated").close();
    QSqlDatabase::removeDatabase("migrated");
    // Read back through the site's own connection to confirm that the migration stored the current
    // version in the file.
    EXPECT_EQ(site.scalar("PRAGMA user_version").toInt(), parcelo::kSchemaVersion);
}

TEST(Database, AVersionTwoFileGainsTheRefusalWithItsQueueKept)
{
    SiteFolder site;
    downgrade(site, 2);
    // A queued row with Status 0 must survive the table change with its Status unchanged and a
    // NULL Refusal.
    site.exec("INSERT INTO OutMail (message_id, Status) VALUES (7, 0)");
    ASSERT_TRUE(parcelo::OpenSiteDatabase(site.dir(), "migrated2").ok());
    {
        QSqlQuery q(QSqlDatabase::database("migrated2"));
        ASSERT_TRUE(q.exec("SELECT Status, Refusal FROM OutMail WHERE message_id = 7") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_TRUE(q.value(1).isNull());
    }
    QSqlDatabase::database("migrated2").close();
    QSqlDatabase::removeDatabase("migrated2");
    EXPECT_EQ(site.scalar("PRAGMA user_version").toInt(), parcelo::kSchemaVersion);
}

TEST(Database, SiteFolderWithBlanksOpens)
{
    SiteFolder site;
    // A subfolder with spaces checks that the site path reaches the driver whole.
    const QString spaced = site.path("with blanks in it");
    ASSERT_TRUE(QDir().mkpath(spaced));
    EXPECT_TRUE(parcelo::OpenSiteDatabase(spaced, "spaced").ok());
    EXPECT_TRUE(QFileInfo::exists(spaced + "/Parcelo.db"));
    QSqlDatabase::database("spaced").close();
    QSqlDatabase::removeDatabase("spaced");
}

TEST(Database, ANewFileIsReadableByItsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    // A umask of 0 would leave a group- and world-readable mode if the open relied on defaults; it
    // is restored before any ASSERT can return early, so later tests run with the usual mask.
    const mode_t before = ::umask(0);
    const parcelo::Status opened = parcelo::OpenSiteDatabase(dir.path(), "private");
    ::umask(before);
    ASSERT_TRUE(opened.ok()) << opened.description().toStdString();
    QSqlDatabase::database("private").close();
    QSqlDatabase::removeDatabase("private");
    // Stat is done only after the connection is closed and removed, and only the permission bits
    // (0777) are compared with 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("Parcelo.db")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Database, AReadOnlyOpenWritesNothingAndNeedsAnExistingDatabase)
{
    SiteFolder site;
    // Nothing has used the site's connection yet, so no database file exists; a read-only open
    // must fail here and must not create one.
    EXPECT_FALSE(parcelo::OpenSiteDatabaseReadOnly(site.dir(), "readonly-missing").ok());
    QSqlDatabase::removeDatabase("readonly-missing");
    EXPECT_FALSE(QFileInfo::exists(site.path("Parcelo.db")));

    site.exec("INSERT INTO InFileLoc (id, MailPrfx, FileDir) VALUES (1, 'ABC', '/in')");
    {
        // Scoped so that db and q are gone before removeDatabase.
        ASSERT_TRUE(parcelo::OpenSiteDatabaseReadOnly(site.dir(), "readonly").ok());
        QSqlDatabase db = QSqlDatabase::database("readonly");
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec("SELECT count(*) FROM InFileLoc") && q.next() && q.value(0).toInt() == 1);
        EXPECT_FALSE(q.exec("DELETE FROM InFileLoc"));
        db.close();
    }
    QSqlDatabase::removeDatabase("readonly");
    EXPECT_EQ(site.scalar("SELECT count(*) FROM InFileLoc").toInt(), 1);
}

// What a person needs from the box: which file, and the driver's reason.
struct UnopenableCase {
    const char* name;
    std::function<void(const QString& dbPath)> spoil;
    int number;
    const char* reason;
};

// One test body runs once for each UnopenableCase.
class UnopenableDatabaseTest : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableDatabaseTest, SaysWhichFileAndWhy)
{
    // A bare temporary directory instead of SiteFolder, so nothing has opened the file before the
    // case spoils it.
    QTemporaryDir site;
    const QString dbPath = site.filePath("Parcelo.db");
    GetParam().spoil(dbPath);
    const parcelo::Status r = parcelo::OpenSiteDatabase(site.path(), "spoilt");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.number(), GetParam().number);
    // The description must contain the full file path as well as the driver's reason.
    EXPECT_TRUE(r.description().contains(dbPath)) << r.description().toStdString();
    EXPECT_TRUE(r.description().contains(GetParam().reason)) << r.description().toStdString();
    QSqlDatabase::removeDatabase("spoilt");
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnopenableDatabaseTest,
    ::testing::Values(
        UnopenableCase{"NotADatabase",
                       [](const QString& path) {
                           // 4096 bytes of 'x' make a file that exists but has no database header.
                           QFile f(path);
                           // ASSERT inside the lambda returns only from the lambda, but its
                           // failure still fails the test.
                           ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                           f.write(QByteArray(4096, 'x'));
                       },
                       26, "file is not a database"},
        UnopenableCase{"AFolderWhereTheFileShouldBe", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); },
                       14, "unable to open database file"}),
    [](const ::testing::TestParamInfo<UnopenableCase>& info) { return std::string(info.param.name); });

// A blank takes the place of the minus sign, so 3 and -2 both give two characters and columns of
// numbers line up.
TEST(DbValues, SignedDecimalPutsABlankBeforeNonNegativeNumbers)
{
    EXPECT_EQ(parcelo::SignedDecimal(3), " 3");
    EXPECT_EQ(parcelo::SignedDecimal(0), " 0");
    EXPECT_EQ(parcelo::SignedDecimal(-2), "-2");
}

}  // namespace
