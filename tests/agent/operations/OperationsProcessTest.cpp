// The agent program's starts besides the exchange run, against the real test
// servers: --check, --status --json, and two runs of one site at once.
#include "servers/FtpServer.h"
#include "servers/MailServers.h"
#include "servers/ServerProcess.h"
#include "support/AgentProcess.h"
#include "support/SiteFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using parcelo::test::FtpServer;
using parcelo::test::MailServers;
using parcelo::test::ProcessResult;
using parcelo::test::RunAgentProcess;
using parcelo::test::SiteFolder;

namespace {

// The mail servers, started once for every test of the file.
class Servers : public ::testing::Test {
protected:
    // Started once for the whole suite and shared by every test, so state such as delivered
    // messages stays between tests; a start failure stops the suite setup.
    static void SetUpTestSuite()
    {
        s_mail = new MailServers();
        const QString error = s_mail->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_mail;
        s_mail = nullptr;
    }

    // A receiving site on the servers over implicit TLS, trusting the test CA.
    void configure(QMap<QString, QVariant> columns = {}, const QByteArray& ini = {})
    {
        ASSERT_TRUE(QDir().mkpath(m_site.path("attach")));
        // These are the defaults for a receiving site, and row.insert overwrites any of them with
        // the caller's columns, so a test can replace just one.
        QMap<QString, QVariant> row = {{"CommPOP3", s_mail->pop3s()},
                                       {"CommSMTP", s_mail->smtps()},
                                       {"SendOnly", 0},
                                       {"AppMode", 2}};
        row.insert(columns);
        m_site.writeSettings(row);
        // The ini always starts with the TLS section naming the test CA, with the caller's text
        // after it; a later writeIni replaces it whole.
        m_site.writeIni("[TLS]\nCAFILE=" + s_mail->caFile().toUtf8() + "\n" + ini);
    }
    ProcessResult agent(const QStringList& arguments)
    {
        // Every start points at this site folder and allows two minutes before giving up.
        return RunAgentProcess(QStringList{"--site", m_site.dir()} + arguments, 120000);
    }

    static MailServers* s_mail;
    SiteFolder m_site;
};

MailServers* Servers::s_mail = nullptr;

using Check = Servers;

TEST_F(Check, LogsInToEveryServerReportsWhatItSawAndMovesNothing)
{
    FtpServer ftp;
    const QString ftpError = ftp.start();
    ASSERT_TRUE(ftpError.isEmpty()) << ftpError.toStdString();
    // A message waits in the mailbox before the check, so the check can count it, and the end of
    // the test shows it was left there.
    s_mail->deliver("testuser", "From: a@b\r\nSubject: waiting\r\n\r\nstays on the server\r\n");
    configure();
    // The mail and FTP servers' test CAs, in the one file the site trusts.
    QFile bundle(m_site.path("cas.pem"));
    ASSERT_TRUE(bundle.open(QIODevice::WriteOnly));
    for (const QString& ca : {s_mail->caFile(), ftp.caFile()}) {
        QFile f(ca);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bundle.write(f.readAll());
    }
    bundle.close();
    // This replaces the ini that configure wrote. It trusts the joined bundle by file name and
    // turns FTP on over explicit TLS with ALLOWFTP=1.
    m_site.writeIni("[TLS]\nCAFILE=cas.pem\n[FTP]\nHOSTNAME=" + ftp.explicitTls().toUtf8() +
                    "\nUSERNAME=testuser\nPASSWORD=secret\nALLOWFTP=1\n");

    const ProcessResult r = agent({"--check"});
    // Exit status 0 means every checked server passed.
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QString& out = r.out;
    EXPECT_TRUE(out.contains("POP3  " + s_mail->pop3s() + "\n  address         127.0.0.1:" +
                             QString::number(s_mail->pop3sPort()) + "\n  security        implicit TLS\n"
                             "  certificate     CN=localhost\n  expires         "))
        << out.toStdString();
    EXPECT_TRUE(out.contains("  authentication  accepted for testuser\n  mailbox         1 messages, ")) << out.toStdString();
    EXPECT_TRUE(out.contains("SMTP  " + s_mail->smtps())) << out.toStdString();
    EXPECT_TRUE(out.contains("FTP   " + ftp.explicitTls() + "\n  address         127.0.0.1:" +
                             QString::number(ftp.port()) + "\n  security        AUTH TLS\n  certificate     CN = localhost\n"))
        << out.toStdString();
    EXPECT_TRUE(out.endsWith("All 3 servers passed.\n")) << out.toStdString();
    // The check leaves the waiting message on the server and writes no run log.
    EXPECT_EQ(s_mail->mailbox("testuser").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_site.path("log/Log.00")));
}

// Each way a server can fail the check, with the line that says which.
struct FailureCase {
    const char* name;
    // spoil changes the columns or the ini text before they are written, breaking one server in
    // one way.
    std::function<void(const MailServers&, QMap<QString, QVariant>&, QByteArray& ini)> spoil;
    const char* line;
};

class CheckFailure : public Servers, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CheckFailure, FailsWithItsOwnLine)
{
    QMap<QString, QVariant> columns;
    QByteArray ini = "[TLS]\nCAFILE=" + s_mail->caFile().toUtf8() + "\n";
    GetParam().spoil(*s_mail, columns, ini);
    // configure writes the default TLS ini, and the next line then overwrites it with the possibly
    // spoiled text.
    configure(columns);
    m_site.writeIni(ini);

    const ProcessResult r = agent({"--check"});
    // Exit status 3 means a failed check; the failing server's line must start a line of the
    // report.
    EXPECT_EQ(r.exitCode, 3) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromLatin1("\n") + GetParam().line)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("servers FAILED.\n")) << r.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CheckFailure,
    ::testing::Values(
        FailureCase{"WrongPassword",
                    [](const MailServers&, QMap<QString, QVariant>& c, QByteArray&) { c["CommUserPassword"] = "wrong"; },
                    "POP3 FAILED: the server refused the login: -ERR"},
        FailureCase{"ClosedPort",
                    [](const MailServers&, QMap<QString, QVariant>& c, QByteArray&) {
                        // The expected line shows that nothing answers on this port, so the
                        // connection is refused.
                        c["CommSMTP"] = QStringLiteral("127.0.0.1:%1").arg(parcelo::test::FreeLoopbackPort());
                    },
                    "SMTP FAILED: could not connect: Could not connect to 127.0.0.1:"},
        FailureCase{"PlaintextServerWhereTlsIsRequired",
                    [](const MailServers& mail, QMap<QString, QVariant>& c, QByteArray&) {
                        // The pop3s scheme asks for implicit TLS, but the port is the plaintext
                        // POP3 one, so the handshake fails with no certificate seen.
                        c["CommPOP3"] = QStringLiteral("pop3s://127.0.0.1:%1").arg(mail.pop3Port());
                    },
                    "POP3 FAILED: no TLS with the server (a plaintext server or port?): TLS with 127.0.0.1:"},
        FailureCase{"UntrustedCertificate", [](const MailServers&, QMap<QString, QVariant>&, QByteArray& ini) { ini.clear(); },
                    "POP3 FAILED: the server's certificate is not trusted: TLS with 127.0.0.1:"}),
    [](const auto& info) { return std::string(info.param.name); });

using Status = Servers;

TEST_F(Status, ShowsTheMessageSentAsUnconfirmedUntilItsConfirmationArrives)
{
    // The login and default address match the queued message's sender.
    configure({{"CommUserName", "testuser"}, {"DefMailAddr", "testuser@localhost"}});
    QFile file(m_site.path("report.csv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("id;amount\r\n");
    file.close();
    // A queued data message whose subject follows the DataSubject layout. It has one body line
    // and, as its attachment, the file just written.
    m_site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
                "VALUES (1, 'testuser@localhost', 'partner@localhost', 'PARCELDATDEM2026120510:00report.csv', "
                "'2026-12-05 10:00:00', 1)");
    m_site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (1, 'one file')");
    m_site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (1, ?)", {file.fileName()});

    // Before any run there is one message queued and no run recorded.
    const QJsonObject before = QJsonDocument::fromJson(agent({"--status", "--json"}).out.toUtf8()).object();
    EXPECT_EQ(before["queued"]["count"].toInt(), 1);
    EXPECT_TRUE(before["lastRun"].isNull());

    // A start with no arguments performs the exchange, which sends the queued message.
    const ProcessResult run = agent({});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const ProcessResult sent = agent({"--status", "--json"});
    EXPECT_EQ(sent.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(sent.out.toUtf8()).object();
    // After the run the message has left the queue and waits for confirmation. The last run is
    // recorded with exit status 0, and no run is going.
    EXPECT_EQ(json["queued"]["count"].toInt(), 0);
    EXPECT_EQ(json["sentUnconfirmed"]["count"].toInt(), 1);
    EXPECT_EQ(json["sentUnconfirmed"]["messages"][0]["to"].toString(), "partner@localhost");
    EXPECT_GE(json["sentUnconfirmed"]["oldestAgeSeconds"].toInt(-1), 0);
    EXPECT_EQ(json["lastRun"]["exitStatus"].toInt(-1), 0);
    EXPECT_TRUE(json["running"].isNull());

    // The partner's acknowledgement marks the message confirmed (status 3).
    m_site.exec("UPDATE OutMail SET Status = 3, DateReceived = '2026-12-06 00:00:00' WHERE message_id = 1");
    const QJsonObject confirmed = QJsonDocument::fromJson(agent({"--status", "--json"}).out.toUtf8()).object();
    EXPECT_EQ(confirmed["sentUnconfirmed"]["count"].toInt(-1), 0);
}

// In a folder without Parcelo.db, status exits with 1 and does not create the database just by
// looking.
TEST(StatusOfNoSite, EndsWithStatus1AndWritesNothing)
{
    SiteFolder site;
    const ProcessResult r = RunAgentProcess({"--site", site.dir(), "--status"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("has no database")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(site.path("Parcelo.db")));
}

// A site whose POP3 server accepts the connection and never says a word: its
// run waits on the greeting for the POP3 time limit, holding the site's lock.
class OverlappingRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port. The server accepts connections but never
        // writes, so the POP3 greeting never comes.
        ASSERT_TRUE(m_silent.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(QDir().mkpath(m_site.path("attach")));
        m_site.writeSettings({{"CommPOP3", QStringLiteral("127.0.0.1:%1").arg(m_silent.serverPort())},
                              {"SendOnly", 0},
                              {"AppMode", 2}});
    }
    std::unique_ptr<QProcess> start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the Qt agent run without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->start(PARCELO_AGENT_BIN, {"--site", m_site.dir()});
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    QTcpServer m_silent;
    SiteFolder m_site;
};

TEST_F(OverlappingRuns, OfTwoAgentsStartedAtOnceOneRunsAndTheOtherEndsAtOnce)
{
    std::unique_ptr<QProcess> first = start();
    std::unique_ptr<QProcess> second = start();
    QProcess* ended = nullptr;
    QEventLoop loop;
    // Whichever agent ends first is recorded, and later finishes do not replace it. The loop also
    // stops after 30 seconds, leaving ended null if neither agent has ended.
    for (QProcess* p : {first.get(), second.get()})
        QObject::connect(p, &QProcess::finished, &loop, [&ended, &loop, p] {
            if (!ended)
                ended = p;
            loop.quit();
        });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_NE(ended, nullptr) << "neither agent ended";
    // Exit status 4 means another run holds the site.
    EXPECT_EQ(ended->exitCode(), 4);
    // "(pid N, since ...)", or "(just starting)" when the other had the lock but had not yet written its pid.
    EXPECT_TRUE(QString::fromLocal8Bit(ended->readAllStandardError())
                    .startsWith("parcelo: another run of the site " + m_site.dir() + " is going ("));
    QProcess* running = ended == first.get() ? second.get() : first.get();
    EXPECT_EQ(running->state(), QProcess::Running);

    const QJsonObject json =
        QJsonDocument::fromJson(RunAgentProcess({"--site", m_site.dir(), "--status", "--json"}).out.toUtf8()).object();
    // status reports the pid of the run that holds the lock.
    EXPECT_EQ(json["running"]["pid"].toInteger(), running->processId());

    // Killed outright, the run leaves no lock behind: the next run goes.
    running->kill();
    ASSERT_TRUE(running->waitForFinished(10000));
    // With the silent server closed, the next run's POP3 connection fails instead of waiting, so
    // that run ends through the POP3 error path with status 3.
    m_silent.close();
    const ProcessResult next = RunAgentProcess({"--site", m_site.dir()}, 60000);
    EXPECT_EQ(next.exitCode, 3) << next.err.toStdString();
    EXPECT_TRUE(m_site.logLines("Log.01").contains("Final Sub called from Pop_error"));
    const QJsonObject after =
        QJsonDocument::fromJson(RunAgentProcess({"--site", m_site.dir(), "--status", "--json"}).out.toUtf8()).object();
    EXPECT_TRUE(after["running"].isNull());
    // The record now comes from the next run, which ended with 3, and no holder remains.
    EXPECT_EQ(after["lastRun"]["exitStatus"].toInt(), 3);
}

}  // namespace
