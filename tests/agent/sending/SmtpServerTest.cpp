// The SMTP session against a real SMTP server (aiosmtpd) delivering into maildirs.
#include "Outbox.h"
#include "support/SiteFixture.h"
#include "ReadMail.h"

#include "agent/components/Smtp.h"
#include "support/AgentProcess.h"
#include "support/PdfText.h"
#include "agent/components/TimeLimits.h"
#include "agent/components/XZip.h"
#include "agent/sending/Packaging.h"
#include "agent/sending/Sending.h"
#include "agent/transfer/frmFtp.h"
#include "agent/sending/SmtpSession.h"
#include "servers/SharedMailServers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using parcelo::test::MailServers;
using parcelo::test::Outbox;
using parcelo::test::QueuedMail;
using parcelo::test::ReadMail;
using parcelo::test::ReceivedMail;
using parcelo::test::SiteFixture;

namespace {

// Runs the agent's SMTP session against a real SMTP server that delivers into per-user mailboxes
// and is shared by the suite's tests through SharedMailServers. SetUp points the site's CommSMTP
// setting at the shared server. queue() stores numbered messages with one attachment each;
// runAgent() rebuilds session, packaging and sending inside the run and adds the component to the
// run's trace; mailbox() parses what arrived for a user. Because the server is shared, each test
// delivers to its own recipient name so that other tests' mail does not mix in. Three tests use
// their own server or a silent socket instead, and two start the agent as a separate program.
class SmtpServerRun : public parcelo::test::SharedMailServers {
protected:
    void SetUp() override
    {
        SharedMailServers::SetUp();
        // A fatal failure in the base SetUp, such as a server that did not start, leaves s_servers
        // unusable, so the setting is not written.
        if (HasFatalFailure())
            return;
        site.writeSettings({{"CommSMTP", s_servers->smtp()}});
    }

    // Queues `count` messages to `recipient`@example.test, attachment n holding contents[n-1].
    QList<QueuedMail> queue(const QString& recipient, const QList<QByteArray>& contents, qsizetype first = 1)
    {
        QList<QueuedMail> mails;
        // n counts from `first` while contents are indexed from zero, so with first = 2 and one
        // content, message 2 gets contents[0], subject f2 and file ABC00002.z00.
        for (qsizetype n = first; n < first + contents.size(); ++n) {
            QueuedMail mail;
            mail.to = recipient + "@example.test";
            mail.subject = QStringLiteral("PARCELDATABC2026120515:35f%1.txt").arg(n);
            mail.lines = {QStringLiteral("\r\nAttached File: f%1.txt\r\n ").arg(n)};
            // The stored attachment path gets a trailing blank, as packaging leaves it.
            mail.attachments = {outbox.file(QStringLiteral("out/ABC0000%1.z00").arg(n), contents.at(n - first)) + " "};
            outbox.queue(mail);
            mails << mail;
        }
        return mails;
    }

    // The timeout defaults to the agent's own constant; the silent-server test lowers it to 1500
    // ms so the run gives up quickly.
    int runAgent(int requestTimeout = parcelo::kSmtpRequestTimeoutMs)
    {
        return site.runAgent(
            [this, requestTimeout](parcelo::Run& run) {
                // The previous run's Sending goes first, as it was built on the session and
                // packaging replaced below.
                sending.reset();
                session = std::make_unique<parcelo::SmtpSession>(smtp, run.settings(), run.connectionName(), run,
                                                                 run.clock(), requestTimeout);
                packaging = std::make_unique<parcelo::Packaging>(run.settings(), run.connectionName(), run, run.clock(),
                                                                   zip, ftp);
                sending = std::make_unique<parcelo::Sending>(*session, *packaging, run.connectionName(), run);
                run.setSending(*sending);
                run.addTrace(smtp);
            },
            60000);
    }

    [[nodiscard]] QList<ReceivedMail> mailbox(const QString& user) const
    {
        QList<ReceivedMail> mails;
        // Each raw message becomes a ReceivedMail, whose ok and error fields say whether it could
        // be read.
        for (const QByteArray& raw : s_servers->mailbox(user))
            mails << ReadMail(raw);
        return mails;
    }

    // The final n lines of the run log, in their order.
    [[nodiscard]] QStringList lastLogLines(int n) const { return site.logLines().mid(site.logLines().size() - n); }

    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // The generator is seeded with the size, so a given size yields the same bytes on every
        // run and a failure can be reproduced.
        QRandomGenerator generator(size);
        for (char& c : bytes)
            c = static_cast<char>(generator.bounded(256));
        return bytes;
    }

    SiteFixture site;
    // Declared after `site` because it is built from it and members are built in declaration
    // order.
    Outbox outbox{site};
    parcelo::Smtp smtp;
    std::unique_ptr<parcelo::SmtpSession> session;
    parcelo::XZip zip;
    parcelo::frmFtp ftp;
    std::unique_ptr<parcelo::Packaging> packaging;
    // Declared last so it is destroyed before the session and packaging it was given.
    std::unique_ptr<parcelo::Sending> sending;
};

TEST_F(SmtpServerRun, DeliversTheQueueAsStored)
{
    // The contents are a large random binary file, a short one with a lone-dot line, doubled dots,
    // a NUL and a 0xff byte, and an empty one; the explicit length 20 keeps the bytes after the
    // NUL. In SMTP a lone dot on a line ends the data unless the sender doubles it, so this checks
    // that each attachment survives the dialogue unchanged.
    const QList<QByteArray> contents = {randomBytes(300000), QByteArray("one\r\n.\r\n..two\r\n\0three\xff", 20),
                                        QByteArray()};
    const QList<QueuedMail> queued = queue("delivered", contents);

    EXPECT_EQ(runAgent(), 0);

    // Sending all three ends through the label for a completed send, then Done.
    EXPECT_EQ(lastLogLines(2), QStringList({"Final Sub called from SmtpProgress 2", "Done"}));
    EXPECT_EQ(outbox.statusText(), "2,2,2");
    EXPECT_EQ(site.run().counters().intMailSent, 3);
    // All three rows carry the site clock's fixed time as DateSent, and each has a type 0
    // transaction-log row to the recipient.
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail WHERE DateSent = '2026-12-05 15:35:52'").toInt(), 3);
    EXPECT_EQ(site.scalar("SELECT count(*) FROM tblTransLogHeader WHERE type = 0 AND TransDate = "
                          "'2026-12-05 15:35:52' AND ToAddr = 'delivered@example.test'")
                  .toInt(),
              3);

    // The mailbox is read in delivery order, which here matches the queue order.
    const QList<ReceivedMail> received = mailbox("delivered");
    ASSERT_EQ(received.size(), 3);
    for (qsizetype n = 0; n < 3; ++n) {
        SCOPED_TRACE(n + 1);
        const ReceivedMail& mail = received.at(n);
        ASSERT_TRUE(mail.ok) << mail.error.toStdString();
        EXPECT_EQ(mail.from, queued.at(n).from);
        EXPECT_EQ(mail.to, queued.at(n).to);
        EXPECT_EQ(mail.subject, queued.at(n).subject);
        // The body is the stored lines joined, followed by CRLF.
        EXPECT_EQ(mail.text, (queued.at(n).lines.join(QString()) + "\r\n").toUtf8());
        // Message ids are built from the row id, here 1 to 3, and appear between angle brackets as
        // the header carries them.
        EXPECT_EQ(mail.messageId, QStringLiteral("<parcelo.%1.20261205153000@example.test>").arg(n + 1));
        ASSERT_EQ(mail.attachments.size(), 1);
        EXPECT_EQ(mail.attachments.at(0).first, QStringLiteral("ABC0000%1.z00").arg(n + 1));
        // Compared with == inside EXPECT_TRUE so that a mismatch in the 300000-byte content is
        // reported without printing it.
        EXPECT_TRUE(mail.attachments.at(0).second == contents.at(n)) << "attachment differs";
    }
}

// A message at the head of the queue that cannot be sent.
struct HeadCase {
    const char* name;
    const char* recipient;   // the head's local part (the server refuses some by name)
    const char* toAddress;   // the head's whole recipient text instead; "" none
    bool removeAttachment;   // the head's attachment is gone
    const char* firstRun;    // statuses after the run that meets it
    const char* ending;      // the label that run ends through (as before the head was set aside)
    const char* reason;      // the stored reason starts so; empty: nothing set aside
    const char* secondRun;   // statuses after the next run
    int secondExit;
};

// gtest prints each parameter through this, so the case's name stands for it in failure messages.
void PrintTo(const HeadCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedHead : public SmtpServerRun, public ::testing::WithParamInterface<HeadCase> {};

// The run that meets the message still ends through its error path; a message
// that can never go is set aside with its reason, so the next run sends what is
// behind it, while one refused only for now stays queued and is tried again.
TEST_P(RefusedHead, IsSetAsideForGoodOrTriedAgain)
{
    const HeadCase& c = GetParam();
    queue(c.recipient, {"head"});
    // The server is shared, so the message behind the head goes to a name unique to the case, such
    // as behind-refusedforgood, and the count below cannot include another case's mail.
    const QString behindUser = QStringLiteral("behind-") + QString::fromLatin1(c.name).toLower();
    queue(behindUser, {"second"}, 2);
    // A non-empty toAddress replaces the whole stored recipient of message 1, for example with
    // "nobody", which has no domain.
    if (*c.toAddress)
        site.exec("UPDATE OutMail SET ToAddress = ? WHERE message_id = 1", {QString::fromLatin1(c.toAddress)});
    if (c.removeAttachment) {
        ASSERT_TRUE(QFile::remove(site.path("out/ABC00001.z00")));
    }

    // Meeting the head ends the first run through its error path with exit 3 in every case.
    EXPECT_EQ(runAgent(), 3);
    EXPECT_EQ(outbox.statusText(), c.firstRun);
    EXPECT_EQ(lastLogLines(2), QStringList({QStringLiteral("Final Sub called from ") + c.ending, "Done"}));
    const QString reason = site.scalar("SELECT Refusal FROM OutMail WHERE message_id = 1").toString();
    // When the head is set aside, its stored Refusal starts with the case's reason and the log
    // repeats the whole stored text; otherwise no reason is stored.
    if (*c.reason) {
        EXPECT_TRUE(reason.startsWith(c.reason)) << reason.toStdString();
        EXPECT_TRUE(site.logLines().contains("Message 1 set aside: " + reason)) << site.logLines().join('\n').toStdString();
    } else {
        EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    }

    // After a set-aside head the second run sends message 2 and exits 0; after a head refused only
    // for now it meets the head again and exits 3.
    EXPECT_EQ(runAgent(), c.secondExit);
    EXPECT_EQ(outbox.statusText(), c.secondRun);
    const QList<ReceivedMail> behind = mailbox(behindUser);
    // Message 2 arrives only in the cases that set the head aside.
    EXPECT_EQ(behind.size(), *c.reason ? 1 : 0);
}

// A set-aside head reads 4 with message 2 still at 0 after the first run and at 2 after the
// second; a head refused for now stays at 1 across both runs, and message 2 is never reached.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RefusedHead,
    ::testing::Values(
        HeadCase{"MissingAttachment", "held", "", true, "4,0", "SmtpProgress 1", "Attachment ", "4,2", 0},
        HeadCase{"RefusedForGood", "refused-for-good", "", false, "4,0", "SmtpProgress 1", "550 5.1.1", "4,2", 0},
        HeadCase{"AddressNotComposable", "nobody", "nobody", false, "4,0", "SmtpProgress Error", "The recipient address \"nobody\" cannot be read", "4,2", 0},
        HeadCase{"RefusedForNow", "refused-for-now", "", false, "1,0", "SmtpProgress 1", "", "1,0", 3},
        // A refusal about the account, not the message: the queue must not be emptied one head per run.
        HeadCase{"AuthenticationRequired", "refused-unauthenticated", "", false, "1,0", "SmtpProgress 1", "", "1,0", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpServerRun, ARowLeftHandedOverIsSentAgainAndASentOneIsNot)
{
    QueuedMail sent;
    sent.to = "again@example.test";
    sent.subject = "already sent";
    // Status 2 marks a row already sent, which the run skips.
    sent.status = 2;
    outbox.queue(sent);
    QueuedMail handedOver;
    handedOver.to = "again@example.test";
    handedOver.subject = "handed over by a broken run";
    // Status 1 marks a row handed over to the server by a run that did not finish; it is sent
    // again.
    handedOver.status = 1;
    outbox.queue(handedOver);

    EXPECT_EQ(runAgent(), 0);

    EXPECT_EQ(outbox.statusText(), "2,2");
    const QList<ReceivedMail> received = mailbox("again");
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0).subject, "handed over by a broken run");
    // The message id comes from row 2, the row that was sent.
    EXPECT_EQ(received.at(0).messageId, "<parcelo.2.20261205153000@example.test>");
}

TEST_F(SmtpServerRun, ARefusedPasswordEndsTheRunWithTheReplyLogged)
{
    queue("refused", {"data"});
    // A wrong password makes the server refuse the login.
    site.exec("UPDATE MailSettings SET CommUserPassword = 'wrong'");

    EXPECT_EQ(runAgent(), 3);

    EXPECT_EQ(outbox.statusText(), "0");
    const QStringList log = lastLogLines(4);
    EXPECT_EQ(log.at(0), "Bad");
    // The server's reply starts with 535, the SMTP code for a failed authentication.
    EXPECT_TRUE(log.at(1).startsWith("535")) << log.at(1).toStdString();
    EXPECT_EQ(log.mid(2), QStringList({"Final Sub called from SmtpProgress Error", "Done"}));
    EXPECT_TRUE(mailbox("refused").isEmpty());
}

TEST_F(SmtpServerRun, AServerThatStopsMidQueueEndsTheRunWithTheError)
{
    // This test stops its server, so it starts its own instead of the shared one.
    MailServers own;
    ASSERT_EQ(own.start(), QString());
    site.exec("UPDATE MailSettings SET CommSMTP = ?", {own.smtp()});
    queue("stopped", {"first", "second", "third"});
    // Runs after the session has issued the second send.
    bool stopped = false;
    // The flag makes the server stop only once, however many progress reports follow.
    QObject::connect(&smtp, &parcelo::SmtpComponent::Progress, [&](int operation, int status) {
        if (operation == 2 && status == 0 && !stopped) {
            stopped = true;
            own.stopSmtp();
        }
    });

    EXPECT_EQ(runAgent(), 3);

    // Message 1 was sent, message 2 was handed over when the server stopped, and message 3 was
    // never reached.
    EXPECT_EQ(outbox.statusText(), "2,1,0");
    EXPECT_EQ(site.run().counters().intMailSent, 1);
    EXPECT_EQ(lastLogLines(2), QStringList({"Final Sub called from SmtpProgress Error", "Done"}));
    // The failure is logged as exactly one Error line.
    EXPECT_EQ(site.logLines().filter(QRegularExpression("^Error : ")).size(), 1)
        << site.logLines().join('\n').toStdString();
    EXPECT_EQ(own.mailbox("stopped").size(), 1);
}

TEST_F(SmtpServerRun, AServerThatNeverAnswersEndsTheRunAfterTheTimeLimit)
{
    // The socket accepts the connection but never greets, so the session can only end through the
    // request timeout.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    site.exec("UPDATE MailSettings SET CommSMTP = ?", {QStringLiteral("127.0.0.1:%1").arg(silent.serverPort())});
    queue("silent", {"data"});

    EXPECT_EQ(runAgent(1500), 3);

    EXPECT_EQ(outbox.statusText(), "0");
    const QStringList log = lastLogLines(4);
    // The error text on the line after the Error line is not pinned.
    EXPECT_TRUE(log.at(0).startsWith("Error : ")) << log.join('\n').toStdString();
    EXPECT_EQ(log.mid(2), QStringList({"Final Sub called from SmtpProgress Error", "Done"}));
}

}  // namespace

namespace {

TEST_F(SmtpServerRun, TheAgentProgramSendsItsQueueAndTracesTheDialogue)
{
    queue("program", {"data"});

    // The agent runs as its own process against the site directory, not inside the test.
    const parcelo::test::ProcessResult r = parcelo::test::RunAgentProcess({"--site", site.dir()});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(outbox.statusText(), "2");
    EXPECT_EQ(mailbox("program").size(), 1);
    EXPECT_TRUE(site.logLines().contains("Final Sub called from SmtpProgress 2"));
    QFile trace(site.path("log/DartLog.00"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    // The trace file of the SMTP dialogue holds the RCPT command for the queued recipient.
    EXPECT_TRUE(trace.readAll().contains("RCPT TO:<program@example.test>"));
}

TEST_F(SmtpServerRun, AFullReportRunWithoutADisplayWritesTheTransactionLogBesideTheRunLog)
{
    // With AppMode 1 and a company name, the run writes a transaction-log PDF beside the run log.
    site.writeSettings({{"CommSMTP", s_servers->smtp()}, {"AppMode", 1}, {"CompanyName", "Acme Freight"}});
    queue("report", {"one", "two"});

    const parcelo::test::ProcessResult r = parcelo::test::RunAgentProcess({"--site", site.dir()});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString pdf = site.path("log/TransLog.00.pdf");
    EXPECT_TRUE(site.logLines().contains("Transaction log report written to " + pdf));
    const QString text = parcelo::test::PdfPages(pdf).join('\n');
    // The page text is checked for the title, company, page count, the subject of message 2 and
    // the totals.
    for (const char* expected : {"Parcelo Transmission Log", "Acme Freight", "Page 1 Of 1", "0 Sent Out",
                                 "PARCELDATABC2026120515:35f2.txt", "Total Messages 2 Sent Out", "*** End Of Report"})
        EXPECT_TRUE(text.contains(expected)) << expected << " in\n" << text.toStdString();
    // The program's standard output carries the sent count as well.
    EXPECT_TRUE(r.out.contains("Messages Sent       \t\t 2")) << r.out.toStdString();
}

}  // namespace
