/*
 * Unpacks a received archive into a private subfolder of its destination, then moves each unpacked
 * file in by rename, so a file appears only whole and never overwrites one already there. Deliver
 * checks the archive and folder and gets the private folder from unpackingFolder, which caches it
 * per destination in m_unpacking. It lets the zip component unpack, then calls place for each file
 * in name order. place walks numbered names until a rename succeeds.
 */
#include "agent/receiving/ArchiveDelivery.h"

#include "agent/components/AttachmentNames.h"
#include "agent/components/XZip.h"
#include "agent/components/ZipOperations.h"
#include "agent/receiving/PrivateFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace parcelo {
namespace {

// RemoveLeftoverFolders uses the same prefix to find the private folders a broken run left.
const QString kPrivatePrefix = QStringLiteral(".parcelo-unpack-");
// As many numbered names as the zip component tries.
constexpr int kMostNumberedNames = 10000;

// Files of different sizes, or either one unopenable, count as different; otherwise 64 KiB chunks
// are compared until the first file ends.
bool sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (first.size() != second.size() || !first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = 64 * 1024;
    while (!first.atEnd()) {
        const QByteArray one = first.read(kChunk);
        if (one.isEmpty() || one != second.read(kChunk))
            return false;
    }
    return true;
}

// A dangling symbolic link fails QFileInfo::exists, but its name is still occupied, so it counts
// as taken.
bool taken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

ArchiveDelivery::Outcome ArchiveDelivery::Deliver(const QString& archive, const QString& folder, bool resumed)
{
    if (!taken(archive)) {
        static_cast<void>(m_zip.UnzipProcessMove(archive, folder));  // logs "Unzipping File ..." and stops
        return Outcome::NoArchive;
    }
    if (folder.isEmpty())
        return Outcome::NoFolder;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        m_log.WriteLog(QStringLiteral("Cannot create the folder ") + folder + QStringLiteral(" for ") + archive);
        return Outcome::FolderFailed;
    }
    QString failure;
    const QString unpacked = unpackingFolder(folder, failure);
    if (unpacked.isEmpty()) {
        m_log.WriteLog(QStringLiteral("Cannot write into the folder ") + folder + QStringLiteral(": ") + failure);
        return Outcome::FolderFailed;
    }
    // Whatever the outcome, the next archive for this folder finds it empty.
    const struct Emptied {
        const QString& path;
        ~Emptied() { EmptyFolder(path); }
    } emptied{unpacked};
    // Only these three results are told apart; every other result code of the zip component
    // becomes Refused.
    switch (static_cast<ZipResult>(m_zip.UnzipProcessMove(archive, unpacked))) {
    case ZipResult::Success:
        break;
    case ZipResult::ArchiveMissing:
        return Outcome::NoArchive;
    case ZipResult::CannotCreateFile:
        return Outcome::FolderFailed;  // the zip component said why
    default:
        return Outcome::Refused;
    }
    // Hidden and system files are listed too, so every unpacked file is moved. Sorting by name
    // fixes which file gets which number when names clash.
    const QFileInfoList files = QDir(unpacked).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files)
        if (!place(file.filePath(), folder, resumed))
            return Outcome::FolderFailed;
    return Outcome::Placed;
}

QString ArchiveDelivery::unpackingFolder(const QString& folder, QString& failure)
{
    auto found = m_unpacking.find(folder);
    if (found == m_unpacking.end()) {
        // What a broken run left goes at the folder's first archive of the pass.
        RemoveLeftoverFolders(folder, kPrivatePrefix);
        // A null entry records that leftovers were cleared for this folder; the private folder
        // itself is made below.
        found = m_unpacking.emplace(folder, nullptr).first;
    }
    // Made again when missing or invalid, so a failure at one archive is retried at the folder's
    // next archive.
    if (!found->second || !found->second->isValid()) {
        found->second = MakePrivateFolder(folder, kPrivatePrefix);
        if (!found->second->isValid()) {
            failure = found->second->errorString();
            return {};
        }
    }
    return found->second->path();
}

bool ArchiveDelivery::place(const QString& unpacked, const QString& folder, bool resumed)
{
    const QDir dir(folder);
    const QString name = QFileInfo(unpacked).fileName();
    const QString target = dir.filePath(name);
    QFile file(unpacked);
    // Example: for data.csv, with data.csv and data(1).csv taken, numbers 0 and 1 are skipped and
    // the file is renamed to data(2).csv.
    for (int number = 0; number < kMostNumberedNames; ++number) {
        const QString candidate = number == 0 ? target : dir.filePath(NumberedName(name, number));
        if (taken(candidate)) {
            // Only for a resumed message does an identical file count as the earlier placing; the
            // unpacked copy is then deleted, not moved.
            if (resumed && sameContent(unpacked, candidate)) {
                file.remove();
                m_log.WriteLog(candidate +
                               QStringLiteral(" is in place already: an earlier run placed it and did not finish"));
                return true;
            }
            continue;
        }
        // rename() never replaces a file: a name taken meanwhile fails and the next one is tried.
        if (file.rename(candidate)) {
            if (number > 0)
                m_log.WriteLog(target + QStringLiteral(" exists: the received file is stored as ") + candidate);
            else if (resumed)
                m_log.WriteLog(candidate + QStringLiteral(" placed: an earlier run had begun with this message and "
                                                          "did not finish, and the file was not in place"));
            return true;
        }
        // A rename that fails while the name is still free is no name clash, so the folder is at
        // fault and the search stops.
        if (!taken(candidate)) {
            m_log.WriteLog(QStringLiteral("Cannot move the received file ") + name + QStringLiteral(" into ") +
                           folder + QStringLiteral(": ") + file.errorString());
            return false;
        }
    }
    m_log.WriteLog(QStringLiteral("No free name for the received file ") + target);
    return false;
}

}  // namespace parcelo
