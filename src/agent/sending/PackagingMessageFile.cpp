// The message files of FTP folders: Packaging::MakeMailFromMessageFile.
#include "agent/sending/Packaging.h"

#include "agent/components/AddressList.h"
#include "agent/components/ZipOperations.h"
#include "agent/core/LocalFiles.h"
#include "agent/sending/DurableFiles.h"
#include "agent/sending/MessageFile.h"
#include "agent/sending/OutMailStore.h"
#include "agent/sending/OutgoingFolders.h"
#include "agent/sending/PackNumber.h"
#include "agent/sending/PackingClaims.h"
#include "agent/sending/QueuedMessages.h"
#include "agent/transfer/frmFtp.h"
#include "common/database/DbValues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parcelo {

QString Packaging::refuseMessageFile(const QString& filePath, const QString& reason)
{
    const QString text = QStringLiteral("The message file ") + FileNameFromLocalPath(filePath) + QStringLiteral(" ") +
                         reason + QStringLiteral(": no message is made");
    m_log.WriteLog(text);
    fail(Status::failure(-1, text));
    QDir(attachmentStash(filePath)).removeRecursively();
    keepMessageFile(filePath);
    return text;
}

// The steps run in this order: read and check the message file, reserve an OutMail id, claim the
// file under that id, fetch the attachment and then zip or copy it into OutMailDir, queue the
// message, and finally keep the message file and finish the claim. Until the claim is made,
// nothing is moved, so an early return leaves the file where it is.
QString Packaging::MakeMailFromMessageFile(const QString& filePath, const QString& remoteFolder)
{
    const QString outDir = m_settings.OutMailDir.trimmed();
    const QString name = FileNameFromLocalPath(filePath);
    QFile file(filePath);
    // An unreadable message file is only logged. It is not passed to fail and not kept, so it is
    // tried again next run.
    if (!file.open(QIODevice::ReadOnly)) {
        const Status failure = Status::failure(file.error(), file.errorString() + QStringLiteral(": ") + filePath);
        m_log.WriteLog(QStringLiteral("Error during GenerateRezMail ") + SignedDecimal(failure.number()));
        m_log.WriteLog(failure.description());
        return failure.description();
    }
    const MessageFile message = ParseMessageFile(file.readAll());
    file.close();

    // The attachment name is joined to the stash folder and to OutMailDir, so only a plain file
    // name is accepted. All refusals come before the claim, so the file is kept without having
    // been moved aside.
    if (!message.attachment.isEmpty() && !IsPlainFileName(message.attachment))
        return refuseMessageFile(filePath, QStringLiteral("names the file \"") + message.attachment +
                                               QStringLiteral("\", which would leave the outgoing mail directory"));
    const AddressList to = ParseAddressList(message.to);
    if (!to.ok())
        return refuseMessageFile(filePath, QStringLiteral("names the recipient address \"") + to.unreadable +
                                               QStringLiteral("\", which cannot be read"));
    if (to.addresses.isEmpty())
        return refuseMessageFile(filePath, QStringLiteral("names no recipient"));
    const AddressList from = ParseAddressList(message.from);
    if (!from.ok() || from.addresses.size() > 1)
        return refuseMessageFile(filePath, QStringLiteral("names the sender \"") + message.from +
                                               QStringLiteral("\", which is no single address"));

    const OutMailStore store(database());
    // An id of 0 means no id could be had. The file is not claimed yet, so it simply stays for the
    // next run.
    const qint32 id = store.GetNextOutMailId();
    if (id == 0) {
        m_log.WriteLog(QStringLiteral("Error.Cannot insert data in OutMail table"));
        return QStringLiteral("Error.Cannot insert data in OutMail table");
    }
    const ClaimArea area(QFileInfo(filePath).path() + QLatin1Char('/'));
    // The tag starts with no archive: the claim says "sent as it is" until a retag names an
    // archive.
    Claim claim{{id, {}}, name};
    if (const Status claimed = area.claim(name, claim.tag); !claimed.ok()) {
        m_log.WriteLog(name + QStringLiteral(" cannot be handled now: ") + claimed.description());
        return claimed.description();
    }
    // This is used only once the file is claimed. It removes any half-made archive the tag names,
    // moves the message file back to its folder and records the failure for the run.
    auto giveUp = [&](const Status& failure) {
        if (!claim.tag.archive.isEmpty())
            RemoveWithLeftovers(outDir + claim.tag.archive);
        releaseClaim(area, claim);
        fail(failure);
        return failure.description();
    };

    QStringList attachments;
    if (!message.attachment.isEmpty()) {
        const QString stash = attachmentStash(filePath);
        const QString fetched = stash + message.attachment;
        // An attachment already fetched by a run that stopped later is reused. The stash is only
        // cleared on success or refusal.
        if (!QFileInfo::exists(fetched)) {
            if (!QDir().mkpath(stash))
                return giveUp(Status::failure(-1, QStringLiteral("Cannot make the folder ") + stash));
            const QString got = m_ftp.getFile(remoteFolder + message.attachment, fetched,
                                              remoteFolder + QStringLiteral("Archive/") + message.attachment);
            // A non-empty answer from getFile is the error. A failed fetch is not passed to fail:
            // the file goes back and waits for the next run.
            if (!got.isEmpty()) {
                m_log.WriteLog(got);
                QFile::remove(fetched);
                releaseClaim(area, claim);
                return got;
            }
        }
        QString attached = message.attachment;
        bool zipped = false;
        // Only system messages get a pack number and may be zipped. Other attachments are copied
        // under their own name.
        if (message.system) {
            const PackNumberResult pack = PackNumberStore(database()).NextPackNum();
            m_log.WriteLog(QStringLiteral("Next Pack Num ") + pack.number);
            QString number = pack.number;
            if (number.isEmpty()) {
                m_log.WriteLog(QStringLiteral("Next Pack Num is lost"));
                number = QStringLiteral("Att00000");
            }
            const QString archive = ArchiveName(m_settings.OutMailPrfx, number, m_settings.AttExtention);
            if (m_settings.ArchiveYN) {
                if (!IsPlainFileName(archive))
                    return giveUp(Status::failure(-1, QStringLiteral("The archive name ") + archive +
                                                          QStringLiteral(" would leave the outgoing mail directory")));
                // The claim is retagged before zipping, so a run broken off mid-zip leaves a
                // folder naming the archive to clear. For example, id 57 with archive X becomes
                // the folder "57 X".
                if (const Status moved = area.retag(claim, {id, archive}); !moved.ok())
                    return giveUp(moved);
                // The archive is synced to disk before the message that names it is queued.
                Status packed = zipOperations().ZipFile(fetched, outDir + archive);
                if (packed.ok())
                    packed = SyncToDisk(outDir + archive);
                if (!packed.ok())
                    return giveUp(packed);
                attached = archive;
                zipped = true;
            }
        }
        if (!zipped) {
            // If a queued message still sends a file at this path, copying would overwrite it, so
            // the message file waits. A failed check counts as waiting, and waiting is not
            // recorded as a failure.
            const Answer taken = QueuedMessages(database()).waitsToSend(outDir + attached);
            if (!taken.status.ok() || taken.yes) {
                const QString text = name + QStringLiteral(" waits: the message that sends ") + outDir + attached +
                                     QStringLiteral(" has not gone yet");
                m_log.WriteLog(text);
                releaseClaim(area, claim);
                return text;
            }
            if (const Status copied = CopyIntoPlace(fetched, outDir + attached); !copied.ok()) {
                m_log.WriteLog(QStringLiteral("Error during GenerateRezMail ") + SignedDecimal(copied.number()));
                m_log.WriteLog(copied.description());
                return giveUp(copied);
            }
        }
        attachments << outDir + attached;
    }

    NewOutMail mail;
    mail.FromAddress = message.from;
    mail.ToAddress = message.to;
    mail.Subject = message.subject;
    mail.DatePrepared = m_clock();
    mail.System = message.system ? 1 : 0;
    mail.lines = MessageTextRows(message.text);
    mail.attachments = attachments;
    const QueueResult queuedMail = store.Queue(mail);
    if (!queuedMail.status.ok()) {
        m_log.WriteLog(QStringLiteral("Error during GenerateRezMail ") + SignedDecimal(queuedMail.status.number()));
        m_log.WriteLog(queuedMail.status.description());
        return giveUp(queuedMail.status);
    }
    // The store may queue the message under another id than the one reserved. The claim folder is
    // renamed so that a broken run looks for the right message. A failed rename is only logged,
    // because the message is already queued.
    if (queuedMail.Message_Id != id) {
        if (const Status moved = area.retag(claim, {queuedMail.Message_Id, claim.tag.archive}); !moved.ok())
            m_log.WriteLog(moved.description());
    }
    // The message file is taken out of the claim folder before finishClaim removes that folder
    // with whatever is left in it.
    keepMessageFile(area.pathOf(claim));
    QDir(attachmentStash(filePath)).removeRecursively();
    finishClaim(area, claim);
    return QStringLiteral("OK");
}

}  // namespace parcelo
