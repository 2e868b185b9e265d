#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"
#include "agent/receiving/DistributionStore.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

class XZip;
class ArchiveDelivery;
class ZipOperations;
class frmFtp;

// The remote file the FTP probe stores, and the name of the probe's attachment.
inline constexpr const char* kFtpProbeRemote = "/usr/parcelo/in/ftpprobe.txt";
inline constexpr const char* kFtpProbeName = "ftpprobe.txt";

// The last working step of a run: every received row not handled yet gets its
// transaction log row; the files of data messages are unpacked into the folder
// of their subject code (InFileLoc), or InSysMailDir; acknowledgements confirm
// the sent messages they name; each handled row gets its new status (1, or 2
// when its acknowledgement was queued) and the time it was handled. Rows of
// other mail are logged and marked 1, and the FTP probe runs for them.
//
// One row's failure is logged and the run goes on with the next row. A data
// message whose files cannot be placed because of its folder (none set, cannot
// be made, read-only, full) is not marked: it waits for the next run, and so do
// the later messages for that folder, so that their files still arrive in the
// order of the messages' dates. A message whose archive is missing, or cannot
// be unpacked, is marked handled as any other: the archive stays in AttachDir.
class FileDistribution {
public:
    // `settings` is read when DistributeFiles runs (filled by then); `dbConnection`
    // names the run's open connection.
    FileDistribution(const clsMailSettings& settings, QString dbConnection, RunLogSink& log, Clock clock, XZip& zip,
                     frmFtp& ftp);

    // `runStart` is the date every transaction log row of the run carries.
    void DistributeFiles(const QDateTime& runStart);

private:
    void distributeOtherMail(const DistributionStore& store, const QDateTime& runStart);
    void distributeSystemMail(const DistributionStore& store, const QDateTime& runStart, ZipOperations& zip);
    // Marks that the placing of a data message's files begins (synced); false when the mark failed.
    bool markBegun(const DistributionStore& store, const ReceivedMessage& message);
    [[nodiscard]] QSqlDatabase database() const;
    // Places the files of one data message; false when the message is to wait.
    [[nodiscard]] bool placeFiles(const DistributionStore& store, const ReceivedMessage& message, const QString& code,
                                  const QString& folder, const QDateTime& runStart, ArchiveDelivery& delivery);
    void probeFtp(const QString& attachment, const QString& attachDir);
    // Logs a failed step; the run goes on.
    void logError(const Status& failure);

    const clsMailSettings& m_settings;
    QString m_dbConnection;
    RunLogSink& m_log;
    Clock m_clock;
    XZip& m_zip;
    frmFtp& m_ftp;
    QSet<QString> m_heldFolders;  // folders that could not take a message's files in this run
};

}  // namespace parcelo
