#pragma once

#include "agent/components/XZip.h"
#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"
#include "agent/transfer/FtpOptions.h"
#include "agent/transfer/frmFtp.h"
#include "common/status/Status.h"
#include "support/SiteFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace parcelo::test {

// The run log as packaging writes it, line by line.
class LogLines final : public RunLogSink {
public:
    void WriteLog(const QString& text) override { lines << text; }
    void ShowStatus(const QString&) override {}
    void SetProgress(int) override {}
    QStringList lines;
};

// What one message queued by packaging holds.
struct PackedMail {
    qint32 id = 0;
    QString from;
    QString to;
    QString subject;
    QString prepared;  // as stored
    int system = 0;
    int status = 0;
    QStringList lines;
    QStringList attachments;
};

// A site that packs: a data folder "data/", the working folder "out/", a
// settings row for packing (prefix PARTNR, code ACM, archives with password
// "zip-secret") and the run's clock pinned to 5 December 2026 15:42:07.
class PackingSite : public SiteFolder {
public:
    PackingSite();

    // The settings row, with `columns` over the packing defaults.
    void settings(const QMap<QString, QVariant>& columns = {});
    // An active OutFileLoc row.
    void watches(const QString& filedir, const QString& pattern, const QString& email, int active = 1);
    // Writes a file below the site folder, last changed at `modified` when given; returns its path.
    QString put(const QString& relative, const QByteArray& content, const QDateTime& modified = {});
    [[nodiscard]] QByteArray read(const QString& relative) const;
    // The entries of a folder below the site, hidden ones included, in name order.
    [[nodiscard]] QStringList entries(const QString& relative) const;

    // Loads the settings as the run does and runs MakeMail once; log lines go to `log`.
    Status makeMail();
    // MakeMailFromMessageFile with the settings loaded.
    QString makeMailFromMessageFile(const QString& path, const QString& remoteFolder);

    // Every OutMail row with its lines and attachments, in id order.
    [[nodiscard]] QList<PackedMail> queued();
    [[nodiscard]] QString counter() { return scalar("SELECT OutMailCount FROM MailSettings WHERE id = 1").toString(); }

    // Unpacks an archive with our own zip component into `into` (below the site); empty on success.
    QString unzip(const QString& archive, const QString& into);

    QDateTime clock = QDateTime(QDate(2026, 12, 5), QTime(15, 42, 7));
    FtpOptions ftpOptions;
    LogLines log;

private:
    bool load();

    clsMailSettings m_settings;
    XZip m_zip;
    std::unique_ptr<frmFtp> m_ftp;
};

}  // namespace parcelo::test
