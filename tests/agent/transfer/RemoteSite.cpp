/*
 * Wraps one test server, either SFTP or FTP, chosen by kind at construction, so exactly one of the
 * two server pointers is set and each accessor picks by which one it is. For FTP the kind also
 * selects among the server's plain, explicit-TLS and implicit-TLS addresses. remote gives the path
 * the client names, while holds, holdsFolder, has and content work directly on the server's folder
 * behind the account. This lets tests seed and check files without going through the client.
 */
#include "RemoteSite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parcelo::test {

const char* KindName(FtpKind kind)
{
    switch (kind) {
    case FtpKind::Plain:
        return "Plain";
    case FtpKind::ExplicitTls:
        return "ExplicitTls";
    case FtpKind::ImplicitTls:
        return "ImplicitTls";
    case FtpKind::Sftp:
        return "Sftp";
    }
    // Reached only for a value outside the listed enumerators, since the switch has no default.
    return "?";
}

void PrintTo(FtpKind kind, std::ostream* os)
{
    *os << KindName(kind);
}

RemoteSite::RemoteSite(FtpKind kind) : m_kind(kind)
{
    // Only one server is built, and the other pointer stays null. The checks on m_sftp elsewhere
    // rely on this.
    if (kind == FtpKind::Sftp)
        m_sftp = std::make_unique<SftpServer>();
    else
        m_ftp = std::make_unique<FtpServer>();
}

QString RemoteSite::start()
{
    return m_sftp ? m_sftp->start() : m_ftp->start();
}

QString RemoteSite::host() const
{
    switch (m_kind) {
    case FtpKind::Plain:
        return m_ftp->host();
    case FtpKind::ExplicitTls:
        return m_ftp->explicitTls();
    case FtpKind::ImplicitTls:
        return m_ftp->implicitTls();
    case FtpKind::Sftp:
        return m_sftp->host();
    }
    return {};
}

QString RemoteSite::user() const
{
    return m_sftp ? m_sftp->user() : m_ftp->user();
}

QString RemoteSite::password() const
{
    return m_sftp ? m_sftp->password() : m_ftp->password();
}

FtpOptions RemoteSite::options() const
{
    FtpOptions options;
    if (m_sftp)
        options.knownHostsFile = m_sftp->knownHostsFile();
    else
        options.caFile = m_ftp->caFile();
    return options;
}

QString RemoteSite::root() const
{
    return m_sftp ? m_sftp->home() : m_ftp->home();
}

QString RemoteSite::remote(const QString& relative) const
{
    // For example, remote("out") is "/out" under FTP but the SFTP home folder followed by "/out"
    // under SFTP.
    return (m_sftp ? root() : QString()) + QLatin1Char('/') + relative;
}

void RemoteSite::holds(const QString& relative, const QByteArray& content) const
{
    const QString path = QDir(root()).filePath(relative);
    // Creates any missing parent folders, such as out/Archive, before the file is written.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // qFatal aborts the whole test program, because a test cannot go on without the files it was
    // told exist.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    // Applied to the whole root after every write, so files and folders made just now are covered
    // too.
    if (m_sftp)
        m_sftp->giveToUser(root());
}

void RemoteSite::holdsFolder(const QString& relative) const
{
    QDir().mkpath(QDir(root()).filePath(relative));
    if (m_sftp)
        m_sftp->giveToUser(root());
}

bool RemoteSite::has(const QString& relative) const
{
    // True for a folder as well as a file.
    return QFileInfo::exists(QDir(root()).filePath(relative));
}

QByteArray RemoteSite::content(const QString& relative) const
{
    QFile f(QDir(root()).filePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace parcelo::test
