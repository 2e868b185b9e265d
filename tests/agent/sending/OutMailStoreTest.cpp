/*
 * Tests the out-mail store against a site database. They cover how the next message id is chosen,
 * which queued rows a load returns and how their body and attachments are assembled, and how
 * marking and logging change status and transaction rows. They also check that queuing writes a
 * message whole or not at all, that attachment lists use 1-based positions, and how the message id
 * is built from row id, preparation time and sender domain. Tests that touch the database each
 * build their own SiteFolder, so no rows carry over between tests.
 */
#include "Outbox.h"

#include "agent/core/Attachments.h"
#include "agent/sending/OutMailMessageId.h"
#include "agent/sending/OutMailStore.h"

#include <gtest/gtest.h>

using parcelo::OutMailStore;
using parcelo::test::Outbox;
using parcelo::test::QueuedMail;
using parcelo::test::SiteFolder;

namespace {

// The next id is one past the largest message_id, whatever the status: rows 7 and 41 (status 3)
// give 42, and an empty table gives 1.
TEST(OutMailStore, NextIdFollowsTheLargestWhateverItsStatus)
{
    SiteFolder site;
    EXPECT_EQ(OutMailStore(site.db()).GetNextOutMailId(), 1);
    site.exec("INSERT INTO OutMail (message_id, Status) VALUES (7, 0), (41, 3)");
    EXPECT_EQ(OutMailStore(site.db()).GetNextOutMailId(), 42);
}

// When the query fails because the table is gone, the store answers 0, below the 1 an empty table
// gives.
TEST(OutMailStore, NextIdIsZeroWhenTheTableCannotBeRead)
{
    SiteFolder site;
    site.exec("DROP TABLE OutMail");
    EXPECT_EQ(OutMailStore(site.db()).GetNextOutMailId(), 0);
}

// Four rows are queued with statuses 0, 1, 2 and 3. Loading returns only the first two and puts
// the status 1 row back to 0. Apostrophes in the address and subject, and the trailing blank on
// the subject, come back unchanged.
TEST(OutMailStore, LoadsWaitingRowsWithTheirStoredTextAndResetsHandedOverOnes)
{
    SiteFolder site;
    Outbox outbox(site);
    QueuedMail first;
    first.lines = {"A", "B", "C"};
    first.attachments = {"/data/out/ABC00001.z00 ", "/data/out/b's file.txt"};
    first.subject = "PARCELDATABC2026120515:35a.txt ";
    outbox.queue(first);
    QueuedMail handedOver;
    handedOver.status = 1;
    handedOver.to = "o'brien@example.test";
    handedOver.subject = "It's 'quoted'";
    handedOver.lines = {};
    handedOver.system = 0;
    outbox.queue(handedOver);
    QueuedMail sent;
    sent.status = 2;
    outbox.queue(sent);
    QueuedMail confirmed;
    confirmed.status = 3;
    outbox.queue(confirmed);
    // A later line of the first message, stored after the others' rows.
    site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (1, 'D')");

    const parcelo::LoadedQueue loaded = OutMailStore(site.db()).LoadOutMail();
    ASSERT_TRUE(loaded.result.ok()) << loaded.result.description().toStdString();
    // {0, 0, 2, 3}: only the handed-over row was reset; sent (2) and confirmed (3) rows are left
    // alone.
    EXPECT_EQ(outbox.statuses(), QList<int>({0, 0, 2, 3}));
    ASSERT_EQ(loaded.messages.size(), 2u);

    const parcelo::clsOutMail& a = loaded.messages[0];
    EXPECT_EQ(a.Message_Id, 1);
    EXPECT_EQ(a.FromAddress, "site@example.test");
    EXPECT_EQ(a.ToAddress, "partner@example.test");
    EXPECT_EQ(a.Subject, "PARCELDATABC2026120515:35a.txt ");
    EXPECT_EQ(a.DatePrepared, first.prepared);
    EXPECT_EQ(a.System, 1);
    EXPECT_EQ(a.Status, 0);
    // The body is the stored lines joined with no separator, so the line D inserted after the
    // other messages' rows still lands last: "ABCD".
    EXPECT_EQ(a.Body, "ABCD");
    ASSERT_EQ(a.OutAttachments.Count(), 2);
    // Keys are the 1-based position with a leading blank (" 1", " 2"). File names keep their
    // trailing blank and apostrophe exactly as stored.
    EXPECT_EQ(a.OutAttachments.Item(1)->Key, " 1");
    EXPECT_EQ(a.OutAttachments.Item(1)->FileName, "/data/out/ABC00001.z00 ");
    EXPECT_EQ(a.OutAttachments.Item(2)->Key, " 2");
    EXPECT_EQ(a.OutAttachments.Item(2)->FileName, "/data/out/b's file.txt");

    const parcelo::clsOutMail& b = loaded.messages[1];
    EXPECT_EQ(b.Message_Id, 2);
    EXPECT_EQ(b.ToAddress, "o'brien@example.test");
    EXPECT_EQ(b.Subject, "It's 'quoted'");
    EXPECT_EQ(b.Body, "");
    EXPECT_EQ(b.System, 0);
    EXPECT_EQ(b.OutAttachments.Count(), 0);
}

TEST(OutMailStore, EmptyTableLoadsNothing)
{
    SiteFolder site;
    const parcelo::LoadedQueue loaded = OutMailStore(site.db()).LoadOutMail();
    EXPECT_TRUE(loaded.result.ok());
    EXPECT_TRUE(loaded.messages.empty());
}

// MarkHandedOver moves status 0 to 1, and MarkSent moves it to 2 and writes DateSent. LogSent adds
// a type 0 transaction row dated with the run start (15:35:52), not the send time (15:36:01), and
// leaves FromAddr null.
TEST(OutMailStore, MarksAndTheSentLogKeepTheStoredText)
{
    SiteFolder site;
    Outbox outbox(site);
    const qint32 id = outbox.queue({});
    const OutMailStore store(site.db());
    ASSERT_TRUE(store.MarkHandedOver(id).ok());
    EXPECT_EQ(outbox.statuses(), QList<int>({1}));
    const QDateTime runStart(QDate(2026, 12, 5), QTime(15, 35, 52));
    ASSERT_TRUE(store.LogSent(id, runStart, "o'brien@example.test ", "It's 'quoted' ").ok());
    ASSERT_TRUE(store.MarkSent(id, QDateTime(QDate(2026, 12, 5), QTime(15, 36, 1))).ok());
    EXPECT_EQ(outbox.statuses(), QList<int>({2}));
    EXPECT_EQ(site.scalar("SELECT DateSent FROM OutMail").toString(), "2026-12-05 15:36:01");
    EXPECT_EQ(site.scalar("SELECT Message_id || '|' || type || '|' || TransDate || '|' || ToAddr || '|' || Subject || '|' "
                          "|| IFNULL(FromAddr, 'null') FROM tblTransLogHeader")
                  .toString(),
              "1|0|2026-12-05 15:35:52|o'brien@example.test |It's 'quoted' |null");
}

// The first Queue gets id 1 and writes OutMail, OutMailMessage and OutMailAttachment. The trigger
// then makes the attachment insert fail, and the second call's OutMail and OutMailMessage rows are
// undone too, so both counts stay at 1.
TEST(OutMailStore, QueuesAMessageWholeOrNotAtAll)
{
    SiteFolder site;
    const OutMailStore store(site.db());
    parcelo::NewOutMail mail{"site@example.test", "partner@example.test", "It's 'quoted'",
                    QDateTime(QDate(2026, 12, 5), QTime(15, 42)), 1, {"\r\nAttached File: a.txt\r\n "},
                    {"/out/ACM0000A.z00 "}};
    const parcelo::QueueResult first = store.Queue(mail);
    ASSERT_TRUE(first.status.ok()) << first.status.description().toStdString();
    EXPECT_EQ(first.Message_Id, 1);
    EXPECT_EQ(site.scalar("SELECT Subject || '|' || Status || '|' || DatePrepared || '|' || System FROM OutMail")
                  .toString(),
              "It's 'quoted'|0|2026-12-05 15:42:00|1");
    EXPECT_EQ(site.scalar("SELECT Line FROM OutMailMessage").toString(), "\r\nAttached File: a.txt\r\n ");
    EXPECT_EQ(site.scalar("SELECT Attachment FROM OutMailAttachment").toString(), "/out/ACM0000A.z00 ");

    site.exec("CREATE TRIGGER full BEFORE INSERT ON OutMailAttachment BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const parcelo::QueueResult second = store.Queue(mail);
    EXPECT_FALSE(second.status.ok());
    EXPECT_TRUE(second.status.description().contains("disk full"));
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM OutMail").toInt(), 1);
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM OutMailMessage").toInt(), 1);
}

// Item is 1-based: position 0 and any position past Count give nullptr, and iteration follows the
// order of Add.
TEST(OutAttachments, KeepsTheirOrderAndAnswerOnlyForTheirPositions)
{
    parcelo::OutAttachments list;
    list.Add(" 1", "/a");
    list.Add(" 2", "/b");
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(2)->FileName, "/b");
    EXPECT_EQ(list.Item(3), nullptr);
    EXPECT_EQ(list.Item(0), nullptr);
    QStringList walked;
    for (const parcelo::clsAttachment& a : list)
        walked << a.Key + "=" + a.FileName;
    EXPECT_EQ(walked, QStringList({" 1=/a", " 2=/b"}));
}

struct MessageIdCase {
    const char* name;
    const char* from;
    const char* expected;
};

// Lets gtest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const MessageIdCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutMailMessageIdTest : public ::testing::TestWithParam<MessageIdCase> {};

TEST_P(OutMailMessageIdTest, IsMadeFromTheRowsIdentity)
{
    parcelo::clsOutMail mail;
    mail.Message_Id = 42;
    mail.DatePrepared = QDateTime(QDate(2026, 12, 5), QTime(15, 30, 7));
    mail.FromAddress = GetParam().from;
    EXPECT_EQ(parcelo::OutMailMessageId(mail), GetParam().expected);
}

// The id has the form parcelo.<row id>.<yyyyMMddhhmmss>@<domain>. The domain is taken from inside
// angle brackets with blanks trimmed, and parcelo.invalid is used when the sender has no @. With
// "a@b]c d..", the bracket, the blank and the trailing dots are removed, leaving bcd.
INSTANTIATE_TEST_SUITE_P(
    Senders, OutMailMessageIdTest,
    ::testing::Values(MessageIdCase{"Plain", "site@example.test", "parcelo.42.20261205153007@example.test"},
                      MessageIdCase{"NamedWithBlanks", " Site <site@Mail.Example.test> ",
                                    "parcelo.42.20261205153007@Mail.Example.test"},
                      MessageIdCase{"NoDomain", "site", "parcelo.42.20261205153007@parcelo.invalid"},
                      MessageIdCase{"OddCharacters", "a@b]c d..", "parcelo.42.20261205153007@bcd"}),
    [](const auto& info) { return std::string(info.param.name); });

// One second later in DatePrepared, or row id 43, changes the id, while a new subject does not. A
// reused row id therefore still gets a fresh id once the message is prepared again.
TEST(OutMailMessageId, DiffersForAnotherRowOrPreparation)
{
    parcelo::clsOutMail mail;
    mail.Message_Id = 42;
    mail.FromAddress = "site@example.test";
    mail.DatePrepared = QDateTime(QDate(2026, 12, 5), QTime(15, 30, 7));
    const QString id = parcelo::OutMailMessageId(mail);
    parcelo::clsOutMail reused = mail;
    reused.DatePrepared = reused.DatePrepared.addSecs(1);
    EXPECT_NE(parcelo::OutMailMessageId(reused), id);
    parcelo::clsOutMail other = mail;
    other.Message_Id = 43;
    EXPECT_NE(parcelo::OutMailMessageId(other), id);
    mail.Subject = "changed subject does not matter";
    EXPECT_EQ(parcelo::OutMailMessageId(mail), id);
}

}  // namespace
