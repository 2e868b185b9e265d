/*
 * Zips one file into an archive and unzips an archive into a folder, using libzip through the
 * handles in ZipHandles. The caller sets the password, file, archive name and destination, and
 * then calls Zip() or Unzip(). Each call ends in fail() or succeed(), which store the last result
 * code and detail that GetErrorDescription adds to its text. Unzip first checks every entry's name
 * and declared size against m_limits, and the free space, before writing anything. It then
 * inflates each entry into a temporary file in the destination and renames that file to the first
 * free name, emitting Warning when the name had to be numbered.
 */
#include "agent/components/XZip.h"

#include "agent/components/AttachmentNames.h"
#include "agent/components/EntryPath.h"
#include "agent/components/ZipHandles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <vector>

namespace parcelo {

namespace {

// Enough numbered names for any folder a person keeps; past it the unzip fails
// instead of searching on.
constexpr int kMaxNumberedNames = 10000;
// This is the read size for zip_fread and the size of the stack buffer used for each entry.
constexpr zip_int64_t kChunk = 64 * 1024;

// Maps a libzip error code from opening or reading an entry to a result. Password errors and
// damaged data are told apart from every other failure, which counts as an archive that cannot be
// opened.
ZipResult ResultOfEntryError(int zipError)
{
    switch (zipError) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return ZipResult::WrongPassword;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
        return ZipResult::DataError;
    default:
        return ZipResult::CannotOpenArchive;
    }
}

}  // namespace

// Sets a new password and clears every path, so nothing from an earlier call is used by mistake.
void XZip::SetDefaultProperties(const QString& password)
{
    m_password = password;
    m_fileToProcess.clear();
    m_archiveName.clear();
    m_destinationFolder.clear();
}

int XZip::fail(ZipResult result, const QString& detail)
{
    m_lastResult = static_cast<int>(result);
    m_lastDetail = detail;
    return m_lastResult;
}

int XZip::succeed()
{
    m_lastResult = 0;
    m_lastDetail.clear();
    return 0;
}

int XZip::Zip()
{
    if (m_fileToProcess.isEmpty() || m_archiveName.isEmpty())
        return fail(ZipResult::NothingToProcess, QStringLiteral("no file to process or no archive name"));
    const QFileInfo source(m_fileToProcess);
    if (!source.isFile() || !source.isReadable())
        return fail(ZipResult::SourceMissing, m_fileToProcess);

    QString error;
    // ZIP_TRUNCATE replaces any archive already at the name, so the result always holds just this
    // one file.
    auto archive = zip_handle::Archive::Open(m_archiveName, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!archive)
        return fail(ZipResult::CannotOpenArchive, m_archiveName + QStringLiteral(": ") + error);

    // Offset 0 and length -1 take the whole file.
    zip_handle::Source data(zip_source_file(archive.get(), QFile::encodeName(m_fileToProcess).constData(), 0, -1));
    if (!data)
        return fail(ZipResult::SourceMissing, m_fileToProcess + QStringLiteral(": ") + archive.errorText());
    // The entry is named by the source's base name only, so "/tmp/x/report.pdf" is stored as
    // "report.pdf".
    const zip_int64_t index = zip_file_add(archive.get(), source.fileName().toUtf8().constData(), data.get(),
                                           ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0)
        return fail(ZipResult::CannotAddFile, m_fileToProcess + QStringLiteral(": ") + archive.errorText());
    (void)data.release();  // the archive owns it now

    // With an empty password the entry is stored unencrypted. Otherwise it is encrypted with
    // AES-256 using the UTF-8 bytes of the password.
    if (!m_password.isEmpty()
        && zip_file_set_encryption(archive.get(), static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                   m_password.toUtf8().constData())
            != 0)
        return fail(ZipResult::CannotAddFile, m_fileToProcess + QStringLiteral(": ") + archive.errorText());

    // A failure while the archive is being finished is reported as CannotWriteArchive rather than
    // as an add failure.
    if (!archive.Close(error))
        return fail(ZipResult::CannotWriteArchive, m_archiveName + QStringLiteral(": ") + error);
    return succeed();
}

int XZip::Unzip()
{
    if (m_archiveName.isEmpty() || m_destinationFolder.isEmpty())
        return fail(ZipResult::NothingToProcess, QStringLiteral("no archive name or no destination folder"));
    // A folder is checked first, so it gets its own explanation instead of being reported as a
    // missing archive.
    if (QFileInfo(m_archiveName).isDir())
        return fail(ZipResult::CannotOpenArchive, m_archiveName + QStringLiteral(": a folder, not an archive"));
    if (!QFileInfo(m_archiveName).isFile())
        return fail(ZipResult::ArchiveMissing, m_archiveName);

    QString error;
    auto archive = zip_handle::Archive::Open(m_archiveName, ZIP_RDONLY, error);
    if (!archive)
        return fail(ZipResult::CannotOpenArchive, m_archiveName + QStringLiteral(": ") + error);
    // The default password applies to every entry opened later through zip_fopen_index.
    if (!m_password.isEmpty())
        zip_set_default_password(archive.get(), m_password.toUtf8().constData());

    // Every name is checked before anything is written, so a hostile archive leaves nothing behind.
    struct Planned {
        zip_uint64_t index;
        QString path;
        qint64 mtime;
        qint64 size;  // as declared; the entry may not inflate past it
    };
    std::vector<Planned> files;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // The entry count is checked before any entry is stat'ed, so a huge central directory is
    // refused at once.
    if (count > m_limits.entries)
        return fail(ZipResult::TooLarge, m_archiveName + QStringLiteral(": %1 entries, more than the %2 allowed")
                                                             .arg(count)
                                                             .arg(m_limits.entries));
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0)
            return fail(ZipResult::CannotOpenArchive, m_archiveName + QStringLiteral(": ") + archive.errorText());
        const QString name = QString::fromUtf8(stat.name);
        const auto path = EntryPath(name);
        if (!path)
            return fail(ZipResult::UnsafeEntryName, m_archiveName + QStringLiteral(": entry \"") + name + QLatin1Char('"'));
        // Both slash styles mark a folder entry. EntryPath having cleaned the name to nothing also
        // counts as the folder itself.
        const bool isFolder = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        if (isFolder || path->isEmpty())
            continue;  // a folder entry: its files land in the destination itself
        const qint64 mtime = (stat.valid & ZIP_STAT_MTIME) ? static_cast<qint64>(stat.mtime) : -1;
        // Without a declared size an entry could inflate without bound before anything stops it.
        if (!(stat.valid & ZIP_STAT_SIZE))
            return fail(ZipResult::CannotOpenArchive, m_archiveName + QStringLiteral(": entry \"") + name +
                                                          QStringLiteral("\" declares no size"));
        // A declared size larger than the limit is clamped to the limit plus one, which keeps the
        // running sum from overflowing and still trips the check below. For example, with a limit
        // of 1000, an entry declaring 2^63 bytes counts as 1001.
        const qint64 size = stat.size > static_cast<zip_uint64_t>(m_limits.expandedBytes)
                                ? m_limits.expandedBytes + 1
                                : static_cast<qint64>(stat.size);
        declared += size;
        if (declared > m_limits.expandedBytes)
            return fail(ZipResult::TooLarge, m_archiveName + QStringLiteral(": its files expand to more than the %1 "
                                                                            "bytes allowed")
                                                                 .arg(m_limits.expandedBytes));
        // Only the last path segment is kept, so "docs/a.txt" and "img/a.txt" both land in the
        // destination itself. The second of them receives a numbered name.
        files.push_back({static_cast<zip_uint64_t>(i), path->section(QLatin1Char('/'), -1), mtime, size});
    }

    const QString root = QDir::cleanPath(m_destinationFolder);
    if (!QDir().mkpath(root))
        return fail(ZipResult::CannotCreateFile, root + QStringLiteral(": cannot create the folder"));
    const QStorageInfo volume(root);
    // For example, with 10 GiB available and a 1 GiB margin, the declared total may be at most 9
    // GiB. The check is skipped when the volume's free space cannot be read.
    const qint64 room = volume.bytesAvailable() - m_limits.freeMargin;
    if (declared > 0 && volume.isValid() && volume.bytesAvailable() >= 0 && declared > room)
        return fail(ZipResult::CannotCreateFile,
                    root + QStringLiteral(": the archive's files take %1 bytes, and the folder has room for %2 "
                                          "(keeping %3 bytes free)")
                               .arg(declared)
                               .arg(std::max<qint64>(room, 0))
                               .arg(m_limits.freeMargin));

    std::array<char, kChunk> buffer;
    for (const Planned& file : files) {
        const QFileInfo target(root + QLatin1Char('/') + file.path);
        const QString& folder = root;

        // A wrong or missing password usually fails here, and ResultOfEntryError turns it into
        // WrongPassword.
        zip_handle::Entry entry(zip_fopen_index(archive.get(), file.index, 0));
        if (!entry) {
            const int code = zip_error_code_zip(zip_get_error(archive.get()));
            return fail(ResultOfEntryError(code), file.path + QStringLiteral(": ") + archive.errorText());
        }

        // The temporary file sits in the destination folder, so the rename stays on one file
        // system. Any early return removes it, because automatic removal is switched off only
        // after a successful rename.
        QTemporaryFile out(folder + QStringLiteral("/.unzip-XXXXXX"));
        if (!out.open())
            return fail(ZipResult::CannotCreateFile, folder + QStringLiteral(": ") + out.errorString());
        for (qint64 written = 0;;) {
            const zip_int64_t got = zip_fread(entry.get(), buffer.data(), kChunk);
            if (got < 0) {
                zip_error_t* entryError = zip_file_get_error(entry.get());
                return fail(ResultOfEntryError(zip_error_code_zip(entryError)),
                            file.path + QStringLiteral(": ") + QString::fromUtf8(zip_error_strerror(entryError)));
            }
            if (got == 0)
                break;
            written += got;
            // Counting the bytes actually produced stops an entry that inflates past its declared
            // size, even though the total was checked against the declared sizes only.
            if (written > file.size)
                return fail(ZipResult::DataError, file.path + QStringLiteral(": it inflates past the %1 bytes it "
                                                                              "declares")
                                                              .arg(file.size));
            if (out.write(buffer.data(), got) != got)
                return fail(ZipResult::CannotCreateFile, out.fileName() + QStringLiteral(": ") + out.errorString());
        }
        if (!out.flush())
            return fail(ZipResult::CannotCreateFile, out.fileName() + QStringLiteral(": ") + out.errorString());
        if (file.mtime >= 0)
            out.setFileTime(QDateTime::fromSecsSinceEpoch(file.mtime), QFileDevice::FileModificationTime);
        // The permissions are set to owner read-write and read for everyone else, whatever the
        // archive recorded.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                           | QFileDevice::ReadOther);

        // rename() never replaces an existing file, so the first free name wins even against a racing writer.
        int number = 0;
        QString stored;
        for (; number < kMaxNumberedNames; ++number) {
            const QString candidate = folder + QLatin1Char('/') + (number == 0 ? target.fileName() : NumberedName(target.fileName(), number));
            // The symlink test catches a dangling link, for which exists() is false, so the file
            // is never stored through a link.
            if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink() && out.rename(candidate)) {
                out.setAutoRemove(false);
                stored = candidate;
                break;
            }
        }
        // All kMaxNumberedNames names were taken, or every rename failed.
        if (stored.isEmpty())
            return fail(ZipResult::CannotCreateFile, target.filePath() + QStringLiteral(": no free file name"));
        // Number 0 is the entry's own name; any higher number means the file was stored under a
        // different name than the archive gives.
        if (number > 0)
            Q_EMIT Warning(stored, static_cast<int>(ZipWarning::StoredUnderNumberedName));
    }
    return succeed();
}

// Only kind 0, the ZipResult codes, is known. The stored detail is added only when the code asked
// for is the last result. For example, after Unzip fails with TooLarge, asking for TooLarge
// appends the archive name and the limit that was exceeded.
QString XZip::GetErrorDescription(int kind, int code) const
{
    QString text;
    if (kind != 0)
        return QStringLiteral("Unknown error kind %1, code %2").arg(kind).arg(code);
    switch (static_cast<ZipResult>(code)) {
    case ZipResult::Success: text = QStringLiteral("Success"); break;
    case ZipResult::SourceMissing: text = QStringLiteral("The file to zip cannot be read"); break;
    case ZipResult::ArchiveMissing: text = QStringLiteral("The archive does not exist"); break;
    case ZipResult::CannotOpenArchive: text = QStringLiteral("The archive cannot be opened"); break;
    case ZipResult::CannotAddFile: text = QStringLiteral("The file cannot be added to the archive"); break;
    case ZipResult::CannotWriteArchive: text = QStringLiteral("The archive cannot be written"); break;
    case ZipResult::WrongPassword: text = QStringLiteral("Wrong password for the archive"); break;
    case ZipResult::UnsafeEntryName: text = QStringLiteral("The archive holds a file that would land outside the destination folder"); break;
    case ZipResult::CannotCreateFile: text = QStringLiteral("An unzipped file cannot be written"); break;
    case ZipResult::DataError: text = QStringLiteral("The archive's data is damaged or the password is wrong"); break;
    case ZipResult::NothingToProcess: text = QStringLiteral("Nothing to process"); break;
    case ZipResult::TooLarge: text = QStringLiteral("The archive expands past the limit"); break;
    default: return QStringLiteral("Unknown zip result %1").arg(code);
    }
    if (code == m_lastResult && !m_lastDetail.isEmpty())
        text += QStringLiteral(" (") + m_lastDetail + QLatin1Char(')');
    return text;
}

}  // namespace parcelo
