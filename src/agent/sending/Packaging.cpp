/*
 * Turns the files waiting in the OutFileLoc folders into queued system messages. MakeMail reads
 * the active rows. For each row, packRow resolves the folder (local, or fetched from FTP into a
 * per-recipient fetch folder), settles claims a broken run left, and calls packFile for each file.
 * packFile claims the file, zips or copies it into OutMailDir and adds its message to m_batch.
 * queueBatch then inserts the batch in one transaction and deletes the sources, or on failure
 * removes the archives and releases every claim. m_failure keeps the first failure of the run,
 * which MakeMail returns, and Next tells the loops whether to take the next file or row or to
 * stop.
 */
#include "agent/sending/Packaging.h"

#include "agent/components/AddressList.h"
#include "agent/components/ZipOperations.h"
#include "agent/core/LocalFiles.h"
#include "agent/core/SystemSubject.h"
#include "agent/sending/DurableFiles.h"
#include "agent/sending/MessageFile.h"
#include "agent/sending/OutMailStore.h"
#include "agent/sending/OutgoingFolders.h"
#include "agent/sending/PackNumber.h"
#include "agent/sending/PackingClaims.h"
#include "agent/sending/QueuedMessages.h"
#include "agent/transfer/frmFtp.h"
#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parcelo {
namespace {

// Below a fetch folder (FtpFetchFolder): the attachments fetched for message files not yet queued.
const QString kStashFolder = QStringLiteral(".parcelo-attachments");

// How many pack numbers a file may pass over because their archives are still in OutMailDir.
constexpr int kMostNumbersSkipped = 100;

// A batch of packed files is queued at this many files, or once it has taken
// kBatchTime: a run broken off packs at most that much again.
constexpr std::size_t kBatchFiles = 100;
// Measured with steady_clock from the moment the batch's first file was added.
constexpr std::chrono::seconds kBatchTime{1};

// What a file looked like when it was claimed: a change while it is packed means
// a writer was still at it.
struct FileState {
    // -1 until a file has been read.
    qint64 size = -1;
    QDateTime modified;

    static FileState of(const QString& path)
    {
        const QFileInfo info(path);
        return {info.size(), info.lastModified()};
    }
    bool operator==(const FileState&) const = default;
};

}  // namespace

// The line starts and ends with CR LF, so it stands on its own line in the body LoadOutMail joins.
// A blank follows the final break.
QString AttachedFileLine(const QString& fileName)
{
    return QStringLiteral("\r\nAttached File: ") + FileNameFromLocalPath(fileName) + QStringLiteral("\r\n ");
}

Packaging::Packaging(const clsMailSettings& settings, QString dbConnection, RunLogSink& log, Clock clock, XZip& zip,
                     frmFtp& ftp)
    : m_settings(settings),
      m_dbConnection(std::move(dbConnection)),
      m_log(log),
      m_clock(std::move(clock)),
      m_zip(zip),
      m_ftp(ftp)
{
}

Packaging::~Packaging() = default;

QSqlDatabase Packaging::database() const
{
    // With open set to false the named connection is returned as it is, with no attempt to open
    // it.
    return QSqlDatabase::database(m_dbConnection, false);
}

ZipOperations& Packaging::zipOperations()
{
    // The zip object is built on first use and dropped at each MakeMail. A run that copies or
    // finds nothing never builds one, and each run picks up the current ZipPswd.
    if (!m_zipOperations) {
        m_zipOperations = std::make_unique<ZipOperations>(m_zip, m_settings.ZipPswd,
                                                          [this](const QString& text) { m_log.WriteLog(text); });
    }
    return *m_zipOperations;
}

void Packaging::fail(const Status& failure)
{
    // Only the first failure of a run is kept. Later ones are logged by their callers.
    if (m_failure.ok())
        m_failure = failure;
}

Status Packaging::outMailDirUsable() const
{
    const QString dir = m_settings.OutMailDir.trimmed();
    // An empty setting is loaded as "/": packages are never written to the root.
    if (dir.isEmpty() || dir == QLatin1String("/"))
        return Status::failure(-1, QStringLiteral("The outgoing mail directory (OutMailDir) is not set: no file is packed"));
    // A path that is missing, or that names a file, stops all packing.
    if (!QFileInfo(dir).isDir())
        return Status::failure(-1, QStringLiteral("The outgoing mail directory ") + m_settings.OutMailDir +
                                       QStringLiteral(" does not exist: no file is packed"));
    return Status::success();
}

Status Packaging::MakeMail()
{
    // One clock reading serves the whole run: subjects, DatePrepared and the settle check all use
    // it.
    m_now = m_clock();
    m_failure = Status::success();
    m_zipOperations.reset();
    m_batch.clear();

    std::vector<OutFileLocRow> rows;
    if (const Status read = ReadOutFileLoc(database(), rows); !read.ok()) {
        m_log.WriteLog(QStringLiteral("Error During MakeMail ") + SignedDecimal(read.number()));
        m_log.WriteLog(read.description());
        return read;
    }
    // Without active rows, OutMailDir is not checked at all.
    if (rows.empty())
        return Status::success();
    m_log.WriteLog(QStringLiteral("Making Mail"));
    if (const Status usable = outMailDirUsable(); !usable.ok()) {
        m_log.WriteLog(usable.description());
        return usable;
    }
    for (const OutFileLocRow& row : rows) {
        m_log.WriteLog(row.Filedir + row.fileext + row.email);
        // Next::Row only ends that row's files, while Next::Stop ends the run.
        if (packRow(row) == Next::Stop)
            break;
    }
    return m_failure;
}

Packaging::Next Packaging::packRow(const OutFileLocRow& row)
{
    const AddressList recipients = ParseAddressList(row.email);
    // An unreadable or empty recipient skips only this row. The failure is still returned by
    // MakeMail.
    if (!recipients.ok() || recipients.addresses.isEmpty()) {
        m_log.WriteLog((recipients.ok() ? QStringLiteral("No recipient address is set")
                                        : QStringLiteral("The recipient address \"") + recipients.unreadable +
                                              QStringLiteral("\" cannot be read")) +
                       QStringLiteral(": the files of ") + row.Filedir + QStringLiteral(" wait"));
        fail(Status::failure(-1, QStringLiteral("Unreadable recipient of ") + row.Filedir));
        return Next::Row;
    }

    QString folder;
    QStringList names;
    // If AlowFtp is not 1, or the FTP login fails, folder stays empty and no file of this row is
    // packed.
    if (const std::optional<QString> remote = FtpFolderOf(row.Filedir)) {
        bool usable = false;
        if (m_settings.AlowFtp == 1)
            names = fetchFtpFolder(*remote, row, usable);
        if (usable)
            folder = fetchFolderOf(row.email);
    } else {
        folder = AddTrailingBackslash(row.Filedir);
        if (folder.isEmpty()) {
            m_log.WriteLog(QStringLiteral("No folder is set: nothing is packed from this row"));
        } else if (QFileInfo(folder).canonicalFilePath() == QFileInfo(m_settings.OutMailDir.trimmed()).canonicalFilePath()) {
            m_log.WriteLog(QStringLiteral("The folder ") + folder +
                           QStringLiteral(" is the outgoing mail directory: its files are not packed"));
            folder.clear();
        } else {
            const ClaimArea area(folder);
            // Claims a broken run left are resolved first: queued files are finished and the
            // others are released to be packed again.
            settleClaims(area, false);
            const FolderListing listing = ListWaitingFiles(folder, row.fileext, m_now);
            for (const QString& name : listing.recent)
                m_log.WriteLog(name + QStringLiteral(" changed in the last %1 seconds: it waits for the next run")
                                          .arg(kSettleTime.count()));
            names = listing.names;
        }
    }

    m_log.WriteLog(QStringLiteral("Found ") + SignedDecimal(names.size()) + QStringLiteral(" Files"));
    // This area is built for an empty folder as well. With no names the loop does nothing and only
    // the batch and tidy calls run.
    const ClaimArea area(folder);
    const qsizetype count = names.size();
    Next next = Next::File;
    // The loop ends on Next::Row or Next::Stop. The files packed so far are still queued below.
    for (qsizetype i = 0; i < count && next == Next::File; ++i)
        next = packFile(area, names.at(i), row.email);
    // A batch never spans folders: a file of a later folder sent as it is under
    // the same name finds this one's message queued, and waits for it.
    if (queueBatch(area) == Next::Stop)
        next = Next::Stop;
    area.tidy();
    // rmdir only removes empty folders, so files or stashes still waiting keep their folders.
    if (FtpFolderOf(row.Filedir)) {
        // What is left of a fetch folder once everything in it is packed.
        const QString fetched = fetchFolderOf(row.email);
        QDir().rmdir(fetched + kStashFolder);
        QDir().rmdir(fetched);
        // Removing the trailing "/" makes path() give the parent of the fetch folder. That parent
        // goes once no other recipient's fetch folder is left.
        QDir().rmdir(QFileInfo(fetched.chopped(1)).path());
    }
    return next;
}

QString Packaging::fetchFolderOf(const QString& email) const
{
    return FtpFetchFolder(m_settings.OutMailDir.trimmed(), email);
}

QStringList Packaging::fetchFtpFolder(const QString& remoteText, const OutFileLocRow& row, bool& usable)
{
    usable = false;
    const QString fetched = fetchFolderOf(row.email);
    if (!QDir().mkpath(fetched)) {
        m_log.WriteLog(QStringLiteral("Cannot make the folder ") + fetched + QStringLiteral(": the FTP files wait"));
        fail(Status::failure(-1, QStringLiteral("Cannot make ") + fetched));
        return {};
    }
    const QString login = m_ftp.LogIn(m_settings.ftpHostName, m_settings.ftpUserName, m_settings.ftpPassword);
    // LogIn returns error text on failure. The files then wait, and no failure is recorded for
    // MakeMail.
    if (!login.isEmpty()) {
        m_log.WriteLog(login);
        return {};
    }
    usable = true;
    const ClaimArea area(fetched);
    // With messageFiles true, ".eml" claims are checked against queued messages rather than
    // attachments.
    settleClaims(area, true);

    // Files fetched by an earlier run and not packed yet come first.
    QStringList candidates = ListWaitingFiles(fetched, QString(), QDateTime()).names;
    QString remote = AddTrailingSlash(remoteText);
    QStringList listed;
    // If the listing fails, only files fetched earlier are handled.
    if (const QString list = m_ftp.getList(remote, row.fileext, listed); !list.isEmpty()) {
        m_log.WriteLog(list);
    } else {
        for (const QString& name : std::as_const(listed)) {
            if (!IsPlainFileName(name)) {
                m_log.WriteLog(QStringLiteral("The FTP folder lists \"") + name +
                               QStringLiteral("\", which is no plain file name: it is not fetched"));
                continue;
            }
            // An unpacked file fetched earlier under this name would be overwritten, so the
            // server's copy waits.
            if (QFileInfo::exists(fetched + name)) {
                m_log.WriteLog(name + QStringLiteral(" waits on the server: a file of that name fetched earlier is not packed yet"));
                continue;
            }
            // An empty answer means the file was fetched and moved to the server's "Archive/"
            // subfolder.
            const QString got = m_ftp.getFile(remote + name, fetched + name, remote + QStringLiteral("Archive/") + name);
            if (!got.isEmpty()) {
                m_log.WriteLog(got);
                // The server kept its file (or its move failed): it is fetched again next time.
                QFile::remove(fetched + name);
                continue;
            }
            candidates << name;
        }
    }

    QStringList names;
    for (const QString& name : std::as_const(candidates)) {
        // Message files are queued by MakeMailFromMessageFile with the remote folder. Only the
        // other files are returned for packing.
        if (isMessageFile(name))
            MakeMailFromMessageFile(fetched + name, remote);
        else
            names << name;
    }
    (void)m_ftp.LogOut();
    return names;
}

bool Packaging::isMessageFile(const QString& name) const
{
    const QString trimmed = name.trimmed();
    // The suffix check is case-sensitive: "A.EML" is packed as an ordinary file. Surrounding
    // blanks are ignored.
    return trimmed.size() > 3 && trimmed.endsWith(QLatin1String(".eml"));
}

Packaging::Next Packaging::packFile(const ClaimArea& area, const QString& name, const QString& email)
{
    const QString outDir = m_settings.OutMailDir.trimmed();
    const bool archived = m_settings.ArchiveYN;
    const QueuedMessages queued(database());

    // Without archiving, the file is copied under its own name into OutMailDir. It waits while a
    // queued message still sends that path, and also when the check fails.
    if (!archived) {
        const Answer taken = queued.waitsToSend(outDir + name);
        if (!taken.status.ok() || taken.yes) {
            m_log.WriteLog(name + QStringLiteral(" waits: the message that sends ") + outDir + name +
                           QStringLiteral(" has not gone yet"));
            if (!taken.status.ok())
                m_log.WriteLog(taken.status.description());
            return Next::File;
        }
    }

    const PackNumberStore counter(database());
    QString archive;
    // Every pass uses up a pack number. Example: with kMostNumbersSkipped at 100, up to 101
    // numbers are tried before the row gives up.
    for (int skipped = 0;; ++skipped) {
        const PackNumberResult pack = counter.NextPackNum();
        m_log.WriteLog(QStringLiteral("Next Pack NUm ") + pack.number);
        if (pack.number.isEmpty()) {
            m_log.WriteLog(QStringLiteral("Error During NextPackNum ") + SignedDecimal(pack.status.number()));
            m_log.WriteLog(pack.status.description());
            fail(pack.status);
            return Next::Row;
        }
        archive = ArchiveName(m_settings.OutMailPrfx, pack.number, m_settings.AttExtention);
        // Without archiving, the archive name is never written, so the first number is used.
        if (!archived || !QFileInfo::exists(outDir + archive))
            break;
        m_log.WriteLog(QStringLiteral("The archive ") + archive + QStringLiteral(" is in the outgoing mail directory already: the next number is taken"));
        if (skipped == kMostNumbersSkipped) {
            fail(Status::failure(-1, QStringLiteral("No free archive name")));
            return Next::Row;
        }
    }
    // The prefix and extension come from the settings, so the name is checked before anything is
    // written with it.
    if (archived && !IsPlainFileName(archive)) {
        m_log.WriteLog(QStringLiteral("The archive name ") + archive +
                       QStringLiteral(" would leave the outgoing mail directory: no file is packed"));
        fail(Status::failure(-1, QStringLiteral("Unusable archive name ") + archive));
        return Next::Stop;
    }

    const OutMailStore store(database());
    // The batch's messages take the ids after the last stored one, in order.
    const qint32 stored = store.GetNextOutMailId();
    // The id is a prediction: the next stored id plus the files already batched. Example: a stored
    // next id of 42 with two files batched gives 44.
    const qint32 id = stored == 0 ? 0 : stored + static_cast<qint32>(m_batch.size());
    m_log.WriteLog(QStringLiteral("Next lnextid") + SignedDecimal(id));
    if (id == 0) {
        m_log.WriteLog(QStringLiteral("Error.Cannot insert data in OutMail table"));
        fail(Status::failure(-1, QStringLiteral("Cannot choose the message id")));
        return Next::Stop;
    }

    // The claim's tag records the id and the archive (empty when copying). This lets settleClaims
    // tell later whether this file's message was queued.
    Claim claim{{id, archived ? archive : QString()}, name};
    if (const Status claimed = area.claim(name, claim.tag); !claimed.ok()) {
        m_log.WriteLog(name + QStringLiteral(" cannot be packed now: ") + claimed.description());
        fail(claimed);
        return Next::File;
    }
    const QString source = area.pathOf(claim);
    // The snapshot is taken after claiming and compared once packing is done.
    const FileState before = FileState::of(source);

    const QString attachment = outDir + (archived ? archive : name);
    Status packed = archived ? zipOperations().ZipFile(source, attachment) : CopyIntoPlace(source, attachment);
    // The attachment's data is flushed before any message can name it.
    if (packed.ok())
        packed = SyncContent(attachment);
    if (!packed.ok()) {
        if (archived) {
            // Only the archive is removed on failure. A copy failure is logged instead.
            RemoveWithLeftovers(attachment);
        } else {
            m_log.WriteLog(QStringLiteral("Error During MakeMail ") + SignedDecimal(packed.number()));
            m_log.WriteLog(packed.description());
        }
        releaseClaim(area, claim);
        fail(packed);
        return Next::File;
    }
    // A file changed during packing is released without recording a failure.
    if (!(FileState::of(source) == before)) {
        if (archived)
            RemoveWithLeftovers(attachment);
        m_log.WriteLog(name + QStringLiteral(" changed while it was packed: it waits for the next run"));
        releaseClaim(area, claim);
        return Next::File;
    }

    NewOutMail mail;
    mail.FromAddress = m_settings.DefMailAddr;
    mail.ToAddress = email;
    mail.Subject = DataSubject(m_settings.SystemMailPrefix, m_settings.OutMailPrfx, m_now, name);
    mail.DatePrepared = m_now;
    mail.System = 1;
    mail.lines = {AttachedFileLine(name)};
    mail.attachments = {attachment + QLatin1Char(' ')};
    // The batch timer starts with its first file.
    if (m_batch.empty())
        m_batchStart = std::chrono::steady_clock::now();
    m_batch.push_back({claim, std::move(mail), attachment});
    // Example: the 100th file queues the batch, as does any file added 1 s or more after the
    // first.
    if (m_batch.size() >= kBatchFiles || std::chrono::steady_clock::now() - m_batchStart >= kBatchTime)
        return queueBatch(area);
    return Next::File;
}

Packaging::Next Packaging::queueBatch(const ClaimArea& area)
{
    if (m_batch.empty())
        return Next::File;
    std::vector<Packed> batch = std::move(m_batch);
    // Clearing makes sure m_batch is empty after the move.
    m_batch.clear();
    const bool archived = m_settings.ArchiveYN;

    // The archives' data is on the disk already; their names in OutMailDir go
    // with one sync before any message names them.
    Status queued = SyncFolder(m_settings.OutMailDir.trimmed());
    std::vector<qint32> ids;
    if (queued.ok()) {
        QSqlDatabase db = database();
        const OutMailStore store(db);
        if (!db.transaction())
            queued = SqlFailure(db.lastError(), QStringLiteral("Cannot begin the transaction"));
        for (const Packed& packed : batch) {
            if (!queued.ok())
                break;
            // The ids are collected in batch order. They are only read after every insert and the
            // commit have succeeded.
            const QueueResult one = store.Insert(packed.mail);
            queued = one.status;
            ids.push_back(one.Message_Id);
        }
        if (queued.ok() && !db.commit())
            queued = SqlFailure(db.lastError(), QStringLiteral("Cannot commit the messages"));
        if (!queued.ok())
            db.rollback();
    }
    // On failure every file of the batch goes back to its folder, and Next::Stop ends the whole
    // run.
    if (!queued.ok()) {
        m_log.WriteLog(QStringLiteral("Error.Cannot insert data in OutMail table"));
        m_log.WriteLog(queued.description());
        m_log.WriteLog(QStringLiteral("%1 packed file(s) go back to %2 for the next run")
                           .arg(batch.size())
                           .arg(area.folder()));
        for (const Packed& packed : batch) {
            if (archived)
                RemoveWithLeftovers(packed.attachment);
            releaseClaim(area, packed.claim);
        }
        fail(queued);
        return Next::Stop;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        Claim& claim = batch[i].claim;
        // The id Insert chose can differ from packFile's prediction. The tag is then moved to the
        // real id, and a failed move is only logged.
        if (ids[i] != claim.tag.id) {
            if (const Status moved = area.retag(claim, {ids[i], claim.tag.archive}); !moved.ok())
                m_log.WriteLog(moved.description());
        }
        finishClaim(area, claim);
    }
    return Next::File;
}

void Packaging::releaseClaim(const ClaimArea& area, const Claim& claim)
{
    // A claim that cannot be released stays in the claim area, and the next run's settleClaims
    // deals with it.
    if (const Status released = area.release(claim); !released.ok())
        m_log.WriteLog(claim.name + QStringLiteral(" stays in ") + area.pathOf(claim) +
                       QStringLiteral(" until the next run: ") + released.description());
}

void Packaging::finishClaim(const ClaimArea& area, const Claim& claim)
{
    // The message is queued: the source goes. What cannot go now goes with the next run.
    const DeleteResult deleted = DeleteFileIfExists(area.pathOf(claim));
    // The claim is only finished once the source is gone. Otherwise the next run finds the message
    // queued and finishes it.
    const Status finished = deleted.status.ok() ? area.finish(claim) : deleted.status;
    if (!finished.ok())
        m_log.WriteLog(claim.name + QStringLiteral(" is queued but its file stays until the next run: ") +
                       finished.description());
}

void Packaging::removeStrayArchive(const QString& archive)
{
    const QString path = m_settings.OutMailDir.trimmed() + archive;
    const Answer attached = QueuedMessages(database()).isAttached(path);
    // The archive is only removed when the queue answers that no message attaches it. An unknown
    // answer keeps it.
    if (attached.status.ok() && !attached.yes)
        RemoveWithLeftovers(path);
}

void Packaging::settleClaims(const ClaimArea& area, bool messageFiles)
{
    const QString outDir = m_settings.OutMailDir.trimmed();
    const QueuedMessages queued(database());
    for (const Claim& claim : area.leftovers()) {
        // A claim with no name is finished without any check.
        if (claim.name.isEmpty()) {
            (void)area.finish(claim);
            continue;
        }
        const QString path = area.pathOf(claim);
        const bool message = messageFiles && isMessageFile(claim.name);
        Answer done;
        if (message) {
            QFile file(path);
            // A file that cannot be opened is parsed as empty bytes.
            const MessageFile parsed = ParseMessageFile(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            // A message-file claim is matched by sender, recipient and subject under the tag's id.
            // Other files are matched by their attachment path in OutMailDir.
            done = queued.isMessage(claim.tag.id, parsed.from, parsed.to, parsed.subject);
        } else {
            done = queued.hasAttachment(claim.tag.id, outDir + (claim.tag.archive.isEmpty() ? claim.name : claim.tag.archive));
        }
        if (!done.status.ok()) {
            m_log.WriteLog(claim.name + QStringLiteral(" stays in ") + path + QStringLiteral(": ") + done.status.description());
            continue;
        }
        if (done.yes) {
            m_log.WriteLog(claim.name + QStringLiteral(" was queued by a run that broke off: its packing is finished"));
            if (message) {
                // A queued message file is moved into OutMailDir, and its stash of fetched
                // attachments is removed.
                keepMessageFile(path);
                QDir(attachmentStash(area.folder() + claim.name)).removeRecursively();
            }
            finishClaim(area, claim);
            continue;
        }
        m_log.WriteLog(claim.name + QStringLiteral(" was being packed by a run that broke off: it is packed again"));
        // If the message was not queued, what the broken run wrote into OutMailDir is removed
        // before the file is released to be packed again.
        if (!claim.tag.archive.isEmpty())
            removeStrayArchive(claim.tag.archive);
        else if (!message)
            RemoveLeftoversOf(outDir + claim.name);
        releaseClaim(area, claim);
    }
}

void Packaging::keepMessageFile(const QString& path)
{
    const QString kept = m_settings.OutMailDir.trimmed() + FileNameFromLocalPath(path);
    // A file of the same name already in OutMailDir is replaced. A failed move is only logged.
    if (const Status moved = MoveReplacing(path, kept); !moved.ok())
        m_log.WriteLog(moved.description());
}

QString Packaging::attachmentStash(const QString& messageFilePath) const
{
    const QFileInfo info(messageFilePath);
    // Example: "/f/a.eml" gives "/f/.parcelo-attachments/a.eml/".
    return info.path() + QLatin1Char('/') + kStashFolder + QLatin1Char('/') + info.fileName() + QLatin1Char('/');
}

}  // namespace parcelo
