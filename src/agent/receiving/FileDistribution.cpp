/*
 * Runs a distribution pass over stored received rows. Other mail is logged, marked handled and
 * checked for the FTP probe file. System mail is then read with the folder table and handled
 * message by message according to its subject kind. A data message is marked begun and its
 * archives are delivered. It is marked handled only when no file has to wait. A folder that fails
 * is held for the rest of the pass in m_heldFolders.
 */
#include "agent/receiving/FileDistribution.h"

#include "agent/components/ZipOperations.h"
#include "agent/core/LocalFiles.h"
#include "agent/receiving/ArchiveDelivery.h"
#include "common/database/Durability.h"
#include "agent/receiving/ReceivedSubject.h"
#include "agent/transfer/frmFtp.h"
#include "common/database/DbValues.h"

#include <QDir>
#include <QSqlDatabase>

#include <algorithm>

namespace parcelo {

FileDistribution::FileDistribution(const clsMailSettings& settings, QString dbConnection, RunLogSink& log,
                                   Clock clock, XZip& zip, frmFtp& ftp)
    : m_settings(settings),
      m_dbConnection(std::move(dbConnection)),
      m_log(log),
      m_clock(std::move(clock)),
      m_zip(zip),
      m_ftp(ftp)
{
}

// Successful statuses are passed in too and ignored, so every store call can be wrapped in this.
void FileDistribution::logError(const Status& failure)
{
    if (failure.ok())
        return;
    m_log.WriteLog(QStringLiteral("Error during distribution files"));
    m_log.WriteLog(QStringLiteral("ERROR: ") + SignedDecimal(failure.number()));
    m_log.WriteLog(failure.description());
}

void FileDistribution::DistributeFiles(const QDateTime& runStart)
{
    m_log.ShowStatus(QStringLiteral("Distributing Files"));
    const DistributionStore store(database());
    // Held folders are forgotten at each pass, so a folder that failed in an earlier run is tried
    // again.
    m_heldFolders.clear();
    distributeOtherMail(store, runStart);
    // The password is the one of this run's settings, loaded after the wiring.
    ZipOperations zip(m_zip, m_settings.ZipPswd, [this](const QString& line) { m_log.WriteLog(line); });
    distributeSystemMail(store, runStart, zip);
}

void FileDistribution::distributeOtherMail(const DistributionStore& store, const QDateTime& runStart)
{
    QList<ReceivedMessage> messages;
    if (const Status read = store.OtherMail(messages); !read.ok()) {
        logError(read);
        return;
    }
    const QString attachDir = AddTrailingSlash(m_settings.AttachDir);
    for (const ReceivedMessage& message : std::as_const(messages)) {
        // Logging and marking run once per attachment row; a message without attachments has one
        // empty row, so it is still logged and marked.
        for (const QString& attachment : message.attachments) {
            logError(store.LogReceived(message.messageId, runStart, message.sender, message.subject));
            logError(store.MarkHandled(message.messageId, 1, m_clock()));
            probeFtp(attachment, attachDir);
        }
    }
}

void FileDistribution::probeFtp(const QString& attachment, const QString& attachDir)
{
    m_log.WriteLog(QStringLiteral("trying to ftp"));
    // Both sides in one form: "a//b/./c" and "a/b/c" name the same file.
    if (attachment.isEmpty() ||
        QDir::cleanPath(attachment) != QDir::cleanPath(attachDir + QLatin1String(kFtpProbeName)))
        return;
    m_log.WriteLog(attachment);
    // A non-empty text from LogIn is taken as failure: nothing is uploaded and no LogOut follows.
    if (!m_ftp.LogIn(m_settings.ftpHostName, m_settings.ftpUserName, m_settings.ftpPassword).isEmpty())
        return;
    const QString put = m_ftp.putFile(attachment, QLatin1String(kFtpProbeRemote),
                                      attachDir + QStringLiteral("Archive/") + QLatin1String(kFtpProbeName));
    if (!put.isEmpty())
        m_log.WriteLog(put);
    m_log.WriteLog(m_ftp.LogOut());
}

void FileDistribution::distributeSystemMail(const DistributionStore& store, const QDateTime& runStart,
                                            ZipOperations& zip)
{
    QList<ReceivedMessage> messages;
    QList<Destination> destinations;
    Status read = store.SystemMail(messages);
    if (read.ok())
        read = store.Destinations(destinations);
    if (!read.ok()) {
        // Without the folder table no file can be placed where it belongs: every row waits.
        logError(read);
        return;
    }
    ArchiveDelivery delivery(zip, m_log);
    for (const ReceivedMessage& message : std::as_const(messages)) {
        // A message's rows after its files began to be placed need no sync of
        // their own: lost in a power cut, the row is handled again, its files are
        // recognised in place (the begun mark is synced), its confirmations are
        // made again. The next message's begun mark syncs them along.
        const QDateTime now = m_clock();
        const ReceivedSubject subject = ReadReceivedSubject(message.subject);
        // Only data messages are marked begun. When the mark cannot be written, the message is
        // skipped unmarked and read again next run.
        if (subject.kind == ReceivedSubject::Kind::Data && !markBegun(store, message))
            continue;
        const DeferredSync deferred(database());
        int status = 1;
        switch (subject.kind) {
        case ReceivedSubject::Kind::Data: {
            QString folder = getPathFromSubject(subject.code, destinations);
            // A code without an InFileLoc row falls back to InSysMailDir. When that is blank too,
            // Deliver reports NoFolder and the message waits.
            if (folder.isEmpty())
                folder = m_settings.InSysMailDir.trimmed();
            if (!placeFiles(store, message, subject.code, folder, runStart, delivery))
                continue;  // not marked: the next run places its files
            // A data row already acknowledged (FASent) ends at Status 2, others at 1, which is
            // what Acknowledgements later reads as handled but unanswered.
            if (message.faSent)
                status = 2;
            break;
        }
        case ReceivedSubject::Kind::Acknowledgement:
            // Runs once per attachment row. ConfirmSent changes only Status 2 rows, so a repeat
            // for the same reference changes nothing more.
            for (qsizetype row = 0; row < message.attachments.size(); ++row) {
                logError(store.LogConfirmation(message.messageId, runStart, message.sender, subject.reference));
                logError(store.ConfirmSent(subject.reference, subject.answered));
            }
            break;
        case ReceivedSubject::Kind::Other:
            break;
        }
        logError(store.MarkHandled(message.messageId, status, now));
    }
}

QSqlDatabase FileDistribution::database() const
{
    // The connection is looked up without being opened (open = false) and used as it stands.
    return QSqlDatabase::database(m_dbConnection, false);
}

bool FileDistribution::markBegun(const DistributionStore& store, const ReceivedMessage& message)
{
    const bool hasFiles = std::any_of(message.attachments.cbegin(), message.attachments.cend(),
                                      [](const QString& a) { return !a.trimmed().isEmpty(); });
    // No mark is written for a message without a non-blank attachment. One already begun keeps its
    // earlier mark, so its files are still treated as possibly in place.
    if (!hasFiles || message.begun)
        return true;
    // Synced, unlike the rows that follow it: unmarked, an interruption could
    // not be told apart from a first placing.
    if (const Status begun = store.MarkBegun(message.messageId, m_clock()); !begun.ok()) {
        logError(begun);
        return false;
    }
    return true;
}

bool FileDistribution::placeFiles(const DistributionStore& store, const ReceivedMessage& message, const QString& code,
                                  const QString& folder, const QDateTime& runStart, ArchiveDelivery& delivery)
{
    QString waitReason;
    for (const QString& attachment : message.attachments) {
        logError(store.LogReceived(message.messageId, runStart, message.sender, message.subject));
        // Every attachment row is logged as received even after a wait reason is set; only
        // delivery stops.
        if (attachment.trimmed().isEmpty() || !waitReason.isEmpty())
            continue;
        // Example: if message 5 fails on folder F, messages 6 and 7 for F are not tried this pass,
        // so neither lands ahead of 5.
        if (m_heldFolders.contains(folder)) {
            waitReason = QStringLiteral("an earlier message for its folder could not be placed");
            continue;
        }
        switch (delivery.Deliver(attachment, folder, message.begun)) {
        case ArchiveDelivery::Outcome::Placed:
        // A missing or refused archive does not hold the message back: placeFiles returns true and
        // the message goes on to be marked handled.
        case ArchiveDelivery::Outcome::NoArchive:
        case ArchiveDelivery::Outcome::Refused:
            break;
        case ArchiveDelivery::Outcome::NoFolder:
            waitReason = QStringLiteral("no folder for subject code ") + code +
                         QStringLiteral(" (no InFileLoc row, and InSysMailDir is empty)");
            break;
        case ArchiveDelivery::Outcome::FolderFailed:
            m_heldFolders.insert(folder);
            waitReason = QStringLiteral("its folder ") + folder + QStringLiteral(" cannot take its files");
            break;
        }
    }
    if (waitReason.isEmpty())
        return true;
    m_log.WriteLog(QStringLiteral("Message") + SignedDecimal(message.messageId) +
                   QStringLiteral(" waits for the next run: ") + waitReason);
    return false;
}

}  // namespace parcelo
