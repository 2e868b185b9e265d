/*
 * Implements frmFtp's text-returning transfer operations on one FtpSession. Each operation returns
 * empty text on success, or a message naming the step, often followed by errorText's " Error #n:
 * d". LogIn replaces any session with a newly logged-in one, and LogOut drops it, ending the
 * connection. getFile, putFile and getList report not connected when isConnected says so. getFile
 * downloads a remote file and then moves it into a remote archive folder; putFile uploads a local
 * file and then moves it into a local archive folder.
 */
#include "agent/transfer/frmFtp.h"

#include "agent/components/ServerAddress.h"
#include "agent/transfer/FtpPaths.h"
#include "agent/transfer/FtpSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace parcelo {
namespace {

// The number of a path that a call cannot use (one without a folder part).
constexpr int kUnusablePath = 5;

// " Error #n: d", the description kept on one line.
QString errorText(int number, QString description)
{
    // CR LF is replaced first so that it becomes one blank rather than two: "a\r\nb" gives "a b".
    description.replace(QLatin1String("\r\n"), QLatin1String(" "));
    description.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QStringLiteral(" Error #%1: %2").arg(number).arg(description);
}

QString errorText(const Status& result)
{
    return errorText(result.number(), result.description());
}

QString errorText(const QFileDevice& file)
{
    return errorText(file.error(), file.errorString());
}

QString noFolderPart(const QString& path)
{
    return errorText(kUnusablePath, QStringLiteral("the local path '%1' names no folder").arg(path));
}

// The local folder named by a folder text with its trailing separator; the
// root keeps its "/".
QString localFolder(const QString& folderWithSeparator)
{
    // "/out/" gives "/out", and "/" keeps its separator because chopping it would leave nothing.
    const QString folder = folderWithSeparator.chopped(1);
    return folder.isEmpty() ? folderWithSeparator : folder;
}

// Blanks (not tabs) trimmed from both ends.
QString trimBlanks(const QString& text)
{
    // "  a b\t " gives "a b\t": only the space character is removed, and only at the ends.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

}  // namespace

frmFtp::frmFtp(FtpOptions options) : m_options(std::move(options)) {}

frmFtp::~frmFtp() = default;

QString frmFtp::securityName() const
{
    return m_session ? m_session->securityName() : QString();
}

FtpCertificate frmFtp::serverCertificate() const
{
    return m_session ? m_session->certificate() : FtpCertificate{};
}

QString frmFtp::LogIn(const QString& strHost, const QString& strUser, const QString& strPass)
{
    // Dropped first, so a failed login leaves no session connected; the new one is kept only after
    // its login succeeds.
    m_session.reset();
    const ServerAddressParse parse = ParseServerAddress(strHost, ServerProtocol::Ftp);
    if (!parse.address)
        return QStringLiteral("At LogIn") + errorText(CURLE_URL_MALFORMAT, parse.error);
    auto session = std::make_unique<FtpSession>(*parse.address, strUser, strPass, m_options);
    if (const Status login = session->login(); !login.ok())
        return QStringLiteral("At LogIn") + errorText(login);
    m_session = std::move(session);
    return {};
}

// The steps run in order: find the remote file, check the local folder, make sure the archive
// folder exists, download, then archive by renaming on the server. A failure stops at its step and
// leaves the earlier steps' effects in place.
QString frmFtp::getFile(const QString& strFileFrom, const QString& strFileTo, const QString& strArchiveTo)
{
    if (!isConnected())
        return QStringLiteral("FTP Error: Not Connected to Host");

    QString step = QStringLiteral("When Checking for File '%1'").arg(strFileFrom);
    const FtpSession::Lookup remote = m_session->lookUpFile(strFileFrom);
    if (!remote.result.ok())
        return step + errorText(remote.result);
    if (!remote.found)
        return QStringLiteral("FTP Error: Function = 'getFile', File '%1' not found").arg(strFileFrom);

    // "C:\in\x.zip" gives "C:\in\", and localFolder turns that into "C:\in" for the existence
    // test.
    const QString localDirectory = getDirectory(strFileTo);
    if (localDirectory.isEmpty())
        return step + noFolderPart(strFileTo);
    if (!QFileInfo::exists(localFolder(localDirectory)))
        return QStringLiteral("FTP Error: Function = 'getFile', Directory '%1' not Found").arg(localDirectory);

    const QString archiveDirectory = getDirectory(strArchiveTo);
    if (archiveDirectory.isEmpty())
        return QStringLiteral("FTP Error: Function = 'getFile', Archive Path '%1' Invalid").arg(strArchiveTo);

    step = QStringLiteral("FTP Error: Function = 'getFile', When Checking for archive path '%1'").arg(archiveDirectory);
    const FtpSession::Listing archive = m_session->listFolder(archiveDirectory);
    if (!archive.result.ok())
        return step + errorText(archive.result);
    if (archive.entries.isEmpty()) {
        // An archive folder that exists but is empty lists no entries too: the
        // refusal to make it again only counts when the server said it is missing.
        const Status made = m_session->makeDirectory(archiveDirectory.chopped(1));
        if (!made.ok() && archive.missing)
            return step + errorText(made);
    }

    step = QStringLiteral("FTP Error: Function = 'getFile', When Retrieving file from '%1' To '%2'")
               .arg(strFileFrom, strFileTo);
    // Data goes to a temporary file that replaces strFileTo only on commit, so a failed download
    // leaves any earlier file at that path untouched.
    QSaveFile local(strFileTo);
    if (!local.open(QIODevice::WriteOnly))
        return step + errorText(local);
    if (const Status fetched = m_session->download(strFileFrom, local); !fetched.ok()) {
        local.cancelWriting();
        return step + errorText(fetched);
    }
    if (!local.commit())
        return step + errorText(local);

    step = QStringLiteral("FTP Error: Function = 'getFile', When Archiving file '%1' To '%2'")
               .arg(strFileFrom, strArchiveTo);
    // If this rename fails, the downloaded copy stays committed locally and the remote file stays
    // where it was.
    if (const Status moved = m_session->rename(strFileFrom, strArchiveTo); !moved.ok())
        return step + errorText(moved);
    return {};
}

QString frmFtp::putFile(const QString& strFileFrom, const QString& strFileTo, const QString& strArchiveTo)
{
    if (!isConnected())
        return QStringLiteral("FTP Error: Function = 'putFile', Not Connected to Host");
    if (!QFileInfo(strFileFrom).isFile())
        return QStringLiteral("FTP Error: Function = 'putFile', File '%1' not found").arg(strFileFrom);

    const QString remoteDirectory = getDirectory(strFileTo);
    if (remoteDirectory.isEmpty())
        return QStringLiteral("FTP Error: Function = 'putFile', Directory'%1' Invalid").arg(strFileTo);

    QString step =
        QStringLiteral("FTP Error: Function = 'putFile', When Checking for Directory '%1'").arg(remoteDirectory);
    const FtpSession::Listing remote = m_session->listFolder(remoteDirectory);
    if (!remote.result.ok())
        return step + errorText(remote.result);
    // Any listing without entries is reported as not found here, whether the server said it is
    // missing or it is simply empty.
    if (remote.entries.isEmpty())
        return QStringLiteral("FTP Error: Function = 'putFile', Directory '%1' not Found").arg(remoteDirectory);

    const QString archiveDirectory = getDirectory(strArchiveTo);
    if (archiveDirectory.isEmpty())
        return step + noFolderPart(strArchiveTo);
    const QString archiveFolder = localFolder(archiveDirectory);
    // QDir::mkdir makes one level only, so the archive folder's parent must already exist.
    if (!QFileInfo::exists(archiveFolder) && !QDir().mkdir(archiveFolder))
        return step + errorText(QFileDevice::WriteError,
                                QStringLiteral("cannot make the folder '%1'").arg(archiveFolder));

    step = QStringLiteral("FTP Error: Function = 'putFile', When Storeing file from '%1' To '%2'")
               .arg(strFileFrom, strFileTo);
    {
        QFile source(strFileFrom);
        if (!source.open(QIODevice::ReadOnly))
            return step + errorText(source);
        if (const Status stored = m_session->upload(source, strFileTo); !stored.ok())
            return step + errorText(stored);
    }

    // QFile::rename does not overwrite, so an existing archive file is removed first.
    if (QFileInfo(strArchiveTo).isFile()) {
        // A read-only file is kept, as a delete that is not forced keeps it.
        if (!(QFile::permissions(strArchiveTo) & QFileDevice::WriteOwner))
            return step + errorText(QFileDevice::RemoveError,
                                    QStringLiteral("the file '%1' is read-only").arg(strArchiveTo));
        QFile old(strArchiveTo);
        if (!old.remove())
            return step + errorText(old);
    }
    QFile moved(strFileFrom);
    if (!moved.rename(strArchiveTo))
        return step + errorText(moved);
    return {};
}

QString frmFtp::LogOut()
{
    m_session.reset();
    return {};
}

QString frmFtp::getList(QString& strPath, const QString& strExtention, QStringList& colFiles)
{
    // The trimmed path, with any separator added below, is written back to the caller: " /in "
    // becomes "/in/".
    strPath = trimBlanks(strPath);
    if (strPath.isEmpty())
        return QStringLiteral("FTP Error: Function = 'getList', Directory'%1' Invalid").arg(strPath);
    if (!isConnected())
        return QStringLiteral("FTP Error: Function = 'getList', Not Connected to Host");
    if (!strPath.endsWith(QLatin1Char('/')) && !strPath.endsWith(QLatin1Char('\\')))
        strPath += QLatin1Char('/');

    const FtpSession::Listing listing = m_session->listFolder(strPath);
    if (!listing.result.ok())
        return QStringLiteral("Ftp Error: Function = 'getList',") + errorText(listing.result);
    if (listing.entries.isEmpty())
        return QStringLiteral("FTP Error: Function = 'getList', Directory '%1' not Found").arg(strPath);
    for (const QString& entry : listing.entries) {
        // An entry ending in "/" gives an empty name and is skipped. Matches are appended to
        // colFiles without clearing it, so earlier contents are kept.
        const QString name = FileNameFromPath(entry);
        if (!name.isEmpty() && MatchesFilePattern(name, strExtention))
            colFiles << name;
    }
    return {};
}

}  // namespace parcelo
