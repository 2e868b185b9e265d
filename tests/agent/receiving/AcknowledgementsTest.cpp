// Answering received data messages: who gets an answer, what it says, and that
// each message is answered once.
#include "ReceivedSite.h"

#include "agent/core/SystemSubject.h"

using namespace parcelo;
using namespace parcelo::test;

namespace {

// A data subject shared by the tests in which only the sender matters.
const QString kData = QStringLiteral("PARCELDATDEM2026120510:00report.csv");

class Answers : public ::testing::Test {
protected:
    ReceivedSite r;
};

// Of the four messages, only data messages whose sender holds an address get an answer. The FA_
// message, itself an acknowledgement, gets none, and "postmaster" has no address, so it gets none
// either and is logged.
TEST_F(Answers, EveryDataMessageWithAnAddressIsAnsweredOnceWithOneTime)
{
    const qint32 ann = r.received(kData, {}, {}, "Ann Smith <ann@site.test>");
    const qint32 bob = r.received("PARCELDATXYZ2026120610:00b.csv", {}, {}, "bob@else.test (Bob)");
    const qint32 ack = r.received("PARCELFA_ABC2026120261206" "18:30", {}, {}, "carl@site.test");
    const qint32 nobody = r.received("PARCELDATDEM2026120511:00c.csv", {}, {}, "postmaster");
    r.acknowledge();

    // The display name and the comment are stripped down to the bare address. Both answers carry
    // the same DatePrepared, so one time is taken for the whole pass.
    EXPECT_EQ(r.site.rows("SELECT FromAddress, ToAddress, Subject, DatePrepared, System, Status FROM OutMail "
                          "ORDER BY message_id"),
              QStringList({"beta@site.test|ann@site.test|PARCELFA_DEM20261" "2026120709:00|2026-12-07 09:00:05|1|0",
                           "beta@site.test|bob@else.test|PARCELFA_XYZ20261" "2026120709:00|2026-12-07 09:00:05|1|0"}));
    EXPECT_EQ(r.site.rows("SELECT Line FROM OutMailMessage ORDER BY rowid"),
              QStringList({"\r\nFunctional Acknowledgements For: DEM20261\r\n ",
                           "\r\nFunctional Acknowledgements For: XYZ20261\r\n "}));
    // Answering leaves Status at 0. FASent -1 marks the answered rows; the two left unanswered
    // keep 0.
    EXPECT_EQ(r.site.rows("SELECT message_id, Status, FASent FROM InMail ORDER BY message_id"),
              QStringList({QString::number(ann) + "|0|-1", QString::number(bob) + "|0|-1",
                           QString::number(ack) + "|0|0", QString::number(nobody) + "|0|0"}));
    // The log names the message by its row id: the fourth insert is id 4.
    EXPECT_EQ(r.log.lines, QStringList{"No address in the sender of message 4: it is not acknowledged"});

    r.acknowledge();
    // Rows already flagged are not answered again, and the unanswerable ones add no row.
    EXPECT_EQ(r.site.scalar("SELECT COUNT(*) FROM OutMail").toInt(), 2);

    // The message without an answer is still distributed.
    r.distribute();
    // After distribution, the answered rows reach Status 2 and the others Status 1.
    EXPECT_EQ(r.site.rows("SELECT message_id, Status FROM InMail ORDER BY message_id"),
              QStringList({QString::number(ann) + "|2", QString::number(bob) + "|2", QString::number(ack) + "|1",
                           QString::number(nobody) + "|1"}));
}

TEST_F(Answers, AMessageDistributedBeforeItsAnswerIsAnsweredAndThenConfirmed)
{
    // Distributed by a run whose session broke after its QUIT, before any answer could go.
    const qint32 id = r.received(kData, {}, {}, "ann@site.test");
    // MessageNumber -1 with QuitSent -1 is still distributed, unlike QuitSent 0, which
    // distribution leaves alone.
    r.site.exec("UPDATE InMail SET MessageNumber = -1, QuitSent = -1 WHERE message_id = ?", {id});
    r.distribute();
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");

    // A day later, so the answer's subject is built from a clock that differs from the
    // distribution time. AckSubject takes both.
    r.now = r.now.addDays(1);
    r.acknowledge();
    EXPECT_EQ(r.site.rows("SELECT ToAddress, Subject FROM OutMail"),
              QStringList{"ann@site.test|" + AckSubject(kData, r.now, QDateTime(QDate(2026, 12, 7), QTime(9, 0, 5)))});
    // A late answer also lifts a row that was already distributed from Status 1 to 2.
    EXPECT_EQ(r.site.rows("SELECT Status, FASent FROM InMail"), QStringList{"2|-1"});
    r.acknowledge();
    EXPECT_EQ(r.site.scalar("SELECT COUNT(*) FROM OutMail").toInt(), 1);
}

TEST_F(Answers, AnAnswerThatCannotBeQueuedIsLoggedAndTheNextIsAnswered)
{
    const qint32 refused = r.received(kData, {}, {}, "o'neil@site.test");
    const qint32 fine = r.received(kData, {}, {}, "ann@site.test");
    // The doubled quote is SQL escaping. Only the insert for that one address is aborted.
    r.site.exec("CREATE TRIGGER full BEFORE INSERT ON OutMail WHEN NEW.ToAddress LIKE 'o''neil%' "
                "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    r.acknowledge();
    // One general error line, then one line naming the message. The other message is still
    // answered in the same pass.
    EXPECT_EQ(r.log.lines.size(), 2);
    EXPECT_TRUE(r.log.lines.value(0).startsWith("Error During SendAcknowledgements ")) << r.log.lines.value(0).toStdString();
    EXPECT_TRUE(r.log.lines.value(1).startsWith("Cannot queue the acknowledgement of message 1: ")) << r.log.lines.value(1).toStdString();
    EXPECT_EQ(r.site.rows("SELECT ToAddress FROM OutMail"), QStringList{"ann@site.test"});
    // The refused row keeps FASent 0, so once the trigger is dropped the next pass answers it.
    EXPECT_EQ(r.site.rows("SELECT message_id, FASent FROM InMail ORDER BY message_id"),
              QStringList({QString::number(refused) + "|0", QString::number(fine) + "|-1"}));

    r.site.exec("DROP TRIGGER full");
    r.acknowledge();
    EXPECT_EQ(r.site.rows("SELECT ToAddress FROM OutMail ORDER BY message_id"),
              QStringList({"ann@site.test", "o'neil@site.test"}));
}

TEST_F(Answers, AnAnswerWhoseMessageCannotBeFlaggedIsTakenBack)
{
    r.received(kData, {}, {}, "ann@site.test");
    // Here the OutMail insert succeeds but the FASent update fails. Both OutMail and
    // OutMailMessage end up empty, so the answer's rows are removed with it.
    r.site.exec("CREATE TRIGGER locked BEFORE UPDATE OF FASent ON InMail BEGIN SELECT RAISE(ABORT, 'locked'); END");
    r.acknowledge();
    EXPECT_EQ(r.site.scalar("SELECT COUNT(*) FROM OutMail").toInt(), 0);
    EXPECT_EQ(r.site.scalar("SELECT COUNT(*) FROM OutMailMessage").toInt(), 0);
    // The first line is the general error. Only a prefix is compared, because the driver's wording
    // follows.
    EXPECT_EQ(r.log.lines.value(1).left(56), "Cannot flag message 1 as acknowledged; its acknowledgeme");
}

}  // namespace
