/*
 * A test site for the receiving side. It owns a temporary site folder and database, the loaded
 * settings, a recording log and the zip and FTP components, and runs the distribution and the
 * acknowledgements in-process against them. A test shapes the settings row with configure(),
 * stores messages with received() or builds archives with archive(), then calls distribute() or
 * acknowledge() and reads the results through content(), entries(), status() and the site's
 * queries. The fixed runStart and now make the timestamps a run writes predictable. The
 * constructor calls configure(), so the settings are loaded before any other member is used.
 */
#pragma once

#include "agent/components/XZip.h"
#include "agent/components/ZipOperations.h"
#include "agent/core/LoadSettings.h"
#include "agent/receiving/Acknowledgements.h"
#include "agent/receiving/FileDistribution.h"
#include "agent/receiving/GetMessages.h"
#include "agent/receiving/clsInMail.h"
#include "agent/transfer/frmFtp.h"
#include "support/RecordingLog.h"
#include "support/SiteFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace parcelo::test {

// A site holding received messages as the POP3 session stores and commits
// them, with verbs to distribute and acknowledge them in-process. Received
// files go to InSysMailDir (site/in) unless an InFileLoc row says otherwise.
class ReceivedSite {
public:
    ReceivedSite() { configure({}); }

    // Rewrites the settings row with `columns` over the defaults and reloads them.
    void configure(const QMap<QString, QVariant>& columns)
    {
        // SendOnly 0 and DefMailAddr are the defaults; a key in columns replaces its default or
        // adds another column.
        QMap<QString, QVariant> row = {{QStringLiteral("SendOnly"), 0},
                                       {QStringLiteral("DefMailAddr"), QStringLiteral("beta@site.test")}};
        for (auto it = columns.begin(); it != columns.end(); ++it)
            row[it.key()] = it.value();
        site.writeSettings(row);
        // The settings are reset before reloading, so the reload starts from default values rather
        // than from an earlier configure().
        settings = {};
        const Status loaded = LoadSettings(site.db(), site.path(QStringLiteral("Parcelo.ini")), settings);
        // An ASSERT in this void helper returns only from configure(); the failure is recorded,
        // but the caller carries on.
        ASSERT_TRUE(loaded.ok()) << loaded.description().toStdString();
        // The attachment folder must exist before archives or received files can be written into
        // it.
        QDir().mkpath(settings.AttachDir);
    }
    void folderFor(const QString& code, const QString& folder)
    {
        // Adds a row that sends files with this subject code to folder instead of the default
        // folder.
        site.exec(QStringLiteral("INSERT INTO InFileLoc (MailPrfx, FileDir) VALUES (?, ?)"), {code, folder});
    }

    // An archive holding one file, made as the sending site's packaging makes it
    // (same password), lying in this site's attachment folder.
    QString archive(const QString& archiveName, const QString& fileName, const QByteArray& content)
    {
        // The source is written under sender/ and removed after zipping, so only the archive
        // remains, in AttachDir.
        const QString source = site.path(QStringLiteral("sender/") + fileName);
        QDir().mkpath(QFileInfo(source).absolutePath());
        QFile out(source);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        XZip senderZip;
        QStringList senderLog;
        // The archive uses settings.ZipPswd, the password this site's own settings hold, so the
        // distribution can open it.
        EXPECT_TRUE(ZipOperations(senderZip, settings.ZipPswd, [&](const QString& l) { senderLog << l; })
                        .ZipFile(source, QDir(settings.AttachDir).filePath(archiveName))
                        .ok());
        // A successful ZipFile logs two lines; any other count is printed in full.
        EXPECT_EQ(senderLog.size(), 2) << senderLog.join('\n').toStdString();
        QFile::remove(source);
        return QDir(settings.AttachDir).filePath(archiveName);
    }

    // A received system message, stored and committed; returns its row id.
    qint32 received(const QString& subject, const QStringList& attachments = {},
                    const QString& date = QStringLiteral("Sat, 05 Dec 2026 10:00:00 +0000"),
                    const QString& sender = QStringLiteral("alpha@site.test"))
    {
        clsInMail mail;
        // Each call gets a new UID (uid-1, uid-2, ...), so no two stored rows share one.
        mail.UID = QStringLiteral("uid-%1").arg(++m_uids);
        mail.Sender = sender;
        mail.Subject = subject;
        mail.MessageNumber = -1;
        mail.System = 1;
        // A date that cannot be read gives kZeroDate, as it does for mail received over POP3.
        mail.DateSent = ParseDateSent(date);
        mail.DateReceived = now;
        for (qsizetype i = 0; i < attachments.size(); ++i)
            mail.Attachments.Add(QString::number(i + 1), attachments.at(i));
        QSqlDatabase db = site.db();
        const Status stored = mail.AddInMail(db);
        EXPECT_TRUE(stored.ok()) << stored.description().toStdString();
        // AddInMail stores MessageNumber -1; setting it to 0 matches the committed rows a POP3
        // session leaves.
        site.exec(QStringLiteral("UPDATE InMail SET MessageNumber = 0 WHERE message_id = ?"), {mail.Message_Id});
        return mail.Message_Id;
    }

    void distribute()
    {
        // The clock always returns now, so times stamped during the run are 09:00:05, five seconds
        // after runStart.
        FileDistribution(settings, site.db().connectionName(), log, [this] { return now; }, zip, ftp)
            .DistributeFiles(runStart);
    }
    void acknowledge()
    {
        Acknowledgements(settings, site.db().connectionName(), log, [this] { return now; }).SendAcknowledgements();
    }

    [[nodiscard]] QByteArray content(const QString& relative) const
    {
        QFile in(site.path(relative));
        // A file that is missing or cannot be opened reads as "<missing>", so a comparison fails
        // with a readable value.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }
    // Every entry of a folder, hidden ones included.
    [[nodiscard]] QStringList entries(const QString& relative) const
    {
        return QDir(site.path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    [[nodiscard]] QString status(qint32 id)
    {
        // Gives "Status|DateProcessed", with "-" for a NULL date, or an empty string when no row
        // has the id.
        return site.rows(QStringLiteral("SELECT Status, IFNULL(DateProcessed, '-') FROM InMail WHERE message_id = %1")
                             .arg(id))
            .value(0);
    }

    SiteFolder site;
    clsMailSettings settings;
    RecordingLog log;
    XZip zip;
    frmFtp ftp;
    QDateTime runStart = QDateTime(QDate(2026, 12, 7), QTime(9, 0, 0));
    QDateTime now = QDateTime(QDate(2026, 12, 7), QTime(9, 0, 5));

private:
    // Counter behind the generated UIDs.
    int m_uids = 0;
};

}  // namespace parcelo::test
