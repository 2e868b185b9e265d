/*
 * Runs pyftpdlib as a child process inside a temporary folder. It first makes the home and tls
 * folders and the test certificates, then picks two free loopback ports and passes them to the
 * script together with a passive port range. ServerProcess waits until both ports accept
 * connections, and stop() or the destructor ends the child.
 */
#include "servers/FtpServer.h"

#include "servers/MailServers.h"

#include <QDir>

namespace parcelo::test {

FtpServer::FtpServer() = default;

FtpServer::~FtpServer()
{
    stop();
}

QString FtpServer::home() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("home"));
}

QString FtpServer::start()
{
    // Failures come back as text; an empty string from start() means success.
    if (!m_root.isValid())
        return QStringLiteral("cannot make a temporary folder");
    QDir().mkpath(home());
    const QString tls = QDir(m_root.path()).filePath(QStringLiteral("tls"));
    QDir().mkpath(tls);
    if (QString e = MakeTestCertificates(tls, m_certs); !e.isEmpty())
        return e;
    m_port = FreeLoopbackPort();
    m_implicitPort = FreeLoopbackPort();
    // Passive ports from a range unlikely to collide between parallel tests.
    const int passive = 30000 + static_cast<int>(m_port % 300) * 100;
    m_process = std::make_unique<ServerProcess>(QStringLiteral("pyftpdlib"));
    return m_process->start(QStringLiteral("/usr/bin/python3"),
                            {TestServersDir() + "/ftp_server.py", "--port", QString::number(m_port), "--home", home(),
                             "--tls-cert", m_certs.certFile, "--tls-key", m_certs.keyFile, "--implicit-tls-port",
                             QString::number(m_implicitPort), "--passive-ports",
                             QStringLiteral("%1-%2").arg(passive).arg(passive + 99)},
                            {m_port, m_implicitPort});
}

void FtpServer::stop()
{
    if (m_process)
        m_process->stop();
}

}  // namespace parcelo::test
