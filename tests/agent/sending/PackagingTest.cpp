// Packaging of local folders into queued messages, on a real site folder and database.
#include "PackingSite.h"

#include "agent/sending/OutgoingFolders.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo::test {
namespace {

// The single recipient used by every watched folder in these tests.
const QString kPartner = QStringLiteral("partner@example.test");

// Runs 7z to extract `archive` with `password` into a fresh folder; the extracted
// file's content, or the tool's output when it failed.
QByteArray SevenZipExtract(const QString& archive, const QString& password, const QString& name)
{
    // The temporary folder is removed when this function returns, so the extracted content is read
    // into memory first.
    QTemporaryDir into;
    QProcess p;
    // Merged channels put 7z's error output into the same readAll used for the failure text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The -p and -o switches take their values glued on, with no blank, as 7z expects.
    p.start("7z", {"x", "-p" + password, "-o" + into.path(), archive});
    // A run that takes longer than 60 seconds and a non-zero exit code both return "7z failed: "
    // plus the tool's output, which can never equal the expected content, so the caller's
    // EXPECT_EQ shows why the extraction failed.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "7z failed: " + p.readAll();
    QFile f(into.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : "7z left no " + name.toUtf8();
}

// Each test gets a fresh PackingSite of its own.
class Packing : public ::testing::Test {
protected:
    [[nodiscard]] QString out(const QString& name) const { return site.path("out/" + name); }

    PackingSite site;
};

TEST_F(Packing, TheTwoTextFilesOfAFolderBecomeTwoZippedMessages)
{
    site.watches(site.path("data"), "*.txt", kPartner);
    site.put("data/a.txt", "alpha\r\n");
    // At 70000 bytes, b.txt is well beyond a trivial size, so the zip and 7z checks also cover a
    // larger archive.
    site.put("data/b.txt", QByteArray(70000, 'b'));
    // c.csv does not match *.txt and must stay in data/.
    site.put("data/c.csv", "not matched");

    ASSERT_TRUE(site.makeMail().ok());

    // Each claimed file is moved below data/.parcelo-packing into a folder named "<id> <archive>",
    // for example "1 ACM0000A.z00", before it is zipped.
    const QString claims = site.path("data/.parcelo-packing/");
    // Per file, the log gives the next counter, then the next id, then the claimed path and the
    // archive. The counter goes 0000A, 0000B and the id goes 1, 2.
    EXPECT_EQ(site.log.lines,
              QStringList({"Making Mail", site.path("data") + "*.txt" + kPartner, "Found  2 Files",
                           "Next Pack NUm 0000A", "Next lnextid 1", "File in to zip " + claims + "1 ACM0000A.z00/a.txt",
                           "File Out for zip " + out("ACM0000A.z00"), "Next Pack NUm 0000B", "Next lnextid 2",
                           "File in to zip " + claims + "2 ACM0000B.z00/b.txt", "File Out for zip " + out("ACM0000B.z00")}));
    const QList<PackedMail> mails = site.queued();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(0).subject, "PARTNRDATACM2026120515:42a.txt");
    EXPECT_EQ(mails.at(1).subject, "PARTNRDATACM2026120515:42b.txt");
    for (const PackedMail& mail : mails) {
        // Skips the 25 characters that come before the file name in the subject.
        const QString name = mail.subject.mid(25);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(mail.from, "site@example.test");
        EXPECT_EQ(mail.to, kPartner);
        EXPECT_EQ(mail.prepared, "2026-12-05 15:42:07");
        EXPECT_EQ(mail.system, 1);
        EXPECT_EQ(mail.status, 0);
        EXPECT_EQ(mail.lines, QStringList{"\r\nAttached File: " + name + "\r\n "});
    }
    // Each stored attachment path ends in one blank.
    EXPECT_EQ(mails.at(0).attachments, QStringList{out("ACM0000A.z00") + " "});
    EXPECT_EQ(mails.at(1).attachments, QStringList{out("ACM0000B.z00") + " "});
    // The counter holds the last value used. It started at 00009, as the test with an inactive
    // folder shows, and went 0000A, then 0000B.
    EXPECT_EQ(site.counter(), "0000B");
    EXPECT_EQ(site.entries("data"), QStringList{"c.csv"});
    EXPECT_EQ(site.entries("out"), QStringList({"ACM0000A.z00", "ACM0000B.z00"}));

    // Both 7z and the site's own unzip must be able to open the password-protected archive.
    EXPECT_EQ(SevenZipExtract(out("ACM0000A.z00"), "zip-secret", "a.txt"), QByteArray("alpha\r\n"));
    EXPECT_EQ(SevenZipExtract(out("ACM0000B.z00"), "zip-secret", "b.txt"), QByteArray(70000, 'b'));
    EXPECT_EQ(site.unzip(out("ACM0000A.z00"), "unzipped"), "");
    EXPECT_EQ(site.read("unzipped/a.txt"), QByteArray("alpha\r\n"));
}

TEST_F(Packing, NoActiveFolderLogsNothingAndChangesNothing)
{
    // A last argument of 0 leaves the folder inactive: makeMail still succeeds but does nothing,
    // and the counter stays at 00009.
    site.watches(site.path("data"), "*.txt", kPartner, 0);
    site.put("data/a.txt", "a");
    EXPECT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.log.lines, QStringList());
    EXPECT_EQ(site.counter(), "00009");
    EXPECT_EQ(site.entries("data"), QStringList{"a.txt"});
    EXPECT_TRUE(site.queued().isEmpty());
}

TEST_F(Packing, TheArchiveCarriesTheConfiguredExtension)
{
    // AttExtention replaces the z00 extension of the archive. A file without an extension keeps
    // its bare name at the end of the subject.
    site.settings({{"AttExtention", "zip"}});
    site.watches(site.path("data"), "*.*", kPartner);
    site.put("data/report", "no extension");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.entries("out"), QStringList{"ACM0000A.zip"});
    EXPECT_EQ(site.queued().value(0).subject, "PARTNRDATACM2026120515:42report");
}

TEST_F(Packing, AFileSentAsItIsWaitsWhileAnotherOfItsNameIsUnsent)
{
    // ArchiveYN 0 sends the file as it is: the attachment is a plain copy in out/ with no archive,
    // yet the counter still moves on to 0000A.
    site.settings({{"ArchiveYN", 0}});
    site.watches(site.path("data"), "*.txt", kPartner);
    site.put("data/a.txt", "first");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.queued().value(0).attachments, QStringList{out("a.txt") + " "});
    EXPECT_EQ(site.read("out/a.txt"), QByteArray("first"));
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.counter(), "0000A");

    // Replacing out/a.txt now would send "second" under the first message.
    site.put("data/a.txt", "second");
    site.log.lines.clear();
    ASSERT_TRUE(site.makeMail().ok());
    // The new a.txt stays in data/ and logs that it waits, because out/a.txt still belongs to a
    // message that is not sent yet.
    EXPECT_TRUE(site.log.lines.contains("a.txt waits: the message that sends " + out("a.txt") + " has not gone yet"));
    EXPECT_EQ(site.read("out/a.txt"), QByteArray("first"));
    EXPECT_EQ(site.queued().size(), 1);

    // Once every OutMail row has Status 2, the name is free, and the next run replaces the copy
    // and queues a second message.
    site.exec("UPDATE OutMail SET Status = 2");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.queued().size(), 2);
    EXPECT_EQ(site.read("out/a.txt"), QByteArray("second"));
    EXPECT_EQ(site.entries("data"), QStringList());
}

TEST_F(Packing, TwoFilesOfOneNameSentAsTheyAreInOneRunDoNotShareTheirCopy)
{
    // Both are packed in one run; the second must not replace the first's copy
    // in the outgoing mail directory before the first message is queued.
    site.settings({{"ArchiveYN", 0}});
    // Two watched folders each hold an a.txt for the same recipient. The file from one/ takes
    // out/a.txt, and the file from two/ must wait in its folder.
    site.watches(site.path("one"), "*.txt", kPartner);
    site.watches(site.path("two"), "*.txt", kPartner);
    site.put("one/a.txt", "first");
    site.put("two/a.txt", "second");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.queued().size(), 1);
    EXPECT_EQ(site.read("out/a.txt"), QByteArray("first"));
    EXPECT_EQ(site.entries("two"), QStringList{"a.txt"});
    EXPECT_TRUE(site.log.lines.contains("a.txt waits: the message that sends " + out("a.txt") + " has not gone yet"));
}

TEST_F(Packing, AStoreThatRefusesOneMessageSendsTheWholeBatchBack)
{
    site.watches(site.path("data"), "*.txt", kPartner);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        site.put(QStringLiteral("data/") + name, name);
    // The trigger aborts only the insert for b.txt, so the store fails in the middle of a batch of
    // three.
    site.exec("CREATE TRIGGER full BEFORE INSERT ON OutMail WHEN NEW.Subject LIKE '%b.txt' "
              "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    // The failure rolls back the whole batch. a.txt and c.txt are not queued either, all three
    // files go back to data/, and out/ holds no archive.
    EXPECT_FALSE(site.makeMail().ok());
    EXPECT_TRUE(site.log.lines.contains("Error.Cannot insert data in OutMail table")) << site.log.lines.join('\n').toStdString();
    EXPECT_TRUE(site.log.lines.contains("3 packed file(s) go back to " + site.path("data/") + " for the next run"))
        << site.log.lines.join('\n').toStdString();
    EXPECT_TRUE(site.queued().isEmpty());
    EXPECT_EQ(site.entries("data"), QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(site.entries("out"), QStringList());

    // With the trigger gone, the next run queues all three files.
    site.exec("DROP TRIGGER full");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.queued().size(), 3);
    EXPECT_EQ(site.entries("data"), QStringList());
}

TEST_F(Packing, AFileWhoseZipFailsStaysWhereItWasWithNoMessageAndNoArchive)
{
    // An archive name of 250 characters is a legal name, but the zip
    // component's temporary file beside it is not: the zip fails at the end.
    const QString longPrefix(241, QLatin1Char('P'));
    // A 241-character prefix plus 5 counter characters plus ".z00" makes a 250-character archive
    // name.
    site.settings({{"OutMailPrfx", longPrefix}});
    site.watches(site.path("data"), "*.txt", kPartner);
    site.put("data/a.txt", "kept");

    const Status packed = site.makeMail();

    EXPECT_FALSE(packed.ok());
    const QString archive = out(longPrefix + "0000A.z00");
    EXPECT_TRUE(site.log.lines.contains("File Out for zip " + archive));
    ASSERT_FALSE(site.log.lines.isEmpty());
    // The zip error is the last thing logged. The file is still in data/ with its content, and no
    // archive or message is left behind.
    EXPECT_TRUE(site.log.lines.last().startsWith("Error During Unzip The archive cannot be written")) << site.log.lines.last().toStdString();
    EXPECT_EQ(site.read("data/a.txt"), QByteArray("kept"));
    EXPECT_EQ(site.entries("data"), QStringList{"a.txt"});
    EXPECT_EQ(site.entries("out"), QStringList());
    EXPECT_TRUE(site.queued().isEmpty());
    EXPECT_EQ(site.counter(), "0000A");  // used up all the same

    // With the prefix back and the counter at 0000A, the next run uses 0000B, so the value lost to
    // the failed zip is skipped.
    site.settings({{"OutMailPrfx", "ACM"}, {"OutMailCount", "0000A"}});
    site.log.lines.clear();
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.queued().size(), 1);
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.entries("out"), QStringList{"ACM0000B.z00"});
}

TEST_F(Packing, AFileChangedInTheLastSecondsWaitsForTheNextRun)
{
    site.watches(site.path("data"), "*.txt", kPartner);
    site.put("data/a.txt", "settled");
    // The owner gets read and write rights so that the ReadWrite open below can set the file's
    // time.
    QFile::setPermissions(site.put("data/b.txt", "being written"), QFile::ReadOwner | QFile::WriteOwner);
    QFile b(site.path("data/b.txt"));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite));
    // b.txt changed 3 seconds before the site clock, inside the settling time, so it waits for a
    // later run.
    ASSERT_TRUE(b.setFileTime(site.clock.addSecs(-3), QFileDevice::FileModificationTime));
    b.close();
    QFile a(site.path("data/a.txt"));
    ASSERT_TRUE(a.open(QIODevice::ReadWrite));
    // a.txt is exactly kSettleTime old and already counts as settled, so it is packed.
    ASSERT_TRUE(a.setFileTime(site.clock.addSecs(-kSettleTime.count()), QFileDevice::FileModificationTime));
    a.close();

    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_TRUE(site.log.lines.contains("b.txt changed in the last 10 seconds: it waits for the next run"));
    EXPECT_TRUE(site.log.lines.contains("Found  1 Files"));
    EXPECT_EQ(site.entries("data"), QStringList{"b.txt"});

    // Moving the site's clock 60 seconds on puts b.txt outside the window, and the next run packs
    // it.
    site.clock = site.clock.addSecs(60);
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.queued().size(), 2);
}

TEST_F(Packing, AnUnsetOrMissingOutgoingMailDirectoryIsRefused)
{
    site.watches(site.path("data"), "*.txt", kPartner);
    site.put("data/a.txt", "a");

    // An empty OutMailDir is refused before any packing. The check below makes sure that no
    // archive was written at the filesystem root, which is where an empty directory plus the
    // archive name would point.
    site.settings({{"OutMailDir", ""}});
    EXPECT_FALSE(site.makeMail().ok());
    EXPECT_EQ(site.log.lines,
              QStringList({"Making Mail", "The outgoing mail directory (OutMailDir) is not set: no file is packed"}));
    EXPECT_FALSE(QFileInfo::exists("/ACM0000A.z00"));

    site.settings({{"OutMailDir", site.path("gone")}});
    site.log.lines.clear();
    EXPECT_FALSE(site.makeMail().ok());
    // The second log line, after "Making Mail", names the missing directory with a trailing slash.
    EXPECT_EQ(site.log.lines.value(1), "The outgoing mail directory " + site.path("gone/") + " does not exist: no file is packed");

    EXPECT_EQ(site.entries("data"), QStringList{"a.txt"});
    // Neither refused run moved a file or used a counter value.
    EXPECT_EQ(site.counter(), "00009");
}

TEST_F(Packing, ARecipientListIsKeptAsWrittenAndAnUnreadableOneHoldsTheFolderBack)
{
    site.put("data/a.txt", "a");
    site.put("other/b.txt", "b");
    // Both folders are handled in one run. data/ is queued with its recipient list kept exactly as
    // written, while "nobody" holds other/ back, and makeMail reports failure for the run.
    site.watches(site.path("data"), "*.txt", "a@example.test; b@example.test");
    site.watches(site.path("other"), "*.txt", "a@example.test; nobody");

    EXPECT_FALSE(site.makeMail().ok());

    EXPECT_EQ(site.queued().size(), 1);
    EXPECT_EQ(site.queued().value(0).to, "a@example.test; b@example.test");
    EXPECT_TRUE(site.log.lines.contains("The recipient address \"nobody\" cannot be read: the files of " +
                                        site.path("other") + " wait"));
    EXPECT_EQ(site.entries("other"), QStringList{"b.txt"});
}

TEST_F(Packing, TheOutgoingMailDirectoryIsNoFolderToSendFrom)
{
    // The outgoing mail directory itself is watched. Its files are refused with a log line, and
    // nothing is queued.
    site.watches(site.path("out"), "*.*", kPartner);
    site.put("out/ACM00001.z00", "an archive of an earlier message");
    ASSERT_TRUE(site.makeMail().ok());
    EXPECT_TRUE(site.log.lines.contains("The folder " + site.path("out/") +
                                        " is the outgoing mail directory: its files are not packed"));
    EXPECT_TRUE(site.queued().isEmpty());
}

// What a run killed in the middle of a file leaves, and what the next run makes of it.
class BrokenRun : public Packing {
protected:
    // Every BrokenRun test watches data/ for *.txt files, the same as the claims it plants.
    void SetUp() override { site.watches(site.path("data"), "*.txt", kPartner); }

    // A file claimed under `folder` (below data/.parcelo-packing) as a killed run left it.
    void claimed(const QString& folder, const QString& name, const QByteArray& content)
    {
        // The claim folder is named "<id> <archive>", or only "<id>" for a file sent as it is.
        site.put("data/.parcelo-packing/" + folder + "/" + name, content);
    }
};

TEST_F(BrokenRun, AFileWhoseMessageWasNotQueuedIsPackedAgainAndTheHalfArchiveGoes)
{
    // The id the claim names went to an acknowledgement meanwhile: that is no message of this file.
    site.exec("INSERT INTO OutMail (message_id, Subject, Status) VALUES (1, 'PARTNRFA_ACM20261205', 0)");
    // The counter already stands at 0000A, as the killed run left it, so the new archive becomes
    // 0000B.
    site.settings({{"OutMailCount", "0000A"}});
    claimed("1 ACM0000A.z00", "a.txt", "whole");
    site.put("out/ACM0000A.z00", "half");
    // Both the half-written archive and the zip component's temporary file beside it must be
    // removed by the next run.
    site.put("out/ACM0000A.z00.k3J9xQ", "libzip's temporary");

    ASSERT_TRUE(site.makeMail().ok());

    EXPECT_EQ(site.log.lines.value(2), "a.txt was being packed by a run that broke off: it is packed again");
    const QList<PackedMail> mails = site.queued();
    // Two rows remain: the acknowledgement and the new message for a.txt.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails.at(1).subject, "PARTNRDATACM2026120515:42a.txt");
    EXPECT_EQ(mails.at(1).attachments, QStringList{out("ACM0000B.z00") + " "});
    EXPECT_EQ(site.entries("out"), QStringList{"ACM0000B.z00"});
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.unzip(out("ACM0000B.z00"), "check"), "");
    EXPECT_EQ(site.read("check/a.txt"), QByteArray("whole"));
}

TEST_F(BrokenRun, AFileWhoseMessageWasQueuedIsOnlyDeleted)
{
    site.settings({{"OutMailCount", "0000A"}});
    // A claim counts as queued when its id has an OutMail row and that row's attachment is the
    // claim's archive or copy.
    site.exec("INSERT INTO OutMail (message_id, Subject, Status) VALUES (1, 'PARTNRDATACM2026120515:40a.txt', 0)");
    site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (1, ?)", {out("ACM0000A.z00") + " "});
    site.put("out/ACM0000A.z00", "the archive");
    claimed("1 ACM0000A.z00", "a.txt", "sent");
    site.exec("INSERT INTO OutMail (message_id, Subject, Status) VALUES (2, 'PARTNRDATACM2026120515:40b.txt', 0)");
    site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (2, ?)", {out("b.txt") + " "});
    site.put("out/b.txt", "the copy");
    // A claim named by the id alone stands for a file sent as it is, here the copy out/b.txt.
    claimed("2", "b.txt", "sent as it is");
    QDir().mkpath(site.path("data/.parcelo-packing/3 ACM0000C.z00"));  // killed before the file moved in

    ASSERT_TRUE(site.makeMail().ok());

    EXPECT_TRUE(site.log.lines.contains("a.txt was queued by a run that broke off: its packing is finished"));
    EXPECT_TRUE(site.log.lines.contains("b.txt was queued by a run that broke off: its packing is finished"));
    EXPECT_TRUE(site.log.lines.contains("Found  0 Files"));
    EXPECT_EQ(site.queued().size(), 2);
    // Nothing new is packed, so the counter stays at 0000A even though the empty claim folder
    // names 0000C.
    EXPECT_EQ(site.counter(), "0000A");
    EXPECT_EQ(site.entries("data"), QStringList());
    // The finished claims keep their archive and copy in out/, and the empty claim folder is gone
    // from data/.
    EXPECT_EQ(site.entries("out"), QStringList({"ACM0000A.z00", "b.txt"}));
}

TEST_F(BrokenRun, AClaimedFileWhoseNameIsTakenAgainWaitsInItsClaim)
{
    site.settings({{"OutMailCount", "0000A"}});
    claimed("1 ACM0000A.z00", "a.txt", "older");
    // A new a.txt in data/ now takes the same name as the claimed file.
    site.put("data/a.txt", "newer");

    ASSERT_TRUE(site.makeMail().ok());

    ASSERT_EQ(site.queued().size(), 1);
    EXPECT_EQ(site.unzip(out("ACM0000B.z00"), "check"), "");
    // The new file is packed first into 0000B, while the older claimed file stays in its claim
    // folder.
    EXPECT_EQ(site.read("check/a.txt"), QByteArray("newer"));
    EXPECT_EQ(site.read("data/.parcelo-packing/1 ACM0000A.z00/a.txt"), QByteArray("older"));

    // A second run packs the older file into 0000C, and data/ is then empty.
    ASSERT_TRUE(site.makeMail().ok());
    ASSERT_EQ(site.queued().size(), 2);
    EXPECT_EQ(site.unzip(out("ACM0000C.z00"), "check2"), "");
    EXPECT_EQ(site.read("check2/a.txt"), QByteArray("older"));
    EXPECT_EQ(site.entries("data"), QStringList());
}

// One refused message file: the test name, the file's content, and the reason text expected in the
// error.
struct RefusedFile {
    const char* name;
    QByteArray content;
    const char* reason;
};

// Prints only the case name, so failure output shows which case failed.
void PrintTo(const RefusedFile& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedMessageFiles : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedMessageFiles, AreKeptInTheOutgoingMailDirectoryWithTheReasonLogged)
{
    PackingSite site;
    // The message file lies in a fetch subfolder below out/.parcelo-ftp, as an FTP fetch would
    // leave it.
    const QString file = site.put("out/.parcelo-ftp/0123456789abcdef/m.eml", GetParam().content);
    const QString expected = "The message file m.eml " + QString::fromUtf8(GetParam().reason) + ": no message is made";

    // The returned error text is also the only line logged.
    EXPECT_EQ(site.makeMailFromMessageFile(file, "/remote/"), expected);

    EXPECT_EQ(site.log.lines, QStringList{expected});
    EXPECT_TRUE(site.queued().isEmpty());
    // A refused file is moved into out/ under its own name, its fetch folder is emptied, and
    // nothing is created at the path its content names.
    EXPECT_EQ(site.read("out/m.eml"), GetParam().content);
    EXPECT_EQ(site.entries("out/.parcelo-ftp/0123456789abcdef"), QStringList());
    EXPECT_FALSE(QFileInfo::exists(site.path("secret")));
}

// These cases cover an attachment path that climbs out of the folder with "..", an absolute path,
// an unreadable recipient, and two senders on one row.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedMessageFiles,
    ::testing::Values(
        RefusedFile{"AttachmentUpAndOut", "a@x.org\nb@y.org\nsubject\n../../secret\nY\ntext\n",
                    "names the file \"../../secret\", which would leave the outgoing mail directory"},
        RefusedFile{"AttachmentAbsolute", "a@x.org\nb@y.org\nsubject\n/etc/passwd\nY\ntext\n",
                    "names the file \"/etc/passwd\", which would leave the outgoing mail directory"},
        RefusedFile{"UnreadableRecipient", "a@x.org\nb@y.org; nobody\nsubject\nf.txt\nY\n",
                    "names the recipient address \"nobody\", which cannot be read"},
        RefusedFile{"TwoSenders", "a@x.org, c@x.org\nb@y.org\nsubject\nf.txt\nN\n",
                    "names the sender \"a@x.org, c@x.org\", which is no single address"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo::test
