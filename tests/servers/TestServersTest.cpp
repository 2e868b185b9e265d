// The harness itself: each server starts, answers, and stops.
#include "servers/FtpServer.h"
#include "servers/MailServers.h"
#include "servers/SftpServer.h"

#include <QFile>

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

// Waits up to ten seconds for the first data and returns one line of it. On timeout it returns an
// empty array, which makes each startsWith check fail instead of leaving the test waiting.
QByteArray greeting(QTcpSocket& s)
{
    return s.waitForReadyRead(10000) ? s.readLine() : QByteArray();
}

// Starts its own MailServers rather than using the shared fixture. It checks the plain POP3 and
// SMTP ports, then their TLS ports, and last that a message put in through deliver is read back
// through mailbox.
TEST(TestServers, MailServersGreetOnEveryPortAndShareTheMaildirs)
{
    parcelo::test::MailServers servers;
    const QString error = servers.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    QTcpSocket pop;
    pop.connectToHost("127.0.0.1", servers.pop3Port());
    EXPECT_TRUE(greeting(pop).startsWith("+OK"));
    QTcpSocket smtp;
    smtp.connectToHost("127.0.0.1", servers.smtpPort());
    EXPECT_TRUE(greeting(smtp).startsWith("220"));

    QSslSocket pops;
    // The test CA is added to the default trust store, and the TLS sockets connect by "localhost",
    // so the handshake verifies the server certificate against a name it carries.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(servers.caFile());
    pops.setSslConfiguration(tls);
    pops.connectToHostEncrypted("localhost", servers.pop3sPort());
    // ASSERT ends the test when the handshake fails, so no greeting is read from a socket that
    // never encrypted; the socket's error string says why.
    ASSERT_TRUE(pops.waitForEncrypted(10000)) << pops.errorString().toStdString();
    EXPECT_TRUE(greeting(pops).startsWith("+OK"));
    QSslSocket smtps;
    smtps.setSslConfiguration(tls);
    smtps.connectToHostEncrypted("localhost", servers.smtpsPort());
    ASSERT_TRUE(smtps.waitForEncrypted(10000)) << smtps.errorString().toStdString();
    EXPECT_TRUE(greeting(smtps).startsWith("220"));

    servers.deliver("testuser", "Subject: hello\r\n\r\nbody\r\n");
    ASSERT_EQ(servers.mailbox("testuser").size(), 1);
    EXPECT_TRUE(servers.mailbox("testuser").first().contains("Subject: hello"));
}

TEST(TestServers, FtpServerGreetsInPlaintextAndAfterAnImplicitTlsHandshake)
{
    parcelo::test::FtpServer ftp;
    const QString error = ftp.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", ftp.port());
    EXPECT_TRUE(greeting(s).startsWith("220"));

    QSslSocket ftps;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(ftp.caFile());
    ftps.setSslConfiguration(tls);
    ftps.connectToHostEncrypted("localhost", ftp.implicitTlsPort());
    ASSERT_TRUE(ftps.waitForEncrypted(10000)) << ftps.errorString().toStdString();
    EXPECT_TRUE(greeting(ftps).startsWith("220"));
}

TEST(TestServers, SftpServerGreetsWithTheKeyOfItsKnownHostsFile)
{
    parcelo::test::SftpServer sftp;
    const QString error = sftp.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    QTcpSocket s;
    s.connectToHost("127.0.0.1", sftp.port());
    EXPECT_TRUE(greeting(s).startsWith("SSH-2.0-"));
    QFile knownHosts(sftp.knownHostsFile());
    ASSERT_TRUE(knownHosts.open(QIODevice::ReadOnly));
    // The known_hosts entry must name the server in the bracketed "[host]:port" form that OpenSSH
    // uses for a non-default port, followed by an ed25519 key.
    EXPECT_TRUE(knownHosts.readAll().startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(sftp.port()).toUtf8()));
}

}  // namespace
