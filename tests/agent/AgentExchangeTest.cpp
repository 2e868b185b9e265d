// Two sites exchange a queued file through the agent binary itself, over TLS.
#include "servers/MailServers.h"
#include "support/AgentProcess.h"
#include "support/SiteFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using parcelo::test::MailServers;
using parcelo::test::SiteFolder;

namespace {

// Each test gets its own mail servers, with two accounts, alpha and beta, started before the test
// body runs.
class AgentExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        MailServers::Options options;
        options.users = {"alpha:secret", "beta:secret"};
        m_servers = std::make_unique<MailServers>(options);
        const QString error = m_servers->start();
        // An assertion in SetUp ends the test when the servers did not start, printing their error
        // text.
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    // Points the site at the servers' POP3S and SMTPS addresses, with SendOnly 0 so a run receives
    // as well as sends; withCa decides whether the site can verify the servers' certificate.
    void configure(SiteFolder& site, const QString& user, bool withCa)
    {
        ASSERT_TRUE(QDir().mkpath(site.path("attach")));
        site.writeSettings({{"CommUserName", user},
                            {"CommPOP3", m_servers->pop3s()},
                            {"CommSMTP", m_servers->smtps()},
                            {"DefMailAddr", user + "@localhost"},
                            {"SendOnly", 0},
                            {"AppMode", 2}});
        if (withCa) {
            // Named from the site folder, whatever the run's working folder is.
            ASSERT_TRUE(QDir().mkpath(site.path("tls")));
            ASSERT_TRUE(QFile::copy(m_servers->caFile(), site.path("tls/ca.pem")));
            // The CA file is named relative to the site folder, which is what the test checks
            // works.
            site.writeIni("[TLS]\nCAFILE=tls/ca.pem\n");
        }
    }

    // Writes the file into the site folder and queues it as message 1: one OutMail row, one
    // message line and one attachment row holding the file's full path.
    static void queueFile(SiteFolder& site, const QString& to, const QString& file, const QByteArray& content)
    {
        QFile f(site.path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
                  "VALUES (1, 'alpha@localhost', ?, ?, '2026-12-05 10:00:00', 1)",
                  {to, "PARCELDATDEM2026120510:00" + file});
        site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (1, 'one file')");
        site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (1, ?)", {f.fileName()});
    }

    std::unique_ptr<MailServers> m_servers;
};

TEST_F(AgentExchange, AFileQueuedAtOneSiteIsStoredAtTheOtherOverImplicitTls)
{
    SiteFolder alpha;
    SiteFolder beta;
    configure(alpha, "alpha", true);
    configure(beta, "beta", true);
    const QByteArray data("id;amount\r\n1;12.50\r\n");
    queueFile(alpha, "beta@localhost", "report.csv", data);

    // Alpha's run sends; its row's Status becomes 2 and its log records implicit TLS for SMTP.
    const auto sent = parcelo::test::RunAgentProcess({"--site", alpha.dir()});
    EXPECT_EQ(sent.exitCode, 0) << sent.err.toStdString();
    EXPECT_TRUE(alpha.logLines().contains("SMTP session security: implicit TLS"));
    EXPECT_EQ(alpha.scalar("SELECT Status FROM OutMail").toInt(), 2);

    const auto received = parcelo::test::RunAgentProcess({"--site", beta.dir()});
    EXPECT_EQ(received.exitCode, 0) << received.err.toStdString();
    EXPECT_TRUE(beta.logLines().contains("POP3 session security: implicit TLS"));
    // The subject is stored with a closing blank after the file name.
    EXPECT_EQ(beta.scalar("SELECT Subject FROM InMail WHERE MessageNumber = 0").toString(),
              "PARCELDATDEM2026120510:00report.csv ");
    // The attachment column holds the path of the file beta stored, whose bytes must equal those
    // queued.
    QFile stored(beta.scalar("SELECT attachment FROM InMailAttachment").toString());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
    EXPECT_EQ(stored.readAll(), data);
    // Beta's mailbox is empty once its run took the message off the server.
    EXPECT_TRUE(m_servers->mailbox("beta").isEmpty());
}

TEST_F(AgentExchange, AServerCertificateSignedByNoKnownCaEndsTheRunWithStatus3)
{
    SiteFolder alpha;
    // Without the CA the certificate check fails: the run ends with status 3, logs its final line
    // from Pop_error and leaves the row's Status at 0.
    configure(alpha, "alpha", false);
    queueFile(alpha, "beta@localhost", "report.csv", "x");
    const auto r = parcelo::test::RunAgentProcess({"--site", alpha.dir()});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(alpha.logLines().contains("Final Sub called from Pop_error"));
    EXPECT_EQ(alpha.scalar("SELECT Status FROM OutMail").toInt(), 0);
}

}  // namespace
