// The provider's limits on sending, against the real SMTP server: a message
// over the size limit stays queued and the rest go; the rate limit spaces them.
#include "Outbox.h"
#include "support/SiteFixture.h"

#include "agent/components/Smtp.h"
#include "agent/components/TimeLimits.h"
#include "agent/components/XZip.h"
#include "agent/sending/Packaging.h"
#include "agent/sending/Sending.h"
#include "agent/sending/SmtpSession.h"
#include "agent/transfer/frmFtp.h"
#include "servers/MailServers.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using parcelo::test::MailServers;
using parcelo::test::Outbox;
using parcelo::test::QueuedMail;
using parcelo::test::SiteFixture;

namespace {

// Runs the agent against a real SMTP server started for each test and checks the two sending
// limits. start() launches the servers, optionally with an SMTP size limit, and writes the
// server's address into the site settings, so it must come before runAgent(). queue() stores one
// mail per call whose single attachment is `bytes` bytes long. runAgent() rebuilds the SMTP
// session, packaging and sending objects inside each run and hands the sending object to that run.
// The size test runs once with the limit in the site's ini and once with the limit the server
// announces; the rate test shortens the rate window to one second.
class SendingLimits : public ::testing::Test {
protected:
    void start(qint64 serverSizeLimit = -1)
    {
        MailServers::Options options;
        options.smtpSizeLimit = serverSizeLimit;
        m_servers = std::make_unique<MailServers>(options);
        const QString error = m_servers->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        // The server's address is only known once it has started, so the setting is written after
        // start().
        m_site.writeSettings({{"CommSMTP", m_servers->smtp()}});
    }

    void queue(int n, int bytes)
    {
        QueuedMail mail;
        mail.to = "limits@example.test";
        mail.subject = QStringLiteral("PARCELDATABC2026120515:35f%1.txt").arg(n);
        // The attachment is `bytes` copies of 'x', so its size alone decides which side of a limit
        // the message falls on.
        mail.attachments = {m_outbox.file(QStringLiteral("out/f%1.z00").arg(n), QByteArray(bytes, 'x'))};
        m_outbox.queue(mail);
    }

    int runAgent(std::chrono::milliseconds rateWindow = 1min)
    {
        return m_site.runAgent(
            [this, rateWindow](parcelo::Run& run) {
                // The previous run's Sending is dropped first, since it was built on the session
                // and packaging that the next lines replace.
                m_sending.reset();
                m_session = std::make_unique<parcelo::SmtpSession>(m_smtp, run.settings(), run.connectionName(), run,
                                                                   run.clock(), parcelo::kSmtpRequestTimeoutMs);
                // The window defaults to a minute; the rate test passes one second so that
                // MAXPERMINUTE=1 spaces three messages in seconds, not minutes.
                m_session->setRateWindow(rateWindow);
                m_packaging = std::make_unique<parcelo::Packaging>(run.settings(), run.connectionName(), run,
                                                                   run.clock(), m_zip, m_ftp);
                m_sending = std::make_unique<parcelo::Sending>(*m_session, *m_packaging, run.connectionName(), run);
                run.setSending(*m_sending);
            },
            60000);
    }

    std::unique_ptr<MailServers> m_servers;
    SiteFixture m_site;
    // Declared after m_site because members are built in declaration order and the outbox is built
    // from the site.
    Outbox m_outbox{m_site};
    parcelo::Smtp m_smtp;
    parcelo::XZip m_zip;
    parcelo::frmFtp m_ftp;
    std::unique_ptr<parcelo::SmtpSession> m_session;
    std::unique_ptr<parcelo::Packaging> m_packaging;
    // Declared last so it is destroyed first, before the session and packaging it was given.
    std::unique_ptr<parcelo::Sending> m_sending;
};

struct SizeCase {
    const char* name;
    qint64 serverLimit;  // -1: the server's own default, far above the messages
    const char* ini;
    const char* reason;  // what the log says after the message's size
};

class SizeLimit : public SendingLimits, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimit, AMessageOverItStaysQueuedWithTheReasonAndTheOthersGo)
{
    start(GetParam().serverLimit);
    m_site.writeIni(GetParam().ini);
    // Message 1 at 60000 bytes is above the 20000-byte limit of both cases; message 2 at 100 bytes
    // is below it.
    queue(1, 60000);
    queue(2, 100);

    EXPECT_EQ(runAgent(), 3);

    // Message 1 stays queued while message 2 is sent.
    EXPECT_EQ(m_outbox.statusText(), "0,2");
    const QStringList log = m_site.logLines();
    const QString reason = QString::fromLatin1(GetParam().reason).replace("%1", QString::number(m_servers->smtpPort()));
    const auto line = std::find_if(log.begin(), log.end(), [](const QString& l) {
        // Only the prefix and the suffix are pinned; the byte count the log puts between them is
        // not.
        return l.startsWith("Message  1 not sent: The message is ");
    });
    ASSERT_NE(line, log.end()) << log.join('\n').toStdString();
    EXPECT_TRUE(line->endsWith(reason)) << line->toStdString();
    EXPECT_TRUE(log.contains("Final Sub called from SmtpProgress 2"));
    // Only message 2 gets a transaction-log row of type 0.
    EXPECT_EQ(m_site.scalar("SELECT group_concat(Message_id) FROM tblTransLogHeader WHERE type = 0").toString(), "2");
    EXPECT_EQ(m_servers->mailbox("limits").size(), 1);
}

// One case sets the limit in the ini while the server keeps its high default; the other leaves the
// ini empty and has the server announce 20000 through SIZE. The lambda turns each case's name into
// its test name.
INSTANTIATE_TEST_SUITE_P(
    Limits, SizeLimit,
    ::testing::Values(SizeCase{"TheSitesOwn", -1, "[SMTP]\nMAXMESSAGESIZE=20000\n",
                               " bytes, more than the site's limit of 20000 bytes"},
                      SizeCase{"TheServersAnnouncedSize", 20000, "",
                               " bytes, more than the 20000 bytes 127.0.0.1:%1 accepts (SIZE)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SendingLimits, TheRateLimitSpacesTheMessagesAndAllGo)
{
    start();
    m_site.writeIni("[SMTP]\nMAXPERMINUTE=1\n");
    for (int n = 1; n <= 3; ++n)
        queue(n, 100);

    // The one-second window is passed here, and the run exits 0 because every message goes.
    EXPECT_EQ(runAgent(1s), 0);

    EXPECT_EQ(m_outbox.statusText(), "2,2,2");
    // Each message after the first waits for the window, unless sending itself took that long.
    const QStringList waits = m_site.logLines().filter("before the next message: at most 1 messages a minute");
    // Three messages leave two gaps, hence at most two logged waits; the test requires at least
    // one.
    EXPECT_GE(waits.size(), 1) << m_site.logLines().join('\n').toStdString();
    EXPECT_LE(waits.size(), 2) << m_site.logLines().join('\n').toStdString();
    EXPECT_EQ(m_servers->mailbox("limits").size(), 3);
}

}  // namespace
