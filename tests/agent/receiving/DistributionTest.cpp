// Distribution on a real database and real folders: where received files land,
// in what order, what is confirmed and logged, and what happens on a bad day.
#include "ReceivedSite.h"

#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <csignal>

using namespace parcelo;
using namespace parcelo::test;

namespace {

// Every message with this subject carries code DEM. With no folder row for that code, it lands in
// "in", the fixture's InSysMailDir.
const QString kReport = QStringLiteral("PARCELDATDEM2026120510:00report.csv");

// Bytes of every value, so that any damage shows.
QByteArray Binary(int size, int seed = 0)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7919 + seed) & 0xff);
    return data;
}

class Distribution : public ::testing::Test {
protected:
    // The lines distribution wrote, without the zip component's.
    [[nodiscard]] QStringList lines() const { return r.log.lines; }

    ReceivedSite r;
};

// The code " DEM " and the folder "dem " are registered with spaces, yet the file lands in "dem"
// and matches a subject stored with a trailing space, so both sides are trimmed.
TEST_F(Distribution, DataMessagesLandInTheFolderOfTheirCodeOrInSysMailDir)
{
    r.folderFor(QStringLiteral(" DEM "), r.site.path(QStringLiteral("dem ")));
    const QByteArray report = Binary(100000);
    const qint32 first = r.received(kReport + ' ', {r.archive("DEM00001.z00", "report.csv", report)});
    const qint32 second = r.received(QStringLiteral("PARCELDATXYZ2026120510:05other.csv"),
                                     {r.archive("XYZ00001.z00", "other.csv", "other")});
    // Flagged as answered beforehand, so distribution raises this row to Status 2 rather than 1.
    r.site.exec("UPDATE InMail SET FASent = -1 WHERE message_id = ?", {second});
    r.distribute();

    EXPECT_EQ(r.content("dem/report.csv"), report);
    EXPECT_EQ(r.content("in/other.csv"), "other");
    EXPECT_EQ(r.entries("dem"), QStringList{"report.csv"});
    EXPECT_EQ(r.entries("attach"), QStringList({"DEM00001.z00", "XYZ00001.z00"}));  // archives stay
    EXPECT_EQ(r.status(first), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.status(second), "2|2026-12-07 09:00:05");  // its acknowledgement was queued first
    // Data messages log type 1 with a NULL ToAddr. FromAddr and Subject keep the trailing spaces
    // they were stored with.
    EXPECT_EQ(r.site.rows("SELECT Message_id, type, TransDate, ToAddr IS NULL, FromAddr, Subject "
                          "FROM tblTransLogHeader ORDER BY rowid"),
              QStringList({"1|1|2026-12-07 09:00:00|1|alpha@site.test |" + kReport + "  ",
                           "2|1|2026-12-07 09:00:00|1|alpha@site.test |PARCELDATXYZ2026120510:05other.csv "}));
    // One "Unzipping File ..." line per archive, while the status line appears once for the whole
    // pass.
    EXPECT_EQ(lines(), QStringList({"Unzipping File ...", "Unzipping File ..."}));
    EXPECT_EQ(r.log.statuses, QStringList{"Distributing Files"});
}

TEST_F(Distribution, MessagesForOneFolderAreUnpackedInTheOrderOfTheirOwnDates)
{
    // Arrived first, written last: 12:00 EST is 17:00 UTC; a two-digit year, as older mailers write it.
    const qint32 later = r.received(kReport, {r.archive("DEM00002.z00", "data.csv", "written second")},
                                    "Sat, 05 Dec 26 12:00:00 EST");
    const qint32 earlier = r.received(kReport, {r.archive("DEM00001.z00", "data.csv", "written first")},
                                      "Sat, 05 Dec 2026 09:00:00 GMT");
    // Order follows the Date header converted to one zone, not arrival: 09:00 GMT is placed before
    // 17:00 UTC. The later file therefore takes the "(1)" name, and the log header rows follow the
    // same order.
    r.distribute();

    EXPECT_EQ(r.content("in/data.csv"), "written first");
    EXPECT_EQ(r.content("in/data(1).csv"), "written second");
    EXPECT_TRUE(lines().contains(r.site.path("in/data.csv") + " exists: the received file is stored as " +
                                 r.site.path("in/data(1).csv")))
        << lines().join('\n').toStdString();
    EXPECT_EQ(r.site.rows("SELECT Message_id FROM tblTransLogHeader ORDER BY rowid"),
              QStringList({QString::number(earlier), QString::number(later)}));
}

// A file already in the folder is kept. The received one is stored under the next free "(1)" name,
// and the log says which.
TEST_F(Distribution, AReceivedFileNeverReplacesOneInItsFolder)
{
    QDir().mkpath(r.site.path("in"));
    QFile kept(r.site.path("in/report.csv"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("the operator's own");
    kept.close();
    r.received(kReport, {r.archive("DEM00001.z00", "report.csv", "received")});
    r.distribute();
    EXPECT_EQ(r.content("in/report.csv"), "the operator's own");
    EXPECT_EQ(r.content("in/report(1).csv"), "received");
    EXPECT_TRUE(lines().contains(r.site.path("in/report.csv") + " exists: the received file is stored as " +
                                 r.site.path("in/report(1).csv")));
}

// A missing archive still logs its unzip line and marks the row 1, and the target folder is never
// created.
TEST_F(Distribution, AnAttachmentMissingOnDiskStillMarksTheRowHandled)
{
    const qint32 id = r.received(kReport, {r.site.path("attach/gone.z00")});
    r.distribute();
    EXPECT_EQ(lines(), QStringList{"Unzipping File ..."});
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
    EXPECT_FALSE(QFileInfo::exists(r.site.path("in")));
}

// Two archives give two log header rows with the same message id, and both files land in "in".
TEST_F(Distribution, AMessageWithTwoAttachmentsIsLoggedAndUnpackedOncePerAttachment)
{
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "a.csv", "a"), r.archive("DEM00002.z00", "b.csv", "b")});
    r.distribute();
    EXPECT_EQ(r.site.rows("SELECT Message_id, type FROM tblTransLogHeader"),
              QStringList({QString::number(id) + "|1", QString::number(id) + "|1"}));
    EXPECT_EQ(lines(), QStringList({"Unzipping File ...", "Unzipping File ..."}));
    EXPECT_EQ(r.entries("in"), QStringList({"a.csv", "b.csv"}));
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, AFolderWhereAnArchiveWasExpectedIsReportedAndTheRowHandled)
{
    // A directory under the archive's name is reported as a folder, not an archive. The row is
    // still marked 1 and nothing is placed.
    QDir().mkpath(r.site.path("attach/DEM00001.z00"));
    const qint32 id = r.received(kReport, {r.site.path("attach/DEM00001.z00")});
    r.distribute();
    EXPECT_EQ(lines(), QStringList({"Unzipping File ...", "Error During Unzip The archive cannot be opened (" +
                                                              r.site.path("attach/DEM00001.z00") +
                                                              ": a folder, not an archive)"}));
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.entries("in"), QStringList());
}

TEST_F(Distribution, AnArchiveThatExpandsPastTheLimitIsRefusedLikeADamagedOne)
{
    const QString archive = r.archive("DEM00001.z00", "zeros.bin", QByteArray(2 * 1024 * 1024, '\0'));
    const qint32 id = r.received(kReport, {archive});
    // The first limit, 1048576 bytes, is what the 2 MiB of zeros exceeds. Such an archive is
    // refused and its row marked 1, like a damaged one, rather than left waiting, and the archive
    // stays.
    r.zip.setUnzipLimits({1024 * 1024, 10, 0});
    r.distribute();
    EXPECT_EQ(lines(), QStringList({"Unzipping File ...",
                                    "Error During Unzip The archive expands past the limit (" + archive +
                                        ": its files expand to more than the 1048576 bytes allowed)"}));
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.entries("in"), QStringList());
    EXPECT_TRUE(QFileInfo::exists(archive));
}

TEST_F(Distribution, WhatADamagedArchiveUnpackedBeforeItFailedNeverReachesTheFolder)
{
    // Two entries; the second's bytes are damaged, so the first is unpacked before the archive fails.
    const QString sender = r.site.path("sender");
    // Files are written to a separate folder and zipped from there with -0, so the entries are
    // stored uncompressed. -P uses the site's password, so the damage is the only fault.
    QDir().mkpath(sender);
    for (const char* name : {"first.csv", "second.csv"}) {
        QFile f(sender + '/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Binary(4096, name[0]));
    }
    const QString damaged = QDir(r.settings.AttachDir).filePath("DEM00001.z00");
    QProcess zip;
    zip.setWorkingDirectory(sender);
    zip.start("zip", {"-q", "-0", "-P", r.settings.ZipPswd, damaged, "first.csv", "second.csv"});
    // Waits up to 60 s for the zip tool and fails the test if it fails.
    ASSERT_TRUE(zip.waitForFinished(60000) && zip.exitCode() == 0) << zip.readAllStandardError().toStdString();
    QFile bytes(damaged);
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    QByteArray data = bytes.readAll();
    // The first "second.csv" in the archive precedes that entry's stored bytes. Inverting 60 bytes
    // from 200 past it damages the second file while leaving the first whole.
    const qsizetype second = data.indexOf("second.csv");
    ASSERT_GT(second, 0);
    for (qsizetype i = second + 200; i < second + 260; ++i)
        data[i] = static_cast<char>(~data[i]);
    bytes.seek(0);
    bytes.write(data);
    bytes.close();

    // Distinct Date headers fix the order: the damaged archive is handled first, so the later
    // message shows distribution goes on after it.
    const qint32 broken = r.received(kReport, {damaged}, "Sat, 05 Dec 2026 09:00:00 GMT");
    const qint32 fine = r.received(kReport, {r.archive("DEM00002.z00", "third.csv", "third")},
                                   "Sat, 05 Dec 2026 10:00:00 GMT");
    r.distribute();

    // first.csv was unpacked before the failure yet never appears in "in". The broken row is still
    // marked 1.
    EXPECT_EQ(r.entries("in"), QStringList{"third.csv"}) << lines().join('\n').toStdString();
    EXPECT_EQ(r.status(broken), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.status(fine), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, AnArchiveLargerThanTheRoomLeftInItsFolderWaitsUntilThereIsRoom)
{
    // 300 × 1024 = 307200 bytes, the figure the log line reports.
    const QByteArray content = Binary(300 * 1024, 5);
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "big.bin", content)});
    // The default expansion cap is kept, so only the room check trips. With 2^60 as the third
    // limit, the log reports room for 0.
    r.zip.setUnzipLimits({UnzipLimits{}.expandedBytes, 10, qint64(1) << 60});  // no file system has that much free
    r.distribute();
    ASSERT_EQ(lines().size(), 3) << lines().join('\n').toStdString();
    EXPECT_TRUE(lines().at(1).startsWith("Error During Unzip An unzipped file cannot be written (")) << lines().at(1).toStdString();
    EXPECT_TRUE(lines().at(1).contains(": the archive's files take 307200 bytes, and the folder has room for 0"))
        << lines().at(1).toStdString();
    EXPECT_EQ(lines().at(2), "Message 1 waits for the next run: its folder " + r.site.path("in") + " cannot take its files");
    EXPECT_EQ(r.entries("in"), QStringList());
    // The row waits at Status 0, the archive is not unpacked, and the status time is still
    // written.
    EXPECT_EQ(r.status(id), "0|2026-12-07 09:00:05");

    // Default limits: the next run places the whole file and marks the row.
    r.zip.setUnzipLimits({});
    r.distribute();
    EXPECT_EQ(r.content("in/big.bin"), content);
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, AnAcknowledgementConfirmsTheSentMessagesItNamesWithItsOwnDate)
{
    // Inserts bare OutMail rows; an empty `received` leaves DateReceived NULL.
    auto sent = [&](int id, const QString& subject, int status, const QString& received = {}) {
        r.site.exec("INSERT INTO OutMail (message_id, Subject, Status, DateReceived) VALUES (?, ?, ?, ?)",
                    {id, subject, status, received.isEmpty() ? QVariant() : QVariant(received)});
    };
    sent(1, kReport, 2);
    sent(2, "PARCELDATDEM2026121108:00second.csv", 2);           // same reference: confirmed too
    sent(3, "PARCELDATDEM2026121208:00unsent.csv", 0);           // not sent yet: it must still go out
    sent(4, "PARCELDATDEM2026110108:00early.csv", 3, "2026-11-02 00:00:00");  // keeps its first confirmation
    sent(5, "PARCELDATXYZ2026120510:00other.csv", 2);
    const qint32 ack = r.received("PARCELFA_DEM2026120261206" "18:30", {}, "Sun, 06 Dec 2026 18:30:00 +0000",
                                  "beta@site.test");
    // An FA_ message with code DEM raises the matching DEM rows at Status 2 to 3, with a midnight
    // DateReceived rather than the run's clock. A row not yet sent, a row already confirmed and a
    // row with another code keep their values.
    r.distribute();

    EXPECT_EQ(r.site.rows("SELECT message_id, Status, IFNULL(DateReceived, '-') FROM OutMail ORDER BY message_id"),
              QStringList({"1|3|2026-12-06 00:00:00", "2|3|2026-12-06 00:00:00", "3|0|-", "4|3|2026-11-02 00:00:00",
                           "5|2|-"}));
    // A confirmation logs type 2, with the sender and a "Confirmation for Message" subject.
    EXPECT_EQ(r.site.rows("SELECT Message_id, type, TransDate, FromAddr, Subject FROM tblTransLogHeader"),
              QStringList{QString::number(ack) + "|2|2026-12-07 09:00:00|beta@site.test |Confirmation for Message DEM20261"});
    EXPECT_EQ(r.status(ack), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, ShortAndUnknownSubjectsAreOnlyMarked)
{
    // A subject too short to hold a kind and an unknown kind are both only marked 1. There is no
    // log row, no log line and no unpacking.
    const qint32 shortOne = r.received("PARCELDATDEM");
    const qint32 unknown = r.received("PARCELXYZDEM2026120510:00x", {r.archive("X.z00", "x.csv", "x")});
    r.distribute();
    EXPECT_EQ(r.status(shortOne), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.status(unknown), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.site.scalar("SELECT COUNT(*) FROM tblTransLogHeader").toInt(), 0);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(Distribution, RowsStillOnTheServerUncommittedAreLeftAlone)
{
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "report.csv", "x")});
    // MessageNumber -1 with QuitSent 0 is left untouched: the status stays 0 and its time stays
    // NULL, which status() shows as "-".
    r.site.exec("UPDATE InMail SET MessageNumber = -1, QuitSent = 0 WHERE message_id = ?", {id});
    r.distribute();
    EXPECT_EQ(r.status(id), "0|-");
    EXPECT_FALSE(QFileInfo::exists(r.site.path("in")));
}

TEST_F(Distribution, WithoutAnyFolderTheMessageWaitsAndSaysWhy)
{
    // A blank InSysMailDir counts as empty. With no folder row, the message waits and its archive
    // stays in attach.
    r.configure({{"InSysMailDir", " "}});
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "report.csv", "report")});
    r.distribute();
    EXPECT_EQ(lines(), QStringList{"Message 1 waits for the next run: no folder for subject code DEM "
                                   "(no InFileLoc row, and InSysMailDir is empty)"});
    EXPECT_EQ(r.status(id), "0|2026-12-07 09:00:05");
    EXPECT_EQ(r.entries("attach"), QStringList{"DEM00001.z00"});

    // Back to the fixture's settings: the same row is placed on the next pass.
    r.configure({});
    r.distribute();
    EXPECT_EQ(r.content("in/report.csv"), "report");
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, AFolderThatCannotBeMadeHoldsItsMessagesInOrderUntilItCan)
{
    r.folderFor("DEM", r.site.path("dem"));
    // A plain file where the folder should be makes folder creation fail.
    QFile blocker(r.site.path("dem"));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const qint32 first = r.received(kReport, {r.archive("DEM00001.z00", "data.csv", "one")}, "5 Dec 2026 09:00 +0000");
    const qint32 second = r.received(kReport, {r.archive("DEM00002.z00", "data.csv", "two")}, "5 Dec 2026 10:00 +0000");
    const qint32 other = r.received("PARCELDATXYZ2026120510:00x", {r.archive("XYZ00001.z00", "x.csv", "x")});
    r.distribute();
    // Message 2 waits behind message 1 so that their order in the folder holds. The XYZ message,
    // bound for another folder, is placed meanwhile.
    EXPECT_EQ(lines(), QStringList({"Cannot create the folder " + r.site.path("dem") + " for " +
                                        r.site.path("attach/DEM00001.z00"),
                                    "Message 1 waits for the next run: its folder " + r.site.path("dem") +
                                        " cannot take its files",
                                    "Message 2 waits for the next run: an earlier message for its folder could not be placed",
                                    "Unzipping File ..."}));
    EXPECT_EQ(r.status(first).left(1), "0");
    EXPECT_EQ(r.status(second).left(1), "0");
    EXPECT_EQ(r.status(other).left(1), "1");

    ASSERT_TRUE(QFile::remove(r.site.path("dem")));
    r.log.lines.clear();
    r.distribute();
    // Once the blocker is gone, both are placed in order, so "two" takes the "(1)" name.
    EXPECT_EQ(r.content("dem/data.csv"), "one");
    EXPECT_EQ(r.content("dem/data(1).csv"), "two");
    EXPECT_EQ(r.status(first).left(1), "1");
    EXPECT_EQ(r.status(second).left(1), "1");
}

// The file size limit stands in for a full disk: writes past it fail as they would.
class FileSizeLimit {
public:
    // The SIGXFSZ handler is set to ignore, so a write past the limit fails with an error instead
    // of ending the process. Only the soft limit is lowered, and the old values are saved for the
    // destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the saved limit, then the saved handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    // The handler in place before, restored on destruction.
    void (*m_handler)(int) = nullptr;
};

TEST_F(Distribution, AFullDiskLeavesNoPartialFileAndTheMessageWaits)
{
    // 3 MiB against a 1 MiB limit, so the unpacked file cannot be written whole.
    const QByteArray big = Binary(3 * 1024 * 1024, 11);
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "big.bin", big)});
    {
        const FileSizeLimit full(1024 * 1024);
        r.distribute();
    }
    ASSERT_EQ(lines().size(), 3) << lines().join('\n').toStdString();
    EXPECT_EQ(lines().at(0), "Unzipping File ...");
    EXPECT_TRUE(lines().at(1).startsWith("Error During Unzip An unzipped file cannot be written (")) << lines().at(1).toStdString();
    EXPECT_EQ(lines().at(2), "Message 1 waits for the next run: its folder " + r.site.path("in") + " cannot take its files");
    EXPECT_EQ(r.entries("in"), QStringList());  // no partial file, no private folder left
    EXPECT_EQ(r.status(id), "0|2026-12-07 09:00:05");

    // Cleared so the retry's lines are not mixed with the first pass's.
    r.log.lines.clear();
    r.distribute();
    EXPECT_EQ(r.content("in/big.bin"), big);
    EXPECT_EQ(r.entries("in"), QStringList{"big.bin"});
    EXPECT_EQ(r.status(id), "1|2026-12-07 09:00:05");
}

TEST_F(Distribution, KilledBetweenPlacingAndMarkingTheFileIsNotPlacedTwice)
{
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "report.csv", "report")});
    // The state a kill leaves right after the files were placed: the row is never marked.
    r.site.exec("CREATE TRIGGER killed BEFORE UPDATE OF Status ON InMail WHEN NEW.Status > 0 "
                "BEGIN SELECT RAISE(ABORT, 'killed'); END");
    r.distribute();
    EXPECT_EQ(r.status(id), "0|2026-12-07 09:00:05");
    EXPECT_EQ(r.entries("in"), QStringList{"report.csv"});

    r.site.exec("DROP TRIGGER killed");
    r.log.lines.clear();
    // One day later: the status time follows r.now, so the new time proves this pass marked the
    // row.
    r.now = r.now.addDays(1);
    r.distribute();
    // The file already in place is recognised. The row is marked without a second "(1)" copy.
    EXPECT_EQ(r.entries("in"), QStringList{"report.csv"});
    EXPECT_EQ(lines(), QStringList({"Unzipping File ...",
                                    r.site.path("in/report.csv") +
                                        " is in place already: an earlier run placed it and did not finish"}));
    EXPECT_EQ(r.status(id), "1|2026-12-08 09:00:05");
}

TEST_F(Distribution, AFileTakenAwayAfterAnInterruptedRunIsPlacedAgainAndSaidSo)
{
    const qint32 id = r.received(kReport, {r.archive("DEM00001.z00", "report.csv", "report")});
    r.site.exec("CREATE TRIGGER killed BEFORE UPDATE OF Status ON InMail WHEN NEW.Status > 0 "
                "BEGIN SELECT RAISE(ABORT, 'killed'); END");
    r.distribute();
    r.site.exec("DROP TRIGGER killed");
    // With the file gone, the next pass places it again and says so.
    ASSERT_TRUE(QFile::remove(r.site.path("in/report.csv")));  // whoever reads the folder took it
    r.log.lines.clear();
    r.distribute();
    EXPECT_EQ(r.content("in/report.csv"), "report");
    EXPECT_TRUE(lines().contains(r.site.path("in/report.csv") + " placed: an earlier run had begun with this message "
                                                                "and did not finish, and the file was not in place"));
    EXPECT_EQ(r.status(id).left(1), "1");
}

}  // namespace
