#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"
#include "agent/sending/OutMailStore.h"
#include "agent/sending/PackingClaims.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace parcelo {

class XZip;
class ZipOperations;
class frmFtp;
struct OutFileLocRow;

// The text of a packed file's message: CR LF, "Attached File: ", the name, CR LF and one blank.
[[nodiscard]] QString AttachedFileLine(const QString& fileName);

// Outgoing packaging: every file waiting in an active OutFileLoc folder becomes
// one queued system-mail message (status 0) with one text line and one
// attachment, the file zipped alone into OutMailDir (ArchiveYN) or copied there.
//
// The order for each file is what makes it safe: the file is claimed (moved
// aside, see PackingClaims.h), packed into OutMailDir and flushed to disk, its
// message queued in one transaction, and only then deleted. Files go in
// batches (up to kBatchFiles, or what a second packs): their archives' folder
// entries are synced once and their messages queued in one transaction, so a
// batch costs two syncs where each file cost two. A file that cannot
// be packed (zip, copy or store failure) goes back where it was, with no message
// and no archive, and the next run tries again. A broken run's claims are
// settled at the start of each folder.
//
// FTP folders (AlowFtp 1) are fetched into a folder of their own below
// OutMailDir, one per recipient, each file moved into the remote "Archive/"
// folder as it is fetched; from there they are packed like a local folder's.
// Message files (".eml") become the message they describe.
//
// Files changed within kSettleTime of the run's time may still be being written:
// they wait for the next run.
class Packaging {
public:
    // `settings` is read when MakeMail runs (it is filled by then), `clock` gives the run's time.
    Packaging(const clsMailSettings& settings, QString dbConnection, RunLogSink& log, Clock clock, XZip& zip,
              frmFtp& ftp);
    ~Packaging();
    Packaging(const Packaging&) = delete;
    Packaging& operator=(const Packaging&) = delete;

    // Packs every waiting file. A failure the run should end with an error
    // status for (the store refused, a zip failed, OutMailDir is unusable) is
    // returned after it has been logged; FTP failures are only logged.
    [[nodiscard]] Status MakeMail();

    // Makes the message a message file describes, the file to attach fetched
    // from `remoteFolder` (and moved into its "Archive/" folder). Returns "OK",
    // or what failed. Once handled (queued, or refused for a reason that will
    // not go away) the message file is kept in OutMailDir; when the message
    // could not be made for now (a fetch, a zip or the store failed) it stays
    // where it is for the next run.
    QString MakeMailFromMessageFile(const QString& filePath, const QString& remoteFolder);

private:
    enum class Next { File, Row, Stop };  // go on with the next file, the next row, or end MakeMail

    [[nodiscard]] QSqlDatabase database() const;
    [[nodiscard]] Status outMailDirUsable() const;
    [[nodiscard]] Next packRow(const OutFileLocRow& row);
    [[nodiscard]] QStringList fetchFtpFolder(const QString& remoteText, const OutFileLocRow& row, bool& usable);
    [[nodiscard]] QString fetchFolderOf(const QString& email) const;
    [[nodiscard]] Next packFile(const ClaimArea& area, const QString& name, const QString& email);
    // Queues the batch's messages in one transaction, their archives' folder
    // entries synced first, and then lets their files go. On a failure every
    // file of the batch goes back and its archive is removed.
    [[nodiscard]] Next queueBatch(const ClaimArea& area);
    void settleClaims(const ClaimArea& area, bool messageFiles);
    [[nodiscard]] bool isMessageFile(const QString& name) const;
    void releaseClaim(const ClaimArea& area, const Claim& claim);
    void finishClaim(const ClaimArea& area, const Claim& claim);
    void keepMessageFile(const QString& path);
    [[nodiscard]] QString attachmentStash(const QString& messageFilePath) const;
    [[nodiscard]] QString refuseMessageFile(const QString& filePath, const QString& reason);
    void removeStrayArchive(const QString& archive);
    void fail(const Status& failure);
    [[nodiscard]] ZipOperations& zipOperations();

    const clsMailSettings& m_settings;
    QString m_dbConnection;
    RunLogSink& m_log;
    Clock m_clock;
    XZip& m_zip;
    frmFtp& m_ftp;

    // A file packed into OutMailDir and claimed, its message not queued yet.
    struct Packed {
        Claim claim;
        NewOutMail mail;
        QString attachment;
    };

    // Of the MakeMail call under way:
    QDateTime m_now;
    std::vector<Packed> m_batch;
    std::chrono::steady_clock::time_point m_batchStart;
    std::unique_ptr<ZipOperations> m_zipOperations;
    Status m_failure;
};

}  // namespace parcelo
