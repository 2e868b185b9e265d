/*
 * Runs sshd as a child process for SFTP tests. A shell script, given the root folder, port, user
 * and password, prepares sshd_config under the temporary root. sshd then runs in the foreground on
 * a free loopback port. start() refuses when not running as root, and giveToUser() hands test
 * files to the account so that sessions can change them.
 */
#include "servers/SftpServer.h"

#include "servers/MailServers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

namespace parcelo::test {

SftpServer::SftpServer() = default;

SftpServer::~SftpServer()
{
    stop();
}

QString SftpServer::home() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("home"));
}

QString SftpServer::knownHostsFile() const
{
    return QDir(m_root.path()).filePath(QStringLiteral("known_hosts"));
}

QString SftpServer::start()
{
    // Checked before anything else, so a non-root run fails with a clear reason instead of sshd
    // output.
    if (::geteuid() != 0)
        return QStringLiteral("the SFTP test server runs sshd, which needs root");
    if (!m_root.isValid())
        return QStringLiteral("cannot make a temporary folder");
    m_port = FreeLoopbackPort();
    if (QString e = RunCommand(QStringLiteral("/bin/sh"), {TestServersDir() + "/make-sshd-conf.sh"},
                               {{"ROOT", m_root.path()},
                                {"PORT", QString::number(m_port)},
                                {"SFTP_USER", user()},
                                {"SFTP_PASSWORD", password()}});
        !e.isEmpty())
        return e;
    m_process = std::make_unique<ServerProcess>(QStringLiteral("sshd"));
    return m_process->start(QStringLiteral("/usr/sbin/sshd"),
                            {"-D", "-e", "-f", QDir(m_root.path()).filePath(QStringLiteral("sshd_config"))}, {m_port});
}

void SftpServer::stop()
{
    if (m_process)
        m_process->stop();
}

void SftpServer::giveToUser(const QString& path) const
{
    const passwd* pw = ::getpwnam(user().toLocal8Bit().constData());
    // If the account does not exist, nothing is changed.
    if (!pw)
        return;
    const auto give = [pw](const QString& p) {
        [[maybe_unused]] int r = ::chown(QFile::encodeName(p).constData(), pw->pw_uid, pw->pw_gid);
    };
    give(path);
    // Hidden entries are included, and the walk covers every level below path; chown failures are
    // ignored.
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        give(it.next());
}

}  // namespace parcelo::test
