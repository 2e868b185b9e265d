/*
 * Tests frmMessageDetail, the window that shows one sent message. It is built from a database
 * connection and three callbacks: one returns the main window's current Out Mail row, one returns
 * the company name for the report, and one shows an error box. On opening, the window reads the
 * sender, attachments and text for that row's id from the OutMail tables. Its print button builds
 * a report for whatever row is current when it is pressed. The fixture records error boxes as
 * "title: text" strings and keeps the current row in a field the callbacks read, so a test can
 * change it after opening.
 */
#include "settings/frmMessageDetail.h"
#include "support/SiteFolder.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using parcelo::OutMailGridRow;
using parcelo::frmMessageDetail;
using parcelo::test::SiteFolder;

namespace {

// A site with sent messages, the main window's current Out Mail row, and the
// error boxes the detail window would have shown.
class MessageDetailFixture {
public:
    // Adds a sent message with a fixed subject; the window's Subject field comes from the grid
    // row, not from this column.
    void message(int id, const QString& from, const QString& to = QStringLiteral("partner@b.test"))
    {
        site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, System) VALUES (?, ?, ?, 's', 1)",
                  {id, from, to});
    }
    // Each call inserts one row, so several calls build a message with several attachments or text
    // lines.
    void attached(int id, const QString& path) { site.exec("INSERT INTO OutMailAttachment VALUES (?, ?)", {id, path}); }
    void text(int id, const QString& line) { site.exec("INSERT INTO OutMailMessage VALUES (?, ?)", {id, line}); }

    // The callbacks capture this, so the window reads current and records boxes as they are at
    // each call rather than at construction.
    std::unique_ptr<frmMessageDetail> open()
    {
        return std::make_unique<frmMessageDetail>(
            site.db(), [this] { return current; }, [] { return QStringLiteral("Acme Freight"); },
            [this](const QString& text, const QString& title) { boxes << title + QStringLiteral(": ") + text; });
    }

    static QString field(frmMessageDetail& form, const char* name)
    {
        // Looks for a line edit first and then a plain text box; a name matching neither fails the
        // test and yields an empty string.
        if (auto* line = form.findChild<QLineEdit*>(name))
            return line->text();
        if (auto* box = form.findChild<QPlainTextEdit*>(name))
            return box->toPlainText();
        ADD_FAILURE() << "no field " << name;
        return {};
    }

    SiteFolder site;
    // The grid row shown by default: id text 7 and the subject the Subject field must show.
    std::optional<OutMailGridRow> current = OutMailGridRow{QStringLiteral("7"), QStringLiteral("PARCELDAT0000ABCD")};
    QStringList boxes;
};

struct LoadCase {
    const char* name;
    std::function<void(MessageDetailFixture&)> stored;
    // The text of the grid's id column, which the window turns into the message id.
    const char* gridId;
    const char* from;
    const char* attachments;
    const char* text;
};

class MessageDetailLoads : public ::testing::TestWithParam<LoadCase>, protected MessageDetailFixture {};

TEST_P(MessageDetailLoads, FillsTheFieldsFromTheStoredMessage)
{
    const LoadCase& c = GetParam();
    c.stored(*this);
    // The window reads the id when it opens, so it is set before open().
    current->id = QString::fromUtf8(c.gridId);
    const auto form = open();
    EXPECT_EQ(form->windowTitle(), "Message Detail");
    EXPECT_EQ(field(*form, "txtFromTo"), c.from);
    EXPECT_EQ(field(*form, "txtSubject"), "PARCELDAT0000ABCD");
    EXPECT_EQ(field(*form, "txtAttach"), c.attachments);
    EXPECT_EQ(field(*form, "txtLine"), c.text);
    EXPECT_EQ(boxes, QStringList());
}

// Traced: two attachments join as "/out/a.zip; " and a line break before "/out/b.zip". With no
// OutMail row, From/To keeps the grid id 42, and the sender's leading blanks are cut. Text rows
// join with nothing between them, and a closing CRLF is dropped, so "Hello there" with CRLF shows
// as Hello there.
INSTANTIATE_TEST_SUITE_P(
    Messages, MessageDetailLoads,
    ::testing::Values(
        LoadCase{"OneSenderAndOneAttachment",
                 [](MessageDetailFixture& f) {
                     f.message(7, "site@a.test");
                     f.attached(7, "/out/a.zip");
                     f.text(7, "Hello there\r\n");
                 },
                 "7", "site@a.test", "/out/a.zip", "Hello there"},
        LoadCase{"TwoAttachmentsOnTwoLines",
                 [](MessageDetailFixture& f) {
                     f.message(7, "site@a.test");
                     f.attached(7, "/out/a.zip");
                     f.attached(7, "/out/b.zip");
                 },
                 "7", "site@a.test", "/out/a.zip; \n/out/b.zip", ""},
        LoadCase{"NoSenderRowKeepsTheId", [](MessageDetailFixture&) {}, "42", "42", "", ""},
        LoadCase{"ASenderWithLeadingBlanksLosesThem", [](MessageDetailFixture& f) { f.message(7, "  site@a.test"); },
                 "7", "site@a.test", "", ""},
        LoadCase{"TextRowsJoinWithoutSeparator",
                 [](MessageDetailFixture& f) {
                     f.message(7, "site@a.test");
                     f.text(7, "first ");
                     f.text(7, "second");
                 },
                 "7", "site@a.test", "", "first second"},
        LoadCase{"AShortTextShowsAsItIs",
                 [](MessageDetailFixture& f) {
                     f.message(7, "site@a.test");
                     f.text(7, "Hi");
                 },
                 "7", "site@a.test", "", "Hi"},
        // A packed file's text: only the closing line break and blank go, the file name stays whole.
        LoadCase{"APackedFileKeepsItsNameWhole",
                 [](MessageDetailFixture& f) {
                     f.message(7, "site@a.test");
                     f.text(7, "\r\nAttached File: data.txt\r\n ");
                 },
                 "7", "site@a.test", "", "\nAttached File: data.txt"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

class MessageDetail : public ::testing::Test, protected MessageDetailFixture {};

TEST_F(MessageDetail, ALoadErrorIsShownAndWhatWasFilledStays)
{
    message(7, "site@a.test");
    // Dropping the attachment table makes a later query fail after the sender has already been
    // filled.
    site.exec("DROP TABLE OutMailAttachment");
    const auto form = open();
    ASSERT_EQ(boxes.size(), 1);
    // The box carries the title, the failing step, SQLite's error number 1 and its message.
    EXPECT_TRUE(boxes[0].startsWith("Parcelo Settings: Error during attemting to load 1\r\nno such table: OutMailAttachment"))
        << boxes[0].toStdString();
    EXPECT_EQ(field(*form, "txtFromTo"), "site@a.test");
    EXPECT_EQ(field(*form, "txtSubject"), "PARCELDAT0000ABCD");
}

TEST_F(MessageDetail, AGridTextThatIsNoIdIsALoadError)
{
    // An id that is not a number is reported with -1, and the From/To field keeps the grid text.
    current->id = QStringLiteral("abc");
    const auto form = open();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Parcelo Settings: Error during attemting to load -1\r\n")) << boxes[0].toStdString();
    EXPECT_EQ(field(*form, "txtFromTo"), "abc");
}

TEST_F(MessageDetail, PrintReportsTheRowCurrentAtPrintingTime)
{
    message(7, "site@a.test", "first@b.test");
    message(8, "site@a.test", "second@b.test");
    attached(8, "/out/b.zip");
    const auto form = open();
    // A fixed clock makes the date in the report header predictable.
    form->setClock([] { return QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52)); });
    // Print must read current again rather than reuse the row from opening, so the report holds
    // message 8's recipient and not message 7's.
    current->id = QStringLiteral("8");  // the operator moved on in the main window

    form->findChild<QPushButton*>("cmdPrint")->click();
    ASSERT_NE(form->reportPreview(), nullptr);
    const parcelo::ReportDocument& report = form->reportPreview()->report();
    EXPECT_TRUE(report.body.contains("second@b.test"));
    EXPECT_FALSE(report.body.contains("first@b.test"));
    EXPECT_TRUE(report.reportHeader.contains("Acme Freight"));
    EXPECT_TRUE(report.reportHeader.contains("2026-12-05"));
    EXPECT_EQ(form->reportPreview()->windowTitle(), "Message Detail Report");
    EXPECT_EQ(boxes, QStringList());

    // Printing again replaces the report window.
    const QPointer<parcelo::ReportPreview> first = form->reportPreview();
    form->findChild<QPushButton*>("cmdPrint")->click();
    // The replaced preview goes through a deferred delete, so posted deletions are run before the
    // guarded pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(form->reportPreview(), nullptr);
}

TEST_F(MessageDetail, APrintErrorIsShownAndNoReportOpens)
{
    message(7, "site@a.test");
    const auto form = open();
    // The table is dropped after opening, so only the print step fails.
    site.exec("DROP TABLE OutMailAttachment");
    form->findChild<QPushButton*>("cmdPrint")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Parcelo Settings: Error during attemting to Print 1\r\nno such table: OutMailAttachment"))
        << boxes[0].toStdString();
    // A failed print leaves no preview window.
    EXPECT_EQ(form->reportPreview(), nullptr);
}

}  // namespace
