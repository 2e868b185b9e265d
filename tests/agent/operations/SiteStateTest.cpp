// The status of a site from its database: what counts as queued, unconfirmed
// and undistributed, oldest first, as text and as JSON.
#include "agent/operations/SiteState.h"
#include "support/SiteFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace parcelo;
using parcelo::test::SiteFolder;

namespace {

// A fixed clock, passed both as state.now and to ReadMessageGroups, so every age is a plain
// difference from noon: a row prepared at 10:00 is 7200 s old.
const QDateTime kNow(QDate(2026, 12, 5), QTime(12, 0, 0));

// Each test gets a fresh SiteFolder. The helpers insert rows straight into its tables, so no run
// of the agent is involved.
class SiteStateTest : public ::testing::Test {
protected:
    // The subject is built from the kind and the id, so every row's subject is distinct. A default
    // `sent` is a null QVariant, which leaves DateSent NULL for rows not yet sent.
    void outMail(int id, int status, const QString& kind, const QString& prepared, const QVariant& sent = {})
    {
        m_site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System, Status, "
                    "DateSent) VALUES (?, 'alpha@localhost', 'beta@localhost', ?, ?, 1, ?, ?)",
                    {id, "PARCEL" + kind + "ABC2026120510:00file" + QString::number(id), prepared, status, sent});
    }
    // Sender and subject are stored with a trailing space. The first test expects both back
    // without it, so the reader trims what it lists.
    void inMail(int id, int status, const QString& received)
    {
        m_site.exec("INSERT INTO InMail (message_id, MessageNumber, Sender, Subject, Status, DateReceived, System) "
                    "VALUES (?, 0, 'beta@localhost ', 'PARCELDATXYZ2026120509:00in.csv ', ?, ?, 1)",
                    {id, status, received});
    }
    // EXPECT rather than ASSERT, so a failed read still returns whatever was filled in and the
    // test goes on to report it. The status description is printed with the failure.
    SiteState read()
    {
        SiteState state;
        state.siteDir = m_site.dir();
        state.now = kNow;
        const Status s = ReadMessageGroups(m_site.db(), kNow, state);
        EXPECT_TRUE(s.ok()) << s.description().toStdString();
        return state;
    }

    SiteFolder m_site;
};

// OutMail status 0 and 1 both count as queued. Status 2 counts as sent but unconfirmed only for
// DAT rows, so the FA_ row is left out, and status 3 is left out too. Only InMail status 0 counts
// as undistributed.
TEST_F(SiteStateTest, CountsEachKindAndListsTheOldestFirstWithItsAge)
{
    outMail(1, 0, "DAT", "2026-12-05 11:00:00");
    outMail(2, 1, "DAT", "2026-12-05 10:00:00");                         // left by a broken run: still queued
    outMail(3, 2, "DAT", "2026-12-04 09:00:00", "2026-12-04 12:00:00");  // sent a day ago, not confirmed
    outMail(4, 2, "DAT", "2026-12-05 09:00:00", "2026-12-05 11:59:00");
    outMail(5, 2, "FA_", "2026-12-05 09:00:00", "2026-12-05 09:01:00");  // an acknowledgement is never confirmed
    outMail(6, 3, "DAT", "2026-12-01 09:00:00", "2026-12-01 09:01:00");  // confirmed
    inMail(7, 0, "2026-12-05 11:30:00");
    inMail(8, 1, "2026-12-05 11:00:00");

    const SiteState state = read();
    EXPECT_EQ(state.queued.count, 2);
    ASSERT_EQ(state.queued.oldest.size(), 2u);
    EXPECT_EQ(state.queued.oldest[0].id, 2);
    // Row 2 comes first because it was prepared at 10:00, before row 1's 11:00, and 12:00 − 10:00
    // gives 7200 s.
    EXPECT_EQ(state.queued.oldest[0].ageSeconds, 2 * 3600);

    EXPECT_EQ(state.sentUnconfirmed.count, 2);
    ASSERT_EQ(state.sentUnconfirmed.oldest.size(), 2u);
    EXPECT_EQ(state.sentUnconfirmed.oldest[0].id, 3);
    // The age runs from DateSent, a day before noon. DatePrepared three hours earlier would have
    // given 27 h instead.
    EXPECT_EQ(state.sentUnconfirmed.oldest[0].ageSeconds, 24 * 3600);
    EXPECT_EQ(state.sentUnconfirmed.oldest[1].id, 4);

    // Row 8, with status 1, is already distributed, so only row 7 counts.
    EXPECT_EQ(state.receivedUndistributed.count, 1);
    ASSERT_EQ(state.receivedUndistributed.oldest.size(), 1u);
    EXPECT_EQ(state.receivedUndistributed.oldest[0].address, "beta@localhost");
    EXPECT_EQ(state.receivedUndistributed.oldest[0].subject, "PARCELDATXYZ2026120509:00in.csv");

    const QString text = SiteStateText(state);
    // Each listed line is the id, the age and the address, and 86400 s renders as "1 d 00 h".
    EXPECT_TRUE(text.contains("Sent, not yet confirmed: 2\n  #3  1 d 00 h    to beta@localhost  PARCELDATABC"))
        << text.toStdString();
    // read never fills lastRun, so the text says so.
    EXPECT_TRUE(text.contains("Last run: none recorded")) << text.toStdString();
}

TEST_F(SiteStateTest, CountsTheReceivedMessagesThatCouldNotBeStoredAndThoseSetAside)
{
    // Rows without a SetAsidePath count as not stored; the one with a path counts as set aside.
    m_site.exec("INSERT INTO InMailUnstored (UID, FailedRuns, Reason) VALUES ('u1', 1, 'disk full'), ('u2', 2, 'x')");
    m_site.exec("INSERT INTO InMailUnstored (UID, FailedRuns, Reason, SetAsidePath) VALUES ('u3', 3, 'x', '/s/a.eml')");
    SiteState state = read();
    EXPECT_EQ(state.receivedNotStored, 2);
    EXPECT_EQ(state.receivedSetAside, 1);
    const QString text = SiteStateText(state);
    EXPECT_TRUE(text.contains("Received, could not be stored, tried again: 2\n"
                              "Received, could never be stored, set aside in SetAside/: 1\n"))
        << text.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(SiteStateJson(state)).object();
    EXPECT_EQ(json["receivedNotStored"].toInt(), 2);
    EXPECT_EQ(json["receivedSetAside"].toInt(), 1);

    // A file that no run has opened since the table came has none of either.
    m_site.exec("DROP TABLE InMailUnstored");
    // The read still succeeds without the table, because read expects ok, and both counts fall
    // back to zero.
    state = read();
    EXPECT_EQ(state.receivedNotStored, 0);
    EXPECT_EQ(state.receivedSetAside, 0);
}

TEST_F(SiteStateTest, TheJsonCarriesCountsAgesAndTheLastRun)
{
    outMail(1, 2, "DAT", "2026-12-05 09:00:00", "2026-12-05 11:00:00");
    SiteState state = read();
    // Set by hand because read leaves lastRun empty. An exit status of 0 appears in the JSON as
    // "normal".
    state.lastRun = LastRunRecord{kNow.addSecs(-600), kNow.addSecs(-590), 0};

    const QJsonObject json = QJsonDocument::fromJson(SiteStateJson(state)).object();
    EXPECT_EQ(json["site"].toString(), m_site.dir());
    EXPECT_TRUE(json["running"].isNull());
    EXPECT_EQ(json["lastRun"]["exitStatus"].toInt(), 0);
    EXPECT_EQ(json["lastRun"]["result"].toString(), "normal");
    EXPECT_EQ(json["queued"]["count"].toInt(), 0);
    // An empty group gives a count of 0 and a null oldest age, not 0.
    EXPECT_TRUE(json["queued"]["oldestAgeSeconds"].isNull());
    const QJsonObject sent = json["sentUnconfirmed"].toObject();
    EXPECT_EQ(sent["count"].toInt(), 1);
    // The row was sent at 11:00, so against the noon clock it is 3600 s old.
    EXPECT_EQ(sent["oldestAgeSeconds"].toInt(), 3600);
    EXPECT_EQ(sent["messages"][0]["id"].toInt(), 1);
    EXPECT_EQ(sent["messages"][0]["to"].toString(), "beta@localhost");
    // The sent time is written as ISO text that parses back to the same instant.
    EXPECT_EQ(QDateTime::fromString(sent["messages"][0]["sent"].toString(), Qt::ISODate), kNow.addSecs(-3600));
}

TEST_F(SiteStateTest, ListsAtMostTheOldestFiftyAndSaysHowManyMore)
{
    // `id % 60` keeps the minute field valid, and up to 59 ids the prepared times stay distinct,
    // so the oldest-first order is fixed.
    for (int id = 1; id <= SiteState::kListedMessages + 3; ++id)
        outMail(id, 0, "DAT", QStringLiteral("2026-12-05 10:%1:00").arg(id % 60, 2, 10, QLatin1Char('0')));
    const SiteState state = read();
    // The count covers every row while the list is capped at kListedMessages; the text reports the
    // rest as "... and 3 more".
    EXPECT_EQ(state.queued.count, SiteState::kListedMessages + 3);
    EXPECT_EQ(state.queued.oldest.size(), static_cast<size_t>(SiteState::kListedMessages));
    EXPECT_TRUE(SiteStateText(state).contains("  ... and 3 more\n"));
}

// The name becomes the suffix of the test's name through the lambda at the instantiation.
struct AgeCase {
    const char* name;
    qint64 seconds;
    const char* text;
};

class AgeTextTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeTextTest, ReadsAsPeopleCountTime)
{
    EXPECT_EQ(AgeText(GetParam().seconds), GetParam().text);
}

// Worked cases: 725 s drops its seconds to "12 min"; 11100 s gives "3 h 05 min" with two-digit
// minutes; 187259 s gives "2 d 04 h", dropping the minutes and seconds.
INSTANTIATE_TEST_SUITE_P(Ages, AgeTextTest,
                         ::testing::Values(AgeCase{"Seconds", 45, "45 s"}, AgeCase{"Minutes", 12 * 60 + 5, "12 min"},
                                           AgeCase{"Hours", 3 * 3600 + 5 * 60, "3 h 05 min"},
                                           AgeCase{"Days", 2 * 86400 + 4 * 3600 + 59, "2 d 04 h"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
