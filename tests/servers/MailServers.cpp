/*
 * Builds a temporary tree that holds the dovecot settings, certificates and per-user maildirs.
 * dovecot serves POP3 from those maildirs, and a Python SMTP script writes into the same ones,
 * each server on its own free loopback ports. deliver() and mailbox() work on the Maildir files
 * directly, using the tmp/new/cur layout. The address getters give real ports only after start()
 * has set them, and the destructor stops both children.
 */
#include "servers/MailServers.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace parcelo::test {
namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// Lets the accounts dovecot runs its processes under reach the folder.
void makeTraversable(const QString& path)
{
    // Adds group and other read and search bits to the existing permissions rather than replacing
    // them.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
}

void giveToMailAccount(const QString& path)
{
    // Only root can change ownership; otherwise the file stays with the user running the tests.
    if (::geteuid() != 0)
        return;
    // If no "mail" account exists, nothing changes; a failed chown is ignored.
    if (const passwd* pw = ::getpwnam("mail"))
        [[maybe_unused]] int r = ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid);
}
}  // namespace

QString TestServersDir()
{
    // Adjacent string literals join, so the build must define PARCELO_SOURCE_DIR as a string
    // literal.
    return QStringLiteral(PARCELO_SOURCE_DIR "/tests/servers");
}

MailServers::MailServers() : MailServers(Options{}) {}

MailServers::MailServers(Options options) : m_options(std::move(options))
{
    // Done in the constructor so that every path later made below the root can be reached by
    // dovecot's accounts.
    makeTraversable(m_root.path());
}

MailServers::~MailServers()
{
    stopSmtp();
    stopPop3();
}

QString MailServers::start()
{
    if (!m_root.isValid())
        return QStringLiteral("cannot make a temporary folder");
    const QDir root(m_root.path());
    const QString dovecotRoot = root.filePath("dovecot");
    QDir().mkpath(dovecotRoot + "/tls");
    makeTraversable(dovecotRoot);
    if (QString e = MakeTestCertificates(dovecotRoot + "/tls", m_certs); !e.isEmpty())
        return e;

    m_pop3Port = FreeLoopbackPort();
    m_pop3sPort = FreeLoopbackPort();
    m_smtpPort = FreeLoopbackPort();
    m_smtpsPort = FreeLoopbackPort();
    // Example: users "testuser:secret" and "bob:pw" become "testuser:secret bob:pw", passed both
    // to the config script and to the SMTP server.
    const QString users = m_options.users.join(QLatin1Char(' '));
    const QString mailRoot = root.filePath("mail");
    if (QString e = RunCommand(QStringLiteral("/bin/sh"), {TestServersDir() + "/make-dovecot-conf.sh"},
                               {{"ROOT", dovecotRoot},
                                {"MAILROOT", mailRoot},
                                {"POP3_PORT", QString::number(m_pop3Port)},
                                {"POP3S_PORT", QString::number(m_pop3sPort)},
                                {"TLS", "yes"},
                                {"USERS", users}});
        !e.isEmpty())
        return e;

    m_dovecot = std::make_unique<ServerProcess>(QStringLiteral("dovecot"));
    // -F keeps dovecot in the foreground, so it stays the child that ServerProcess waits on and
    // stops.
    if (QString e = m_dovecot->start(QStringLiteral("dovecot"), {"-F", "-c", dovecotRoot + "/dovecot.conf"},
                                     {m_pop3Port, m_pop3sPort});
        !e.isEmpty())
        return e;

    // A free port can be taken by another process before the server binds it:
    // a server that did not come up is tried again on new ports, three times at most.
    QString failure;
    // Only the SMTP server is retried; a dovecot failure above returns at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0) {
            m_smtpPort = FreeLoopbackPort();
            m_smtpsPort = FreeLoopbackPort();
        }
        QStringList smtpArgs = {TestServersDir() + "/smtp_maildir_server.py",
                                "--port", QString::number(m_smtpPort),
                                "--implicit-tls-port", QString::number(m_smtpsPort),
                                "--mailroot", mailRoot,
                                "--users", users,
                                "--tls-cert", m_certs.certFile,
                                "--tls-key", m_certs.keyFile};
        if (m_options.requireAuth)
            smtpArgs << "--require-auth";
        // A negative limit leaves the flag out so the script's default applies; 0 is passed on as
        // given.
        if (m_options.smtpSizeLimit >= 0)
            smtpArgs << "--data-size-limit" << QString::number(m_options.smtpSizeLimit);
        m_smtpServer = std::make_unique<ServerProcess>(QStringLiteral("aiosmtpd"));
        failure = m_smtpServer->start(kPython, smtpArgs, {m_smtpPort, m_smtpsPort});
        // The first successful attempt returns the empty string.
        if (failure.isEmpty())
            return failure;
    }
    // After three failed attempts, the last attempt's reason is returned.
    return failure;
}

void MailServers::stopPop3()
{
    if (m_dovecot)
        m_dovecot->stop();
}

void MailServers::stopSmtp()
{
    if (m_smtpServer)
        m_smtpServer->stop();
}

QString MailServers::pop3() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_pop3Port);
}

QString MailServers::pop3StartTls() const
{
    return QStringLiteral("pop3://127.0.0.1:%1").arg(m_pop3Port);
}

QString MailServers::pop3s() const
{
    return QStringLiteral("pop3s://127.0.0.1:%1").arg(m_pop3sPort);
}

QString MailServers::smtp() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_smtpPort);
}

QString MailServers::smtpStartTls() const
{
    return QStringLiteral("smtp://127.0.0.1:%1").arg(m_smtpPort);
}

QString MailServers::smtps() const
{
    return QStringLiteral("smtps://127.0.0.1:%1").arg(m_smtpsPort);
}

QString MailServers::maildir(const QString& user) const
{
    return QDir(m_root.path()).filePath(QStringLiteral("mail/%1/Maildir").arg(user));
}

void MailServers::deliver(const QString& user, const QByteArray& message)
{
    const QString dir = maildir(user);
    // The name is the millisecond time followed by the sequence padded to six digits (sequence 7
    // becomes 000007), so two deliveries in the same millisecond still get different names.
    const QString name = QStringLiteral("%1.T%2.parcelo-test")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(++m_sequence, 6, 10, QLatin1Char('0'));
    const QString tmp = dir + "/tmp/" + name;
    QFile f(tmp);
    // qFatal ends the test process, for example when the user's maildir has not been created.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot deliver into %s", qPrintable(tmp));
    QByteArray data = message;
    data.replace("\r\n", "\n");  // maildir files use LF
    f.write(data);
    f.close();
    // The file is written in tmp and then renamed into new, so a reader never sees a partly
    // written message.
    giveToMailAccount(tmp);
    QFile::rename(tmp, dir + "/new/" + name);
}

QList<QByteArray> MailServers::mailbox(const QString& user) const
{
    QList<QFileInfo> files;
    for (const char* sub : {"/new", "/cur"})
        for (const QFileInfo& fi : QDir(maildir(user) + sub).entryInfoList(QDir::Files))
            files << fi;
    // Orders files by name across new and cur. For names made by deliver(), which begin with the
    // millisecond time, this is delivery order.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    QList<QByteArray> out;
    for (const QFileInfo& fi : files) {
        QFile f(fi.filePath());
        // Files that cannot be opened are skipped without notice.
        if (f.open(QIODevice::ReadOnly))
            out << f.readAll();
    }
    return out;
}

}  // namespace parcelo::test
