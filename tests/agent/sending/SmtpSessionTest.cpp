// The SMTP session driven through exact event orders by a scripted component.
#include "Outbox.h"
#include "support/SiteFixture.h"
#include "ScriptedSmtp.h"

#include "agent/components/TimeLimits.h"
#include "agent/components/XZip.h"
#include "agent/sending/Packaging.h"
#include "agent/sending/Sending.h"
#include "agent/transfer/frmFtp.h"
#include "agent/sending/SmtpSession.h"

#include <gtest/gtest.h>

#include <memory>

using parcelo::test::Outbox;
using parcelo::test::QueuedMail;
using parcelo::test::ScriptedSmtp;
using parcelo::test::SiteFixture;
using Outcome = ScriptedSmtp::Outcome;

namespace {

// Drives the SMTP session, packaging and sending through a scripted component instead of a server,
// so that each event order can be forced. The scripted component records every call in `calls` and
// every message in `sent`. Its fields decide what happens: `sends` and `sendCalls` make the send
// at a given position fail or be refused, `login` and `loginCall` shape the login, `transfer`
// supplies progress reports, and onSend and afterProgress run test code at those points.
// queueThree() stores three messages and runAgent() rebuilds the session objects inside the run;
// each test then checks outbox statuses, the run log, the transaction log and the recorded calls.
// SetUp names a server address that is only passed to Login.
class SmtpSessionRun : public ::testing::Test {
protected:
    // Queues three messages, each with one attachment file, and returns their ids.
    QList<qint32> queueThree()
    {
        QList<qint32> ids;
        for (int n = 1; n <= 3; ++n) {
            QueuedMail mail;
            mail.subject = QStringLiteral("PARCELDATABC2026120515:35f%1.txt").arg(n);
            mail.lines = {QStringLiteral("\r\nAttached File: f%1.txt\r\n ").arg(n)};
            // Stored with the trailing blank packaging leaves.
            mail.attachments = {outbox.file(QStringLiteral("out/ABC0000%1.z00").arg(n), "zip " + QByteArray::number(n)) +
                                QStringLiteral(" ")};
            // The returned ids are the row ids the outbox assigned, in queue order.
            ids << outbox.queue(mail);
        }
        return ids;
    }

    int runAgent()
    {
        return site.runAgent(
            [this](parcelo::Run& run) {
                // Dropped before the session and packaging it was built on are replaced.
                sending.reset();
                session = std::make_unique<parcelo::SmtpSession>(smtp, run.settings(), run.connectionName(), run,
                                                                 run.clock(), parcelo::kSmtpRequestTimeoutMs);
                packaging = std::make_unique<parcelo::Packaging>(run.settings(), run.connectionName(), run, run.clock(),
                                                                   zip, ftp);
                sending = std::make_unique<parcelo::Sending>(*session, *packaging, run.connectionName(), run);
                run.setSending(*sending);
                run.addTrace(smtp);
            },
            10000);
    }

    [[nodiscard]] QStringList lastLogLines(int n) const { return site.logLines().mid(site.logLines().size() - n); }

    SiteFixture site;
    Outbox outbox{site};
    ScriptedSmtp smtp;
    std::unique_ptr<parcelo::SmtpSession> session;
    parcelo::XZip zip;
    parcelo::frmFtp ftp;
    std::unique_ptr<parcelo::Packaging> packaging;
    std::unique_ptr<parcelo::Sending> sending;

    void SetUp() override { site.writeSettings({{"CommSMTP", "smtp.example.test:2525"}}); }
};

TEST_F(SmtpSessionRun, SendsTheQueueOneMessageAtATimeAndLogsOut)
{
    queueThree();
    QStringList statusesAtSend;
    // Records the outbox at the moment of each Send, showing how rows advance around it.
    smtp.onSend = [&] { statusesAtSend << outbox.statusText(); };

    EXPECT_EQ(runAgent(), 0);

    // One Login, one Send per message and one Logout after the last, with nothing repeated.
    EXPECT_EQ(smtp.calls, QStringList({"setTimeout 300000", "Setup 5", "Login smtp.example.test:2525 0 testuser secret",
                                       "Send", "Send", "Send", "Logout"}));
    // At each Send the message going out is already at 1 and the ones before it are at 2: a row is
    // marked handed over before its send and marked sent before the next one begins.
    EXPECT_EQ(statusesAtSend, QStringList({"1,0,0", "2,1,0", "2,2,1"}));
    EXPECT_EQ(outbox.statusText(), "2,2,2");
    EXPECT_EQ(site.run().counters().intMailSent, 3);
    EXPECT_EQ(lastLogLines(2), QStringList({"Final Sub called from SmtpProgress 2", "Done"}));
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail WHERE DateSent = '2026-12-05 15:35:52'").toInt(), 3);
    // One transaction-log row per message, in queue order, each with type 0, the recipient and the
    // subject.
    EXPECT_EQ(site.scalar("SELECT group_concat(Message_id || '|' || type || '|' || TransDate || '|' || ToAddr || '|' || "
                          "Subject, ';') FROM tblTransLogHeader")
                  .toString(),
              "1|0|2026-12-05 15:35:52|partner@example.test|PARCELDATABC2026120515:35f1.txt;"
              "2|0|2026-12-05 15:35:52|partner@example.test|PARCELDATABC2026120515:35f2.txt;"
              "3|0|2026-12-05 15:35:52|partner@example.test|PARCELDATABC2026120515:35f3.txt");

    ASSERT_EQ(smtp.sent.size(), 3u);
    const parcelo::OutgoingMessage& second = smtp.sent[1];
    EXPECT_EQ(second.to, QStringList({"partner@example.test"}));
    EXPECT_EQ(second.from, "site@example.test");
    EXPECT_EQ(second.subject, "PARCELDATABC2026120515:35f2.txt");
    // The body is the stored line with CRLF added.
    EXPECT_EQ(second.text, "\r\nAttached File: f2.txt\r\n \r\n");
    // The path carries no trailing blank, though it was stored with one.
    EXPECT_EQ(second.attachments, QStringList({site.path("out/ABC00002.z00")}));
    // The id is passed without angle brackets; the server-side test sees them in the received
    // header.
    EXPECT_EQ(second.messageId, "parcelo.2.20261205153000@example.test");
}

struct MissingCase {
    const char* name;
    int missing;  // the queue position whose attachment is gone
    const char* statuses;
    int sends;
};

void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissingAttachment : public SmtpSessionRun, public ::testing::WithParamInterface<MissingCase> {};

// The file is removed after queueing, so the row still names it.
TEST_P(MissingAttachment, StopsTheQueueThereForThisRunAndIsSetAside)
{
    queueThree();
    const QString gone = site.path(QStringLiteral("out/ABC0000%1.z00").arg(GetParam().missing));
    ASSERT_TRUE(QFile::remove(gone));

    EXPECT_EQ(runAgent(), 3);

    // Messages before the missing one are sent, it is set aside at 4 and the rest stay queued;
    // Second, for example, gives 2,4,0.
    EXPECT_EQ(outbox.statusText(), GetParam().statuses);
    EXPECT_EQ(static_cast<int>(smtp.sent.size()), GetParam().sends);
    // The run ends without logging out.
    EXPECT_FALSE(smtp.calls.contains("Logout"));
    const QStringList log = site.logLines();
    EXPECT_TRUE(log.contains("Attachment " + gone + " Not Found")) << log.join('\n').toStdString();
    EXPECT_EQ(lastLogLines(2), QStringList({"Final Sub called from SmtpProgress 1", "Done"}));
    EXPECT_EQ(site.run().counters().intMailSent, GetParam().sends);
    // Only the messages actually sent get transaction-log rows.
    EXPECT_EQ(site.scalar("SELECT count(*) FROM tblTransLogHeader").toInt(), GetParam().sends);
}

// The missing attachment is put first, in the middle and last, so 0, 1 and 2 messages go before
// it.
INSTANTIATE_TEST_SUITE_P(Positions, MissingAttachment,
                         ::testing::Values(MissingCase{"First", 1, "4,0,0", 0}, MissingCase{"Second", 2, "2,4,0", 1},
                                           MissingCase{"Last", 3, "2,2,4", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpSessionRun, AMessageCutOffByAnErrorIsSentAgainNextRunWithTheSameMessageId)
{
    queueThree();
    // The second send ends in an error event instead of completing.
    smtp.sends = {{2, Outcome::Fail}};

    EXPECT_EQ(runAgent(), 3);
    // Message 2 was handed over when the error came, so it stays at 1, and message 3 is not
    // reached.
    EXPECT_EQ(outbox.statusText(), "2,1,0");
    EXPECT_EQ(smtp.calls.last(), "Abort");
    EXPECT_EQ(lastLogLines(4), QStringList({"Error :  10060", "Timed out waiting for the server",
                                            "Final Sub called from SmtpProgress Error", "Done"}));
    const QString firstId = smtp.sent.at(1).messageId;

    // The script is cleared so the second run sends cleanly, and the clock moves on an hour so new
    // send times differ from old ones.
    smtp.sends.clear();
    smtp.sent.clear();
    site.clock = site.clock.addSecs(3600);
    EXPECT_EQ(runAgent(), 0);
    EXPECT_EQ(outbox.statusText(), "2,2,2");
    ASSERT_EQ(smtp.sent.size(), 2u);
    EXPECT_EQ(smtp.sent.at(0).subject, "PARCELDATABC2026120515:35f2.txt");
    // The resend reuses the message id of the cut-off attempt even though the clock has moved on.
    EXPECT_EQ(smtp.sent.at(0).messageId, firstId);
    EXPECT_EQ(site.run().counters().intMailSent, 2);
    // The first message keeps the time it was sent in the first run.
    EXPECT_EQ(site.scalar("SELECT DateSent FROM OutMail WHERE message_id = 1").toString(), "2026-12-05 15:35:52");
    // Message 2 gets the time of the second run, an hour later.
    EXPECT_EQ(site.scalar("SELECT DateSent FROM OutMail WHERE message_id = 2").toString(), "2026-12-05 16:35:52");
}

TEST_F(SmtpSessionRun, TransferReportsMoveTheBarAndNameTheMessage)
{
    queueThree();
    // Each send reports three transfers: 512 of 2048, 0 of 0 and 4096 of 2048.
    smtp.transfer = {{512, 2048}, {0, 0}, {4096, 2048}};
    QStringList seen;
    // Operation 2 with status 4 is how the transfer reports arrive; the view is sampled after
    // each.
    smtp.afterProgress = [&](int operation, int status) {
        if (operation == 2 && status == 4)
            seen << QStringLiteral("%1 %2").arg(site.view().progress()).arg(site.view().status());
    };

    EXPECT_EQ(runAgent(), 0);

    // Three reports for each of three messages give nine samples.
    ASSERT_EQ(seen.size(), 9);
    // 512 of 2048 sets the bar to 25; 0 of 0 leaves it at 25; 4096 of 2048 shows 100, not 200.
    EXPECT_EQ(seen.mid(0, 3), QStringList({"25 Sending Message  1 of  3", "25 Sending Message  1 of  3",
                                           "100 Sending Message  1 of  3"}));
    EXPECT_EQ(seen.at(3), "25 Sending Message  2 of  3");
    EXPECT_EQ(seen.at(8), "100 Sending Message  3 of  3");
    // The bar is back at 0 once the run is over.
    EXPECT_EQ(site.view().progress(), 0);
    const QStringList log = site.logLines();
    // Each transfer report logs one Size line.
    EXPECT_EQ(log.count("Size"), 9);
}

struct LoginCase {
    const char* name;
    Outcome login;
    // A failure status returned by the login call itself; empty when the call is issued.
    parcelo::Status loginCall;
    QStringList logged;  // the last lines of the run log
};

void PrintTo(const LoginCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedLogin : public SmtpSessionRun, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(FailedLogin, EndsTheRunWithTheErrorLoggedAndNothingSent)
{
    queueThree();
    QueuedMail handedOver;
    handedOver.status = 1;
    // A row left handed over by an earlier run.
    outbox.queue(handedOver);
    smtp.login = GetParam().login;
    smtp.loginCall = GetParam().loginCall;

    EXPECT_EQ(runAgent(), 3);

    // After a failed login every row, the handed-over one included, reads 0.
    EXPECT_EQ(outbox.statusText(), "0,0,0,0");
    EXPECT_TRUE(smtp.sent.empty());
    EXPECT_EQ(site.run().counters().intMailSent, 0);
    EXPECT_EQ(site.scalar("SELECT count(*) FROM tblTransLogHeader").toInt(), 0);
    EXPECT_EQ(lastLogLines(GetParam().logged.size()), GetParam().logged);
}

// The error event and the refusal end through SmtpProgress's error label; a login that cannot be
// issued ends through the Pop_Progress label instead.
INSTANTIATE_TEST_SUITE_P(
    Ways, FailedLogin,
    ::testing::Values(
        LoginCase{"ErrorEvent", Outcome::Fail, {}, {"Error :  10060", "Timed out waiting for the server",
                                                    "Final Sub called from SmtpProgress Error", "Done"}},
        LoginCase{"Refused", Outcome::Refuse, {}, {"Bad", "554 5.0.0 Refused by the script",
                                                   "Final Sub called from SmtpProgress Error", "Done"}},
        LoginCase{"NotIssued",
                  Outcome::Complete,
                  parcelo::Status::failure(-7, "Cannot resolve the host"),
                  {"Error During Login To SMTP -7", "Cannot resolve the host",
                   "Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail >0", "Done"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpSessionRun, ASendThatCannotBeIssuedAbortsTheSession)
{
    queueThree();
    // The second Send call itself returns a failure, so no event for that send ever comes.
    smtp.sendCalls = {{2, parcelo::Status::failure(12, "Not connected")}};

    EXPECT_EQ(runAgent(), 3);

    // Message 2 stays handed over and the session is aborted.
    EXPECT_EQ(outbox.statusText(), "2,1,0");
    EXPECT_EQ(smtp.calls.last(), "Abort");
    EXPECT_EQ(lastLogLines(4), QStringList({"Error In SmtpProgress  12", "Not connected",
                                            "Final Sub called from SmtpProgress Error", "Done"}));
}

TEST_F(SmtpSessionRun, AMessageTheServerRefusesForGoodIsSetAsideWithTheReply)
{
    queueThree();
    // The first send is refused.
    smtp.sends = {{1, Outcome::Refuse}};

    EXPECT_EQ(runAgent(), 3);

    // The refused message is set aside at 4 and the run stops there, leaving the others queued.
    EXPECT_EQ(outbox.statusText(), "4,0,0");
    EXPECT_EQ(site.scalar("SELECT Refusal FROM OutMail WHERE message_id = 1").toString(),
              "554 5.0.0 Refused by the script");
    EXPECT_EQ(lastLogLines(5), QStringList({"Bad", "554 5.0.0 Refused by the script",
                                            "Message 1 set aside: 554 5.0.0 Refused by the script",
                                            "Final Sub called from SmtpProgress 1", "Done"}));
}

TEST_F(SmtpSessionRun, ADatabaseRefusingTheMarksStopsTheQueueWithTheReasonLogged)
{
    queueThree();
    // The trigger makes the transaction-log insert for message 2 fail.
    site.exec("CREATE TRIGGER refuse_second BEFORE INSERT ON tblTransLogHeader WHEN NEW.Message_id = 2 "
              "BEGIN SELECT RAISE(ABORT, 'log is full'); END");

    EXPECT_EQ(runAgent(), 3);

    // The second row was handed over before its log row failed: it goes again next run.
    EXPECT_EQ(outbox.statusText(), "2,1,0");
    // Only message 1 reached the component: message 2's log row is written after it is handed over
    // and before its send.
    EXPECT_EQ(smtp.sent.size(), 1u);
    const QStringList log = lastLogLines(4);
    EXPECT_TRUE(log.at(0).startsWith("Error During AddMail ")) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(1).contains("log is full")) << log.at(1).toStdString();
    // The run ends through the same label as a set-aside message, not the error label.
    EXPECT_EQ(log.mid(2), QStringList({"Final Sub called from SmtpProgress 1", "Done"}));
}

TEST_F(SmtpSessionRun, ADatabaseRefusingTheSentMarkAbortsTheSession)
{
    queueThree();
    // The trigger lets other status changes pass and refuses only marking a row sent.
    site.exec("CREATE TRIGGER refuse_sent BEFORE UPDATE OF Status ON OutMail WHEN NEW.Status = 2 "
              "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");

    EXPECT_EQ(runAgent(), 3);

    // Message 1 went out but could not be marked sent, so it stays handed over and is not counted.
    EXPECT_EQ(outbox.statusText(), "1,0,0");
    EXPECT_EQ(site.run().counters().intMailSent, 0);
    EXPECT_EQ(smtp.calls.last(), "Abort");
    const QStringList log = lastLogLines(4);
    EXPECT_TRUE(log.at(0).startsWith("Error In SmtpProgress ")) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(1).contains("disk is full")) << log.at(1).toStdString();
    EXPECT_EQ(log.mid(2), QStringList({"Final Sub called from SmtpProgress Error", "Done"}));
}

TEST_F(SmtpSessionRun, AQueueThatCannotBeLoadedSendsNothingAndFails)
{
    queueThree();
    // Without the attachment table the queue cannot be loaded.
    site.exec("DROP TABLE OutMailAttachment");

    EXPECT_EQ(runAgent(), 3);

    // The component is never touched: no timeout, setup or login.
    EXPECT_TRUE(smtp.calls.isEmpty());
    const QStringList log = lastLogLines(4);
    EXPECT_TRUE(log.at(0).startsWith("Error During LoadOutMail ")) << log.at(0).toStdString();
    // The run ends through the label for a run with no outgoing mail.
    EXPECT_EQ(log.mid(2), QStringList({"Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail =0", "Done"}));
}

}  // namespace
