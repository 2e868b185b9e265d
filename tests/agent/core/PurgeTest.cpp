// The purge at start-up with a pinned date: which rows go, with their files and child rows.
#include "agent/core/Purge.h"
#include "support/RecordingLog.h"
#include "support/SiteFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

using namespace parcelo;
using namespace parcelo::test;

namespace {

// Cut-offs: 1 day -> 2026-12-06 00:00; 30 days -> 2026-11-07 00:00.
const QDateTime kNow(QDate(2026, 12, 7), QTime(15, 0));

// Builds message rows, their text rows and attachment files in a fresh SiteFolder, then runs the
// purge against it with kNow pinned, so every case sees the same cut-offs; whatever the purge logs
// lands in `log`.
class PurgeSite {
public:
    // A message row of `table` (InMail dated by DateProcessed, OutMail by DateSent) with a text line.
    qint32 message(const QString& table, const QString& subject, int status, const QVariant& date)
    {
        // Ids are handed out from 1 in call order, which is why the stuck message of the last test
        // is named message 1 in its log line.
        const qint32 id = ++m_ids;
        const QString dated = table == QLatin1String("InMail") ? QStringLiteral("DateProcessed") : QStringLiteral("DateSent");
        site.exec(QStringLiteral("INSERT INTO %1 (message_id, Subject, Status, %2) VALUES (?, ?, ?, ?)").arg(table, dated),
                  {id, subject, status, date});
        // One child text row per message, so a test can see that purging a message takes its
        // Message-table row along too.
        site.exec(table == QLatin1String("InMail")
                      ? QStringLiteral("INSERT INTO InMailMessage (message_id, header, line) VALUES (?, 0, 'text')")
                      : QStringLiteral("INSERT INTO OutMailMessage (message_id, Line) VALUES (?, 'text')"),
                  {id});
        return id;
    }
    // An attachment row naming a real file; `stored` is the path as the row holds it.
    QString attach(const QString& table, qint32 id, const QString& name, const QString& stored = {})
    {
        const QString path = site.path(name);
        // Parent folders such as files/ or attach/ are made first, else the open below fails.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Opening for writing creates an empty file, closed when f leaves scope; a failed open
        // only marks the test failed, and the row is still inserted.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // With `stored` given, the row holds that spelling (for example padded with blanks) while
        // the file is created at the clean path, so a test can check that the purge matches the
        // two.
        site.exec(QStringLiteral("INSERT INTO %1Attachment (message_id, attachment) VALUES (?, ?)").arg(table),
                  {id, stored.isEmpty() ? path : stored});
        return path;
    }
    // A day count of 0 or less switches purging of that table off, as the switched-off and
    // negative cases show; acknowledgements follow their own 30-day rule regardless.
    void purge(qint16 inDays, qint16 outDays)
    {
        clsMailSettings settings;
        settings.InRmvDays = inDays;
        settings.OutRmvDays = outDays;
        PurgeOldMessages(site.db(), settings, log, kNow);
    }
    // The table name is appended as it is, so callers pass only fixed table names.
    [[nodiscard]] int count(const QString& table) { return site.scalar("SELECT COUNT(*) FROM " + table).toInt(); }

    SiteFolder site;
    RecordingLog log;

private:
    qint32 m_ids = 0;
};

// One purge scenario: a single message with one attachment in `table`, the settings' day counts,
// and whether the message should be gone afterwards.
struct PurgeCase {
    const char* name;
    const char* table;
    const char* subject;
    int status;
    std::optional<const char*> date;  // none: NULL
    qint16 inDays;
    qint16 outDays;
    // True when the message row, its attachment row, its text row and its file should all be gone;
    // false when all four should stay.
    bool purged;
};
// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const PurgeCase& c, std::ostream* os) { *os << c.name; }

class PurgeRows : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(PurgeRows, GoOnlyWhenOldEnoughAndDone)
{
    const PurgeCase& c = GetParam();
    PurgeSite p;
    const QString table = QString::fromLatin1(c.table);
    // An absent date is stored as SQL NULL while an empty string is stored as the text '', so the
    // two no-date cases test different column contents.
    const qint32 id = p.message(table, QString::fromLatin1(c.subject), c.status,
                                c.date ? QVariant(QString::fromLatin1(*c.date)) : QVariant());
    // The file sits at files/m.z00 inside the site folder, and the row holds that full path.
    const QString file = p.attach(table, id, QStringLiteral("files/m.z00"));
    p.purge(c.inDays, c.outDays);
    // Each table starts with exactly one row, so the count is 1 when kept and 0 when purged.
    EXPECT_EQ(p.count(table), c.purged ? 0 : 1);
    EXPECT_EQ(p.count(table + "Attachment"), c.purged ? 0 : 1);
    EXPECT_EQ(p.count(table + "Message"), c.purged ? 0 : 1);
    // Acknowledgements take their files too: a partner's may carry one, and
    // nothing would name it once its row is gone.
    EXPECT_EQ(QFileInfo::exists(file), !c.purged);
    // A plain purge logs nothing; any line here means a file was kept or could not be deleted, and
    // the streamed text shows which.
    EXPECT_TRUE(p.log.lines.isEmpty()) << p.log.lines.join('\n').toStdString();
}

// Subjects used by the cases: kDat for ordinary messages, and kAck for those the purge treats as
// acknowledgements, judging by the case outcomes.
constexpr const char* kDat = "PARCELDATDEM2026120510:00report.csv ";
constexpr const char* kAck = "PARCELFA_DEM2026120261206" "18:30 ";

// With kNow, one day gives a cut-off of 2026-12-06 00:00: a row dated exactly then stays, while
// 2026-12-05 23:59:59 goes, so only dates strictly before the cut-off are old enough. Received
// rows also need status 1 or 2, and sent rows status 3. Acknowledgements go once dated before
// 2026-11-07 00:00, even with both day counts at 0 and status 0 or 2, but not when they were never
// sent (NULL date).
INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeRows,
    ::testing::Values(
        PurgeCase{"ReceivedProcessedYesterdayStays", "InMail", kDat, 1, "2026-12-06 00:00:00", 1, 0, false},
        PurgeCase{"ReceivedProcessedTheDayBeforeGoes", "InMail", kDat, 2, "2026-12-05 23:59:59", 1, 0, true},
        PurgeCase{"ReceivedNotProcessedStays", "InMail", kDat, 0, "2020-01-01 00:00:00", 1, 0, false},
        PurgeCase{"ReceivedWithoutDateStays", "InMail", kDat, 1, std::nullopt, 1, 0, false},
        PurgeCase{"ReceivedWithEmptyDateStays", "InMail", kDat, 1, "", 1, 0, false},
        PurgeCase{"ReceivedPurgeSwitchedOff", "InMail", kDat, 1, "2020-01-01 00:00:00", 0, 0, false},
        PurgeCase{"ReceivedNegativeDaysSwitchOff", "InMail", kDat, 1, "2020-01-01 00:00:00", -5, 0, false},
        PurgeCase{"ReceivedAcknowledgementAfter30DaysGoesWhateverStatus", "InMail", kAck, 0, "2026-11-06 23:59:59",
                  0, 0, true},
        PurgeCase{"ReceivedAcknowledgementOf30DaysStays", "InMail", kAck, 1, "2026-11-07 00:00:00", 0, 0, false},
        PurgeCase{"ReceivedShortSubjectNeverMatches", "InMail", "PARCELDA", 1, "2020-01-01 00:00:00", 1, 1, false},
        PurgeCase{"SentConfirmedTheDayBeforeGoes", "OutMail", kDat, 3, "2026-12-05 10:00:00", 0, 1, true},
        PurgeCase{"SentConfirmedYesterdayStays", "OutMail", kDat, 3, "2026-12-06 10:00:00", 0, 1, false},
        PurgeCase{"SentNeverConfirmedStays", "OutMail", kDat, 2, "2020-01-01 00:00:00", 0, 1, false},
        PurgeCase{"SentPurgeSwitchedOff", "OutMail", kDat, 3, "2020-01-01 00:00:00", 1, 0, false},
        PurgeCase{"SentAcknowledgementAfter30DaysGoes", "OutMail", kAck, 2, "2026-10-01 10:00:00", 0, 0, true},
        PurgeCase{"SentAcknowledgementNeverSentStays", "OutMail", kAck, 0, std::nullopt, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// purge(2, 2) puts both cut-offs at 2026-12-05 00:00: the received and sent messages of 12-01 go,
// and the received one of 12-07 stays.
TEST(Purge, AMessageWithTwoFilesTakesBothAndLeavesItsNeighbours)
{
    PurgeSite p;
    const qint32 old = p.message("InMail", kDat, 1, "2026-12-01 08:00:00");
    const QString a = p.attach("InMail", old, "attach/a.z00");
    // b's row holds its path with blanks around it; the file still going shows that the stored
    // path is trimmed before deletion.
    const QString b = p.attach("InMail", old, "attach/b.z00", "  " + p.site.path("attach/b.z00") + " ");
    const qint32 fresh = p.message("InMail", kDat, 1, "2026-12-07 08:00:00");
    const QString c = p.attach("InMail", fresh, "attach/c.z00");
    const qint32 sent = p.message("OutMail", kDat, 3, "2026-12-01 08:00:00");
    const QString d = p.attach("OutMail", sent, "out/d.z00");
    p.purge(2, 2);

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_FALSE(QFileInfo::exists(d));
    // Only the fresh message's rows are left; the old one's two attachment rows went together.
    EXPECT_EQ(p.site.rows("SELECT message_id FROM InMail"), QStringList{QString::number(fresh)});
    EXPECT_EQ(p.site.rows("SELECT message_id FROM InMailAttachment"), QStringList{QString::number(fresh)});
    EXPECT_EQ(p.count("OutMail") + p.count("OutMailAttachment") + p.count("OutMailMessage"), 0);
    EXPECT_TRUE(p.log.lines.isEmpty());
}

// purge(1, 1) puts both cut-offs at 2026-12-06 00:00, so the old sent message (status 3) and the
// received one (status 1) are purged, while queued (status 0) and sent (status 2) are kept.
TEST(Purge, AFileAMessageThatStaysNamesTooIsLeftInPlace)
{
    PurgeSite p;
    // A file sent as it is lands in the outgoing mail folder under its own name;
    // the next file of that name is copied over it once the first has gone.
    const qint32 old = p.message("OutMail", kDat, 3, "2026-12-01 08:00:00");
    const QString shared = p.attach("OutMail", old, "out/report.csv");
    const qint32 queued = p.message("OutMail", kDat, 0, QVariant());
    // The queued message names the same file with a leading blank, which the purge still counts as
    // the same file.
    p.site.exec("INSERT INTO OutMailAttachment (message_id, attachment) VALUES (?, ?)", {queued, " " + shared});
    const qint32 received = p.message("InMail", kDat, 1, "2026-12-01 08:00:00");
    const QString alsoSent = p.attach("InMail", received, "out/sent-and-received.csv");
    const qint32 sent = p.message("OutMail", kDat, 2, "2026-12-01 08:00:00");
    // A sent message that is kept names the received message's file, so that file must outlive the
    // received row.
    p.site.exec("INSERT INTO OutMailAttachment (message_id, attachment) VALUES (?, ?)", {sent, alsoSent});
    p.purge(1, 1);

    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_TRUE(QFileInfo::exists(alsoSent));
    EXPECT_EQ(p.site.rows("SELECT message_id FROM OutMail ORDER BY message_id"),
              QStringList({QString::number(queued), QString::number(sent)}));
    // The received row goes although its file stays.
    EXPECT_EQ(p.count("InMail"), 0);
    // One line per kept file, the received message's file first, then the sent one's.
    EXPECT_EQ(p.log.lines, QStringList({alsoSent + " stays: a message that is kept names it too",
                                        shared + " stays: a message that is kept names it too"}));
}

TEST(Purge, AMessageWhoseFileCannotBeDeletedKeepsItsRowForTheNextRun)
{
    PurgeSite p;
    const qint32 stuck = p.message("InMail", kDat, 1, "2026-12-01 08:00:00");
    const QString folder = p.site.path("attach/stuck.z00");
    QDir().mkpath(folder);  // a folder where the file was: it cannot be deleted as a file
    // The row names the folder itself, so deleting it as a file fails.
    p.site.exec("INSERT INTO InMailAttachment (message_id, attachment) VALUES (?, ?)", {stuck, folder});
    // The second message has id 2 and no attachment.
    p.message("InMail", kDat, 1, "2026-12-01 08:00:00");  // goes as usual
    // The cut-off is 2026-12-06 for received mail only, and both messages are older than it.
    p.purge(1, 0);

    // The failed delete keeps message 1's row so the next run can try again; message 2 is gone.
    EXPECT_EQ(p.site.rows("SELECT message_id FROM InMail"), QStringList{QString::number(stuck)});
    // A general error line comes first, then one naming the folder and the message kept.
    EXPECT_EQ(p.log.lines, QStringList({"Error During PurgeOldMessages -1",
                                        folder + " is a folder, not a file; message 1 of InMail is kept until its "
                                                 "file can be deleted"}));
}

}  // namespace
