#pragma once

#include <QObject>
#include <QString>

namespace parcelo {

// Results of Zip() and Unzip(); 0 is success.
enum class ZipResult : int {
    Success = 0,
    SourceMissing = 1,       // the file to process does not exist or cannot be read
    ArchiveMissing = 2,      // the archive to unzip does not exist
    CannotOpenArchive = 3,   // not a zip archive, or unreadable
    CannotAddFile = 4,       // libzip refused the file or the encryption
    CannotWriteArchive = 5,  // writing the archive failed (folder missing, disk full, ...)
    WrongPassword = 6,       // the archive is encrypted and the password does not open it
    UnsafeEntryName = 7,     // an entry would land outside the destination folder
    CannotCreateFile = 8,    // the destination folder or an unpacked file cannot be written
    DataError = 9,           // an entry's data is damaged (CRC or decompression error)
    NothingToProcess = 10,   // no file to process, archive or destination folder was set
    TooLarge = 11,           // the archive holds more entries, or expands to more bytes, than the limits allow
};

// What one Unzip() may write. An archive that declares more entries or more
// bytes than these is refused before anything is written (TooLarge), and so is
// one whose entry inflates past the size it declares (DataError): a small
// archive never fills the disk. Expanded bytes are also held to the free space
// of the destination less `freeMargin`; an archive that does not fit there now
// fails as a folder that cannot take its files (CannotCreateFile), so that it
// can be unpacked once space is freed.
struct UnzipLimits {
    qint64 expandedBytes = qint64(4) * 1024 * 1024 * 1024;  // the files of one archive together
    qint64 entries = 10000;                                  // entries of one archive, folders included
    qint64 freeMargin = qint64(64) * 1024 * 1024;            // left free in the destination's file system
};

// Warning codes of the Warning signal.
enum class ZipWarning : int {
    // An unpacked file was stored under a numbered name because its own was taken.
    StoredUnderNumberedName = 1,
};

// The zip component: one file per archive, AES-256 encrypted with the password;
// unzipping reads those and archives encrypted the traditional PKWARE way.
// Operations block until done; Warning is emitted during an operation, on the
// caller's thread.
class XZip : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Gives every property its fixed starting value so nothing carries over from
    // the previous operation: the password as given, no file to process, no
    // archive, no destination folder. The component has no filters, so none
    // can carry over either.
    void SetDefaultProperties(const QString& password);

    // The one file that Zip() packs (full path).
    void setFileToProcess(const QString& path) { m_fileToProcess = path; }
    // The archive Zip() writes (replacing one of that name) or Unzip() reads; any extension.
    void setArchiveName(const QString& path) { m_archiveName = path; }
    // The folder Unzip() writes into, created when missing; a trailing "/" is allowed.
    void setDestinationFolder(const QString& path) { m_destinationFolder = path; }
    // What Unzip() may write; the defaults unless set. SetDefaultProperties keeps them.
    void setUnzipLimits(const UnzipLimits& limits) { m_limits = limits; }

    [[nodiscard]] const QString& password() const { return m_password; }
    [[nodiscard]] const QString& fileToProcess() const { return m_fileToProcess; }
    [[nodiscard]] const QString& archiveName() const { return m_archiveName; }
    [[nodiscard]] const QString& destinationFolder() const { return m_destinationFolder; }


    // Packs the file to process alone (under its own name, without folders) into
    // the archive, AES-256 encrypted when a password is set. The archive appears
    // whole or not at all. Returns a ZipResult code.
    [[nodiscard]] int Zip();

    // Unpacks every file of the archive into the destination folder, streaming
    // each entry to disk. A file lands in the folder itself under its own name,
    // whatever folders its entry name carries ("in/a/b.csv" lands as "b.csv");
    // nothing is written when any entry name would leave the folder (a ".." part,
    // an absolute name). A file never replaces an existing one: it gets a numbered name
    // (NumberedName: "a(1).csv") and a Warning. A file is only given its name once its
    // data checked out, so a wrong password or damaged data leaves no partial
    // file. An archive past the UnzipLimits is refused with nothing written.
    // Returns a ZipResult code.
    [[nodiscard]] int Unzip();

    // The text for a result code; `kind` 0 is the only kind (Zip/Unzip results).
    // For the code the last operation returned, the text also names the file and
    // the reason it failed.
    [[nodiscard]] QString GetErrorDescription(int kind, int code) const;

Q_SIGNALS:
    void Warning(const QString& fileName, int code);

private:
    int fail(ZipResult result, const QString& detail);
    [[nodiscard]] int succeed();

    QString m_password;
    QString m_fileToProcess;
    QString m_archiveName;
    QString m_destinationFolder;
    UnzipLimits m_limits;
    int m_lastResult = 0;
    QString m_lastDetail;
};

}  // namespace parcelo
