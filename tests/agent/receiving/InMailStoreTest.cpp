// Storing one received message, and the pure rules it is made of.
#include "agent/receiving/GetMessages.h"
#include "agent/receiving/clsInMail.h"
#include "support/SiteFolder.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace parcelo;
using parcelo::test::SiteFolder;

namespace {

// One split case: the length of the text and the lengths of the rows expected from it.
struct RowsCase {
    const char* name;
    int length;
    QList<int> rows;  // the length of each row
};

class InMailRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(InMailRows, SplitsIntoRowsOfEightyAndTheRest)
{
    const RowsCase& c = GetParam();
    QString text;
    // The letters cycle a to z, so a dropped or shifted character changes the joined text checked
    // below.
    for (int i = 0; i < c.length; ++i)
        text += QChar(u'a' + i % 26);
    const QStringList rows = InMailMessageRows(text);
    QList<int> lengths;
    for (const QString& row : rows)
        lengths << static_cast<int>(row.size());
    EXPECT_EQ(lengths, c.rows);
    // Joining the rows must give back the text exactly, so nothing is lost or added at a split.
    EXPECT_EQ(rows.join(QString()), text);
}

// Rows hold 80 characters. Empty text still gives one empty row. Exactly 80 gives a single row,
// but 160 gives 80, 80 and a trailing empty row.
INSTANTIATE_TEST_SUITE_P(Cases, InMailRows,
                         ::testing::Values(RowsCase{"Empty", 0, {0}}, RowsCase{"Short", 79, {79}},
                                           RowsCase{"Exactly80", 80, {80}}, RowsCase{"Of81", 81, {80, 1}},
                                           RowsCase{"Of160EndsInAnEmptyRow", 160, {80, 80, 0}},
                                           RowsCase{"Of200", 200, {80, 80, 40}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SystemCase {
    const char* name;
    const char* subject;
    const char* prefix;
    bool system;
};

class SystemMail : public ::testing::TestWithParam<SystemCase> {};

// Leading blanks are dropped and the first six characters are compared with the prefix,
// case-sensitively. A shorter subject is padded with blanks to six, so "PARC" becomes "PARC  ". A
// five-character prefix can never equal six characters.
TEST_P(SystemMail, IsTheSubjectsFirstSixCharacters)
{
    EXPECT_EQ(IsSystemMail(QString::fromUtf8(GetParam().subject), QString::fromUtf8(GetParam().prefix)),
              GetParam().system);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemMail,
    ::testing::Values(SystemCase{"SamePrefix", "PARCELDAT0A001", "PARCEL", true},
                      SystemCase{"LeadingBlanks", "   PARCELDAT0A001", "PARCEL", true},
                      SystemCase{"OtherCase", "ParcelDAT0A001", "PARCEL", false},
                      SystemCase{"FiveCharacterPrefixNeverMatches", "PARCEDAT0A001", "PARCE", false},
                      SystemCase{"ShortSubjectIsPaddedWithBlanks", "PARC", "PARC  ", true},
                      SystemCase{"FreeMail", "Hello there", "PARCEL", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateSent, ReadsTheDateHeaderOrGivesTheZeroDate)
{
    // 15:30 at +0100 is 14:30 UTC, which ParseDateSent gives in local time. A comment after the
    // zone does not change it, and text that is no date or is empty gives kZeroDate.
    const QDateTime expected = QDateTime(QDate(2026, 12, 5), QTime(14, 30), QTimeZone::utc()).toLocalTime();
    EXPECT_EQ(ParseDateSent("Sat, 05 Dec 2026 15:30:00 +0100"), expected);
    EXPECT_EQ(ParseDateSent("Sat, 05 Dec 2026 15:30:00 +0100 (CET)"), expected);
    EXPECT_EQ(ParseDateSent("yesterday"), kZeroDate);
    EXPECT_EQ(ParseDateSent(""), kZeroDate);
}

// A system message with one attachment, the input the AddInMail cases below store.
clsInMail SampleMessage()
{
    clsInMail m;
    m.UID = QStringLiteral("u1");
    m.Sender = QStringLiteral("a@site.test");
    m.Subject = QStringLiteral("PARCELDAT0A001");
    m.MessageNumber = -1;
    m.System = 1;
    m.Header = QStringLiteral("Subject: PARCELDAT0A001\r\n");
    m.Body = QStringLiteral("body");
    m.DateReceived = QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52));
    m.Attachments.Add(QStringLiteral("1"), QStringLiteral("/attach/a.zip"));
    return m;
}

TEST(AddInMail, TakesTheNextIdWhenTheChosenOneIsTakenMeanwhile)
{
    SiteFolder site;
    // Another writer takes ids 1 and 2 between the choice and the insert.
    site.exec("CREATE TRIGGER taken BEFORE INSERT ON InMail WHEN NEW.message_id < 3 "
              "BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: InMail.message_id'); END");
    clsInMail m = SampleMessage();
    QSqlDatabase db = site.db();
    const parcelo::Status stored = m.AddInMail(db);
    ASSERT_TRUE(stored.ok()) << stored.description().toStdString();
    EXPECT_EQ(m.Message_Id, 3);
    // The UID is read back with a trailing blank, as the store writes it; the attachment row takes
    // the id that was finally used.
    EXPECT_EQ(site.scalar("SELECT UID FROM InMail WHERE message_id = 3").toString(), "u1 ");
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM InMailAttachment WHERE message_id = 3").toInt(), 1);
}

TEST(AddInMail, GivesUpAfterAHandfulOfTakenIds)
{
    SiteFolder site;
    // With every insert refused, AddInMail stops after a few tries and returns a failed Status
    // that carries the database's UNIQUE message.
    site.exec("CREATE TRIGGER taken BEFORE INSERT ON InMail "
              "BEGIN SELECT RAISE(ABORT, 'UNIQUE constraint failed: InMail.message_id'); END");
    clsInMail m = SampleMessage();
    QSqlDatabase db = site.db();
    const parcelo::Status stored = m.AddInMail(db);
    EXPECT_FALSE(stored.ok());
    EXPECT_TRUE(stored.description().contains("UNIQUE")) << stored.description().toStdString();
}

TEST(AddInMail, AFailureAfterTheMessageRowLeavesNothing)
{
    SiteFolder site;
    // The message text rows are written after the InMail row; their failure must leave neither
    // that row nor the attachment row behind.
    site.exec("CREATE TRIGGER broken BEFORE INSERT ON InMailMessage BEGIN SELECT RAISE(FAIL, 'disk full'); END");
    clsInMail m = SampleMessage();
    QSqlDatabase db = site.db();
    EXPECT_FALSE(m.AddInMail(db).ok());
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM InMail").toInt(), 0);
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM InMailAttachment").toInt(), 0);
}

}  // namespace
