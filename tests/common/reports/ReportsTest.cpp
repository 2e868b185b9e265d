/*
 * Writes the transmission log and message detail reports to PDF and checks the text on each page:
 * header lines, grouping and totals, paging and the end marker. PdfPages turns a PDF into one
 * string per page with lines split by '\n', which the tests compare exactly or search with
 * patterns. Rows go into the site database through SiteFolder, and a fixed time and company name
 * keep the header lines predictable. The failure cases check that a read error names the table and
 * leaves an earlier file untouched, and that a write error names the path.
 */
#include "support/PdfText.h"
#include "common/reports/rptMesDetailRep.h"
#include "common/reports/rptTransLog.h"
#include "support/SiteFolder.h"

#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using parcelo::test::PdfPages;
using parcelo::test::SiteFolder;

namespace {

// A fixed time so the header reads "2026-12-05 15:35:52" on every run.
const QDateTime kNow(QDate(2026, 12, 5), QTime(15, 35, 52));
const QString kCompany = QStringLiteral("Acme Freight");

// The ids of the detail lines `pattern` (with one capture: the id) finds on the pages, in page order.
QList<int> idsOnPages(const QStringList& pages, const QRegularExpression& pattern)
{
    // Pages are read in order and lines in order within each page, so comparing the result with
    // oneTo(n) checks that each detail line appears once and in sequence.
    QList<int> ids;
    for (const QString& page : pages) {
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (const auto m = pattern.match(line); m.hasMatch())
                ids << m.captured(1).toInt();
        }
    }
    return ids;
}

QList<int> oneTo(int last)
{
    QList<int> ids;
    for (int i = 1; i <= last; ++i)
        ids << i;
    return ids;
}

class TransLogReportTest : public ::testing::Test {
protected:
    // A null QString becomes SQL NULL through an empty QVariant, while an empty but non-null
    // string is stored as ''.
    void logged(int type, int id, const QString& to, const QString& from, const QString& subject)
    {
        site.exec("INSERT INTO tblTransLogHeader (Message_id, type, TransDate, ToAddr, FromAddr, Subject) "
                  "VALUES (?, ?, '2026-12-05 15:30:00', ?, ?, ?)",
                  {id, type, to.isNull() ? QVariant() : to, from.isNull() ? QVariant() : from, subject});
    }
    // Type 0 with no sender is a sent message.
    void sent(int id, const QString& to, const QString& subject) { logged(0, id, to, {}, subject); }

    // Writes the report and returns its pages' text.
    QStringList printed()
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT only works in functions that return
        // void.
        const parcelo::Status r = parcelo::WriteTransLogPdf(site.db(), kCompany, kNow, pdf);
        EXPECT_TRUE(r.ok()) << r.description().toStdString();
        return PdfPages(pdf);
    }

    SiteFolder site;
    // The file name has a space in it, and each call to printed overwrites the same file.
    const QString pdf = site.path(QStringLiteral("Transmission Log.pdf"));
};

// Rows are inserted out of type order; the report must group them as 0 Sent Out, 1 Received and 2
// Confirmed, each group ending with its own total line.
TEST_F(TransLogReportTest, GroupsTheRunsMessagesByKindWithTheirTotals)
{
    logged(2, 31, {}, "partner@b.test ", "Confirmation for Message 0000ABCD");
    sent(11, "partner@b.test", "PARCELDAT0000ABCD");
    logged(1, 21, {}, "partner@b.test ", "PARCELDAT00000XYZ ");
    sent(12, "other@c.test", "PARCELDAT0000ABCE");

    const QStringList pages = printed();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].split('\n'), QStringList({
                                        "Parcelo Transmission Log 2026-12-05 15:35:52",
                                        "Acme Freight Page 1 Of 1",
                                        "From To Subject",
                                        "0 Sent Out",
                                        "partner@b.test PARCELDAT0000ABCD 11",
                                        "other@c.test PARCELDAT0000ABCE 12",
                                        "Total Messages 2 Sent Out",
                                        "1 Received",
                                        "partner@b.test PARCELDAT00000XYZ 21",
                                        "Total Messages 1 Received",
                                        "2 Confirmed",
                                        "partner@b.test Confirmation for Message 0000ABCD 31",
                                        "Total Messages 1 Confirmed",
                                        "*** End Of Report",
                                    }));
}

TEST_F(TransLogReportTest, AnEmptyLogPrintsTheHeaderAndTheEndOnly)
{
    const QStringList pages = printed();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].split('\n'), QStringList({"Parcelo Transmission Log 2026-12-05 15:35:52",
                                                 "Acme Freight Page 1 Of 1", "From To Subject", "*** End Of Report"}));
}

TEST_F(TransLogReportTest, ALongLogNumbersEveryPageAndKeepsEveryLineOnce)
{
    constexpr int kRows = 150;
    for (int id = 1; id <= kRows; ++id)
        sent(id, QStringLiteral("partner%1@b.test").arg(id), QStringLiteral("Package %1").arg(id));

    const QStringList pages = printed();
    // More than two pages makes the middle pages, which have neither the first header nor the end,
    // part of the check.
    ASSERT_GT(pages.size(), 2);
    const QString of = QStringLiteral(" Of %1").arg(pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Acme Freight Page %1").arg(i + 1) + of)) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains("\nFrom To Subject\n"));
        EXPECT_EQ(pages[i].contains("*** End Of Report"), i == pages.size() - 1);
    }
    // The backreferences require the address number, the package number and the id on one line to
    // agree, so a line cannot be put together from two rows.
    EXPECT_EQ(idsOnPages(pages, QRegularExpression("^partner(\\d+)@b\\.test Package \\1 \\1$")), oneTo(kRows));
    EXPECT_TRUE(pages.back().contains("Total Messages 150 Sent Out"));

    // A printer asked for page 2 only gets page 2, numbered as in the whole report.
    const parcelo::BuiltReport built = parcelo::BuildTransLogReport(site.db(), kCompany, kNow);
    ASSERT_TRUE(built.result.ok());
    const QString second = site.path("second.pdf");
    {
        QPdfWriter writer(second);
        writer.setPageLayout(built.document.pageLayout);
        // Page ranges count from 1, so page 2 is the second page.
        QPageRanges ranges;
        ranges.addPage(2);
        writer.setPageRanges(ranges);
        ASSERT_TRUE(parcelo::PaintReport(built.document, writer).ok());
    }
    const QStringList secondOnly = PdfPages(second);
    ASSERT_EQ(secondOnly.size(), 1);
    // The lone page must match the second page of the full report exactly, including "Page 2 Of N"
    // with the full report's total.
    EXPECT_EQ(secondOnly[0], pages[1]);
}

TEST_F(TransLogReportTest, StoredTextsPrintAsTheyAreEvenWhenTheyLookLikeMarkup)
{
    // A quote, HTML-like tags, a comment and a %1 placeholder must all print literally.
    sent(5, "o'brien@b.test", "<b>A & B</b> <!--page--> %1");
    const QStringList pages = printed();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains("o'brien@b.test <b>A & B</b> <!--page--> %1 5")) << pages[0].toStdString();
}

TEST_F(TransLogReportTest, AFailureSaysWhatFailedAndLeavesAnEarlierFileAlone)
{
    {
        QFile earlier(pdf);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    // Without the table, the report query fails before anything is written.
    site.exec("DROP TABLE tblTransLogHeader");
    const parcelo::Status unread = parcelo::WriteTransLogPdf(site.db(), kCompany, kNow, pdf);
    EXPECT_FALSE(unread.ok());
    EXPECT_EQ(unread.number(), 1);  // SQLite's SQLITE_ERROR
    EXPECT_TRUE(unread.description().contains("tblTransLogHeader")) << unread.description().toStdString();
    // The earlier file must still hold its own bytes, so the failed run did not touch it.
    QFile earlier(pdf);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "earlier");

    // The folder does not exist, so the PDF writer cannot create the file, and the status number
    // is -1.
    const QString nowhere = site.path("no such folder/report.pdf");
    const parcelo::Status unwritten =
        parcelo::WriteReportPdf(parcelo::ReportDocument{"x", {}, {}, "x", parcelo::DefaultReportFont(),
                                                        parcelo::DefaultReportPageLayout()},
                                nowhere);
    EXPECT_FALSE(unwritten.ok());
    EXPECT_EQ(unwritten.number(), -1);
    EXPECT_TRUE(unwritten.description().contains(nowhere)) << unwritten.description().toStdString();
}

class MessageDetailReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with OutMail row 7; children added through attached and text use the
        // same id.
        site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, System) "
                  "VALUES (7, 'site@a.test', 'partner@b.test', 'PARCELDAT0000ABCD', 1)");
    }
    // Both inserts fill the table's two columns by position: message id, then value.
    void attached(const QString& path) { site.exec("INSERT INTO OutMailAttachment VALUES (7, ?)", {path}); }
    void text(const QString& line) { site.exec("INSERT INTO OutMailMessage VALUES (7, ?)", {line}); }

    QStringList printed(qint32 id = 7)
    {
        const parcelo::BuiltReport built = parcelo::BuildMessageDetailReport(site.db(), id, kCompany, kNow);
        EXPECT_TRUE(built.result.ok()) << built.result.description().toStdString();
        // The same file is used for each call, so a second call to printed overwrites the first
        // result.
        const QString pdf = site.path("detail.pdf");
        const parcelo::Status written = parcelo::WriteReportPdf(built.document, pdf);
        EXPECT_TRUE(written.ok()) << written.description().toStdString();
        return PdfPages(pdf);
    }

    SiteFolder site;
};

// The first four lines of page one, before any detail line.
const QStringList kDetailHeader = {"Message Detail Report 2026-12-05", "Acme Freight 15:35:52", "Page 1 Of 1",
                                   "From Address Attachment Line To Address"};

TEST_F(MessageDetailReportTest, PairsEveryAttachmentWithEveryTextRow)
{
    attached("/out/a.zip");
    attached("/out/b.zip");
    text("first");
    text("second");
    // The CR/LF and trailing blank around the text are not expected in the printed line, which
    // reads "Attached File: data.txt".
    text("\r\nAttached File: data.txt\r\n ");  // a packed file's text prints on its row

    const QStringList pages = printed();
    ASSERT_EQ(pages.size(), 1);
    QStringList lines = pages[0].split('\n');
    // 2 attachments times 3 text rows give 6 detail lines, plus the 4 header lines and the end
    // line: 11.
    ASSERT_EQ(lines.size(), kDetailHeader.size() + 6 + 1) << pages[0].toStdString();
    EXPECT_EQ(lines.mid(0, kDetailHeader.size()), kDetailHeader);
    EXPECT_EQ(lines.back(), "*** End Of Report");
    QStringList details = lines.mid(kDetailHeader.size(), 6);
    // Sorted because the test does not fix the order of the pairs.
    details.sort();
    EXPECT_EQ(details, QStringList({"site@a.test /out/a.zip Attached File: data.txt partner@b.test",
                                    "site@a.test /out/a.zip first partner@b.test",
                                    "site@a.test /out/a.zip second partner@b.test",
                                    "site@a.test /out/b.zip Attached File: data.txt partner@b.test",
                                    "site@a.test /out/b.zip first partner@b.test",
                                    "site@a.test /out/b.zip second partner@b.test"}));
}

TEST_F(MessageDetailReportTest, AMessageWithoutChildRowsHasOneLineAndAnUnknownIdNone)
{
    // One page each: a second one would show as a form feed in a line.
    EXPECT_EQ(printed(7).join('\f').split('\n'),
              kDetailHeader + QStringList({"site@a.test partner@b.test", "*** End Of Report"}));
    // Id 8 has no OutMail row, so no detail line is printed at all.
    EXPECT_EQ(printed(8).join('\f').split('\n'), kDetailHeader + QStringList({"*** End Of Report"}));
}

TEST_F(MessageDetailReportTest, ALongTextRunsOverPagesUnderTheHeadingsOfEach)
{
    constexpr int kLines = 160;
    // One attachment with 160 text rows gives 160 detail lines.
    attached("/out/a.zip");
    for (int i = 1; i <= kLines; ++i)
        text(QStringLiteral("text row %1").arg(i));

    const QStringList pages = printed();
    ASSERT_GT(pages.size(), 2);
    EXPECT_TRUE(pages[0].startsWith(QStringLiteral("Message Detail Report 2026-12-05\nAcme Freight 15:35:52\nPage 1 Of %1\n")
                                        .arg(pages.size())))
        << pages[0].toStdString();
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // The report title appears on page one only, while the column headings repeat on every
        // page.
        EXPECT_EQ(pages[i].contains("Message Detail Report"), i == 0);
        EXPECT_TRUE(pages[i].contains("From Address Attachment Line To Address"));
    }
    EXPECT_EQ(idsOnPages(pages, QRegularExpression("^site@a\\.test /out/a\\.zip text row (\\d+) partner@b\\.test$")),
              oneTo(kLines));
    EXPECT_TRUE(pages.back().endsWith("*** End Of Report"));
}

}  // namespace
