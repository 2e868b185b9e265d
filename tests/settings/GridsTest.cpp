// The folder grids (edited in place) and the message lists (read-only, system or free mail).
#include "EditorWindow.h"
#include "settings/frmMessageDetail.h"
#include "support/QtPrinters.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using test::EditorSite;
using test::EditorWindow;

// Reads each column's horizontal header, which the tests compare to the exact captions the user
// sees.
QStringList captionsOf(const QAbstractItemModel* model)
{
    QStringList captions;
    for (int c = 0; c < model->columnCount(); ++c)
        captions << model->headerData(c, Qt::Horizontal).toString();
    return captions;
}

// Collects one column as text; for a query model this covers only the rows fetched so far.
QStringList column(const QAbstractItemModel* model, int c)
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->index(r, c).data().toString();
    return texts;
}

// Looks the button up by caption among all descendants of the page, and the first match wins. When
// none matches, it records a failure and returns null.
QPushButton* buttonOn(QWidget* page, const QString& text)
{
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// One folder grid: the tab that holds it, the grid's object name, its table, the expected header
// captions, and an INSERT that seeds row 1.
struct FolderCase {
    const char* name;
    ParceloMain::Tab tab;
    const char* grid;
    const char* table;
    QStringList captions;
    const char* firstRow;  // an INSERT of row id 1
};

void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs for each test. A default settings row and the seed row are written before the EditorWindow
// is built. A grid whose model is not a QSqlTableModel leaves model null, which the first test
// asserts.
class FolderGridTest : public ::testing::TestWithParam<FolderCase> {
protected:
    FolderGridTest()
    {
        site.writeSettings();
        site.exec(QString::fromLatin1(GetParam().firstRow));
        editor = std::make_unique<EditorWindow>(site);
        grid = editor->control<QTableView>(GetParam().grid);
        model = qobject_cast<QSqlTableModel*>(grid->model());
    }
    // Counts rows in the database table itself, apart from whatever the model holds.
    [[nodiscard]] int rowsInTable() { return site.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(GetParam().table)).toInt(); }

    EditorSite site;
    std::unique_ptr<EditorWindow> editor;
    QTableView* grid = nullptr;
    QSqlTableModel* model = nullptr;
};

TEST_P(FolderGridTest, EditsItsTableInPlace)
{
    ASSERT_NE(model, nullptr);
    editor->chooseTab(GetParam().tab);
    EXPECT_EQ(captionsOf(model), GetParam().captions);
    ASSERT_EQ(model->rowCount(), 1);

    // A changed cell is in the table as soon as its edit ends.
    ASSERT_TRUE(model->setData(model->index(0, 1), "/srv/changed"));
    EXPECT_EQ(site.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE id = 1")
                              .arg(model->record().fieldName(1), GetParam().table))
                  .toString(),
              "/srv/changed");

    // Add Row writes the new row at once: the table count rises, the new row becomes current, and
    // its id 2 comes from the database.
    buttonOn(grid->parentWidget(), "Add Row")->click();
    EXPECT_EQ(rowsInTable(), 2);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the added row is the current one";
    EXPECT_EQ(model->index(1, 0).data().toInt(), 2) << "the database gives the id";

    // A cell in row 0 makes the seed row current, so Delete Row removes id 1 and leaves the added
    // row, id 2, as row 0.
    grid->setCurrentIndex(model->index(0, 1));
    buttonOn(grid->parentWidget(), "Delete Row")->click();
    EXPECT_EQ(rowsInTable(), 1);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toInt(), 2);
    EXPECT_EQ(editor->messages(), QStringList());
}

// The model reads its table again only when its own tab is chosen. After every row is deleted in
// SQL, switching to the mail-settings tab still shows the old row, and coming back shows none.
TEST_P(FolderGridTest, IsReadAgainEachTimeItsTabIsChosen)
{
    editor->chooseTab(GetParam().tab);
    ASSERT_EQ(model->rowCount(), 1);
    site.exec(QStringLiteral("DELETE FROM %1").arg(GetParam().table));
    editor->chooseTab(ParceloMain::MailSettingsPage);
    EXPECT_EQ(model->rowCount(), 1) << "other tabs change nothing";
    editor->chooseTab(GetParam().tab);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_P(FolderGridTest, AChangeTheDatabaseRefusesIsToldAndTheGridShowsTheTable)
{
    // Reuses the seed INSERT with its id changed from 1 to 2 by text replacement, so the grid
    // holds ids 1 and 2.
    site.exec(QString::fromLatin1(GetParam().firstRow).replace("(1,", "(2,"));
    editor->chooseTab(GetParam().tab);
    ASSERT_EQ(model->rowCount(), 2);
    // Setting row 2's id to 1 breaks the unique id. setData then returns false, exactly one
    // message box reports the save error with the database's text, and the grid shows the table's
    // ids unchanged.
    EXPECT_FALSE(model->setData(model->index(1, 0), 1));  // the id of the other row
    ASSERT_EQ(editor->messages().size(), 1);
    EXPECT_TRUE(editor->messages().at(0).startsWith("Error during saving the row ")) << editor->messages().at(0).toStdString();
    EXPECT_TRUE(editor->messages().at(0).contains("UNIQUE constraint failed")) << editor->messages().at(0).toStdString();
    EXPECT_EQ(column(model, 0), QStringList({"1", "2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Grids, FolderGridTest,
    ::testing::Values(
        FolderCase{"OutLoc", ParceloMain::OutLocPage, "t", "OutFileLoc",
                   {"id", "Outgoing Files Directroy", "File Extention", "Send to Email Address", "Active"},
                   "INSERT INTO OutFileLoc (id, FileDir, FileExt, EMail, Active) VALUES (1, '/srv/out', 'csv', "
                   "'beta@example.test', 1)"},
        FolderCase{"InLoc", ParceloMain::InLocPage, "grdInFiles", "InFileLoc",
                   {"id", "Receive Mail Prefix", "Extract Into Directory"},
                   "INSERT INTO InFileLoc (id, MailPrfx, FileDir) VALUES (1, 'BET', '/srv/in/beta')"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// The site has no folders before the click, so the scalar query reads the Active value of the one
// added row.
TEST(FolderGrid, AnAddedFolderStartsInactive)
{
    EditorSite site;
    site.writeSettings();
    EditorWindow editor(site);
    editor.chooseTab(ParceloMain::OutLocPage);
    buttonOn(editor.control<QTableView>("t")->parentWidget(), "Add Row")->click();
    EXPECT_EQ(site.scalar("SELECT Active FROM OutFileLoc").toInt(), 0);
}

// One message list: its tab and grid, a parameterised INSERT that takes id, subject and system
// flag, the expected captions, and the column that holds the subject.
struct MailCase {
    const char* name;
    ParceloMain::Tab tab;
    const char* grid;
    const char* insert;  // values: id, subject, system
    QStringList captions;
    int subjectColumn;
};

void PrintTo(const MailCase& c, std::ostream* os)
{
    *os << c.name;
}

class MailListTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(MailListTest, StartsOnSystemMailAndSwitchesWithTheOptions)
{
    const MailCase& c = GetParam();
    EditorSite site;
    site.writeSettings();
    // Seeds ids 1 and 3 with system flag 1 and id 2 with flag 0, so the system view shows two
    // subjects in id order and the free view shows one.
    for (const auto& [id, subject, system] :
         {std::tuple{1, "PARCELDATBET202612051015orders.csv", 1}, std::tuple{2, "Lunch on Friday?", 0},
          std::tuple{3, "PARCELFA_BET2026120510150001A", 1}})
        site.exec(QString::fromLatin1(c.insert), {id, subject, system});
    EditorWindow editor(site);
    auto* grid = editor.control<QTableView>(c.grid);
    const QAbstractItemModel* model = grid->model();
    EXPECT_EQ(captionsOf(model), c.captions);
    EXPECT_EQ(column(model, c.subjectColumn),
              QStringList({"PARCELDATBET202612051015orders.csv", "PARCELFA_BET2026120510150001A"}));
    // Both the view's edit triggers and the model's item flags are checked, so the list can be
    // edited through neither.
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    QWidget* page = editor.window().tabs()->widget(c.tab);
    QRadioButton* free = nullptr;
    QRadioButton* system = nullptr;
    // Every radio button on the tab other than "Free Mail" is taken as the system option; the text
    // check below confirms it was the right one.
    for (QRadioButton* option : page->findChildren<QRadioButton*>())
        (option->text() == "Free Mail" ? free : system) = option;
    ASSERT_TRUE(free && system);
    EXPECT_EQ(system->text(), "System Mail");
    EXPECT_TRUE(system->isChecked());

    // The model pointer taken before the clicks is read after them, so the options must filter
    // that same model rather than install a new one.
    free->click();
    EXPECT_EQ(column(model, c.subjectColumn), QStringList({"Lunch on Friday?"}));
    system->click();
    EXPECT_EQ(column(model, c.subjectColumn).size(), 2);
}

// The subject sits in column 4 of the in-mail list and in column 3 of the out-mail list.
INSTANTIATE_TEST_SUITE_P(
    Lists, MailListTest,
    ::testing::Values(
        MailCase{"InMail", ParceloMain::InMailPage, "dgInMail",
                 "INSERT INTO InMail (message_id, Sender, Subject, System, Status, MessageNumber) "
                 "VALUES (?, 'beta@example.test ', ?, ?, 0, 0)",
                 {"OutBoundYN", "InMailType", "Sender", "Status", "Subject"}, 4},
        MailCase{"OutMail", ParceloMain::OutMailPage, "dgOutMail",
                 "INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
                 "VALUES (?, 'alpha@example.test', 'beta@example.test', ?, '2026-12-05 10:15:00', ?)",
                 {"ID", "From Address", "To Address", "Subject", "Mode", "Status", "Date Prepared", "Date Sent",
                  "Date Received", "System", "Refusal"},
                 3}),
    [](const ::testing::TestParamInfo<MailCase>& info) { return std::string(info.param.name); });

// Status 4 with a refusal text shows as "4 - Refused" in column 5 and its text in column 10.
// Status 2 with a NULL refusal shows as "2" with an empty cell.
TEST(MailList, AMessageSetAsideAfterARefusalIsNamedWithItsReason)
{
    EditorSite site;
    site.writeSettings();
    site.exec("INSERT INTO OutMail (message_id, ToAddress, Subject, System, Status, Refusal) VALUES "
              "(1, 'beta@example.test', 'PARCELDATBET202612051015a.csv', 1, 2, NULL), "
              "(2, 'nobody@example.test', 'PARCELDATBET202612051016b.csv', 1, 4, '550 5.1.1 <nobody@example.test>: no such user')");
    EditorWindow editor(site);
    const QAbstractItemModel* model = editor.control<QTableView>("dgOutMail")->model();
    EXPECT_EQ(column(model, 5), QStringList({"2", "4 - Refused"}));
    EXPECT_EQ(column(model, 10), QStringList({"", "550 5.1.1 <nobody@example.test>: no such user"}));
}

// 5000 rows are generated in SQL. The query model counts only fetched rows, so the first count
// must be below 5000 with more to fetch. Scrolling the shown view to the bottom fetches more rows,
// but still not all of them.
TEST(MailList, ALongTableIsReadAPageAtATime)
{
    EditorSite site;
    site.writeSettings();
    site.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
              "INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
              "SELECT i, 'alpha@example.test', 'beta@example.test', 'PARCELDATBET' || i, '2026-12-05 10:15:00', 1 FROM n");
    EditorWindow editor(site);
    editor.window().show();
    editor.chooseTab(ParceloMain::OutMailPage);
    auto* grid = editor.control<QTableView>("dgOutMail");
    auto* model = qobject_cast<QSqlQueryModel*>(grid->model());
    const int firstPage = model->rowCount();
    EXPECT_GT(firstPage, 0);
    EXPECT_LT(firstPage, 5000);
    EXPECT_TRUE(model->canFetchMore());

    grid->scrollToBottom();  // scrolling reads the next page, not the whole table
    EXPECT_GT(model->rowCount(), firstPage);
    EXPECT_LT(model->rowCount(), 5000);
}

TEST(OutMailView, HandsTheCurrentRowsIdAndSubjectToTheDetailWindow)
{
    EditorSite site;
    site.writeSettings();
    // Ids 4 and 9 are not row positions, so a row index cannot pass for an id, and each subject
    // takes its id through the %1 placeholder.
    for (int id : {4, 9})
        site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
                  "VALUES (?, 'alpha@example.test', 'beta@example.test', ?, '2026-12-05 10:15:00', 1)",
                  {id, QStringLiteral("PARCELDATBET20261205101%1orders.csv").arg(id)});
    EditorWindow editor(site);
    int requests = 0;
    QObject::connect(&editor.window(), &ParceloMain::viewRequested, [&] { ++requests; });
    EXPECT_EQ(editor.window().OutMailId(), "4") << "the first row is current";
    EXPECT_EQ(editor.window().OutMailSubject(), "PARCELDATBET202612051014orders.csv");

    auto* grid = editor.control<QTableView>("dgOutMail");
    grid->setCurrentIndex(grid->model()->index(1, 5));
    EXPECT_EQ(editor.window().OutMailId(), "9");
    EXPECT_EQ(editor.window().OutMailSubject(), "PARCELDATBET202612051019orders.csv");
    // Attachments and lines are inserted only after the list was read, so the detail window must
    // fetch them for message 9 when it opens. The two attachments come out separated by ";" and a
    // newline, with their blanks kept.
    for (const char* attachment : {"/out/BET00001.z00 ", "/out/BET00002.z00 "})
        site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (9, ?)", {attachment});
    for (const char* line : {"one ", "two ", "three\r\n "})
        site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (9, ?)", {line});
    editor.control<QPushButton>("cmdOutMailView")->click();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(editor.messages(), QStringList());
    // The detail window opens on the current row, beside the main window.
    auto* detail = editor.window().findChild<frmMessageDetail*>();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isWindow());
    EXPECT_EQ(detail->findChild<QLineEdit*>("txtFromTo")->text(), "alpha@example.test");
    EXPECT_EQ(detail->findChild<QPlainTextEdit*>("txtAttach")->toPlainText(),
              "/out/BET00001.z00 ; \n/out/BET00002.z00 ");
    detail->close();

    // Free mail leaves the out-mail list empty, so there is no current row. The id reads empty,
    // the view button sends no request, and an error box is recorded instead.
    editor.window().findChild<QWidget*>("optOutSystemMail")->findChildren<QRadioButton*>().at(1)->click();  // Free Mail: none
    EXPECT_EQ(editor.window().OutMailId(), "");
    editor.control<QPushButton>("cmdOutMailView")->click();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(editor.messages(),
              QStringList{"Error #   6148\r\nInvalid row number: no message is chosen in the list"});

    // showViewError pads the number after "Error #" and puts a CRLF before the text, the same
    // shape as the no-row message above.
    editor.window().showViewError(3021, "No current record");
    EXPECT_EQ(editor.messages().last(), "Error #   3021\r\nNo current record");
}

}  // namespace
}  // namespace parcelo
