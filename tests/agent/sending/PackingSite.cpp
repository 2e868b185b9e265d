/*
 * Builds a throwaway packing site on top of SiteFolder for the sending tests. The constructor
 * makes the data and out folders and writes default packing settings; put, read and entries work
 * on files below the site. makeMail and makeMailFromMessageFile load the settings as a run would,
 * then drive a Packaging object with the pinned clock, the site's zip object, its FTP object and
 * the line-collecting log. queued and unzip read back what packaging produced. Both packaging
 * entry points call load first; the FTP object is made only on the first load, from ftpOptions as
 * they stand then.
 */
#include "PackingSite.h"

#include "agent/components/ZipOperations.h"
#include "agent/core/LoadSettings.h"
#include "agent/sending/Packaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace parcelo::test {

PackingSite::PackingSite()
{
    // Every test starts with a settings row this way. A test that needs other values calls
    // settings again with just the columns it changes.
    QDir().mkpath(path("data"));
    QDir().mkpath(path("out"));
    settings();
}

void PackingSite::settings(const QMap<QString, QVariant>& columns)
{
    // Each key in `columns` replaces the default of the same name, and a key not among the
    // defaults is added to the row. A call with no arguments writes exactly these defaults.
    QMap<QString, QVariant> row = {
        {"SystemMailPrfx", "PARTNR"}, {"OutMailPrfx", "ACM"}, {"OutMailCount", "00009"}, {"AttExtention", ""},
        {"ArchiveYN", -1},           {"OutMailDir", path("out")}, {"DefMailAddr", "site@example.test"},
    };
    for (auto it = columns.begin(); it != columns.end(); ++it)
        row[it.key()] = it.value();
    writeSettings(row);
}

void PackingSite::watches(const QString& filedir, const QString& pattern, const QString& email, int active)
{
    exec("INSERT INTO OutFileLoc (FileDir, FileExt, EMail, Active) VALUES (?, ?, ?, ?)", {filedir, pattern, email, active});
}

QString PackingSite::put(const QString& relative, const QByteArray& content, const QDateTime& modified)
{
    const QString file = path(relative);
    // The parent folders are made first, so a relative path several levels deep works on a fresh
    // site.
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(content);
    // Flushed before the time is set, so no buffered bytes are written afterwards and move the
    // modification time again.
    f.flush();
    if (modified.isValid()) {
        EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    return file;
}

QByteArray PackingSite::read(const QString& relative) const
{
    QFile f(path(relative));
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike
    // here.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList PackingSite::entries(const QString& relative) const
{
    return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

bool PackingSite::load()
{
    // Reset to a fresh object first, so no value from an earlier load survives into this one.
    m_settings = clsMailSettings();
    const Status loaded = LoadSettings(db(), path("Parcelo.ini"), m_settings);
    EXPECT_TRUE(loaded.ok()) << loaded.description().toStdString();
    if (!m_ftp)
        m_ftp = std::make_unique<frmFtp>(ftpOptions);
    return loaded.ok();
}

Status PackingSite::makeMail()
{
    if (!load())
        return Status::failure(-1, "settings");
    // The lambda reads `clock` each time it is called, so a test can move the clock between runs.
    Packaging packaging(m_settings, db().connectionName(), log, [this] { return clock; }, m_zip, *m_ftp);
    return packaging.MakeMail();
}

QString PackingSite::makeMailFromMessageFile(const QString& file, const QString& remoteFolder)
{
    if (!load())
        return "settings";
    Packaging packaging(m_settings, db().connectionName(), log, [this] { return clock; }, m_zip, *m_ftp);
    return packaging.MakeMailFromMessageFile(file, remoteFolder);
}

QList<PackedMail> PackingSite::queued()
{
    QList<PackedMail> mails;
    QSqlQuery q(db());
    q.exec("SELECT message_id, FromAddress, ToAddress, Subject, DatePrepared, System, Status FROM OutMail "
           "ORDER BY message_id");
    while (q.next()) {
        // The last two members start empty and are filled from the line and attachment tables
        // below, in rowid order.
        PackedMail mail{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                        q.value(4).toString(), q.value(5).toInt(), q.value(6).toInt(), {}, {}};
        QSqlQuery rows(db());
        rows.prepare("SELECT Line FROM OutMailMessage WHERE message_id = ? ORDER BY rowid");
        rows.addBindValue(mail.id);
        rows.exec();
        while (rows.next())
            mail.lines << rows.value(0).toString();
        rows.prepare("SELECT Attachment FROM OutMailAttachment WHERE message_id = ? ORDER BY rowid");
        rows.addBindValue(mail.id);
        rows.exec();
        while (rows.next())
            mail.attachments << rows.value(0).toString();
        mails << mail;
    }
    return mails;
}

QString PackingSite::unzip(const QString& archive, const QString& into)
{
    XZip zip;
    QStringList lines;
    ZipOperations operations(zip, scalar("SELECT ZipPswd FROM MailSettings").toString(),
                             [&lines](const QString& text) { lines << text; });
    operations.UnzipProcessMove(archive, path(into));
    // The progress line is dropped, so any text left over is what the unzip reported beyond it.
    lines.removeAll("Unzipping File ...");
    return lines.join('\n');
}

}  // namespace parcelo::test
