// What the editor does with a site whose settings or database it cannot use as they are.
#include "EditorWindow.h"
#include "support/QtPrinters.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>

namespace parcelo {
namespace {

using test::EditorSite;
using test::EditorWindow;

// True only when both settings tabs are enabled, which the startup tests use to see whether the
// form may be edited.
bool settingsTabsEnabled(ParceloMain& w)
{
    return w.tabs()->widget(ParceloMain::MailSettingsPage)->isEnabled() &&
           w.tabs()->widget(ParceloMain::ParceloPage)->isEnabled();
}

struct NoRowCase {
    const char* name;
    // Puts the site into its case's state before the editor opens.
    std::function<void(EditorSite&)> prepare;
};

void PrintTo(const NoRowCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoSettingsRowTest : public ::testing::TestWithParam<NoRowCase> {};

TEST_P(NoSettingsRowTest, OpensAnEmptyFormWhoseSaveCreatesRowOne)
{
    EditorSite site;
    GetParam().prepare(site);
    {
        EditorWindow editor(site);
        // The message shown when the table has no row; it must remain the only box through the
        // whole session.
        EXPECT_EQ(editor.messages(), QStringList{"This site has no settings yet. Fill in the form: closing the window "
                                                 "saves what it holds."});
        EXPECT_TRUE(settingsTabsEnabled(editor.window()));
        EXPECT_EQ(editor.control<QLineEdit>("txtCommUserName")->text(), "");
        editor.type("txtCommUserName", "gamma");
        editor.type("txtCommSMTP", "smtp.gamma.test");
        editor.type("txtInRmvDays", "30");
        // Closing saves the typed fields as a new row with id 1.
        ASSERT_TRUE(editor.close());
        EXPECT_EQ(editor.messages().size(), 1);
    }
    EXPECT_EQ(site.scalar("SELECT count(*) FROM MailSettings").toInt(), 1);
    const QMap<QString, QVariant> row = site.settingsRow(1);
    EXPECT_EQ(row["CommUserName"].toString(), "gamma");
    EXPECT_EQ(row["CommSMTP"].toString(), "smtp.gamma.test");
    EXPECT_EQ(row["InRmvDays"].toInt(), 30);
    // Fields never typed are stored as empty texts, so the row loads again without the Null error.
    EXPECT_EQ(row["CommPOP3"], QVariant(QString(""))) << "an empty field is an empty text, which loads again";
    // ArchiveYN, which the form does not show, starts at 0 in a created row.
    EXPECT_EQ(row["ArchiveYN"].toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sites, NoSettingsRowTest,
    ::testing::Values(NoRowCase{"EmptySettingsTable", [](EditorSite& site) { (void)site.db(); }},
                      NoRowCase{"MissingDatabaseIsCreated", [](EditorSite& site) {
                                    ASSERT_FALSE(QFileInfo::exists(site.path("Parcelo.db")));
                                }}),
    [](const ::testing::TestParamInfo<NoRowCase>& info) { return std::string(info.param.name); });

TEST(Startup, AFileThatIsNotADatabaseIsNamedWithTheReasonAndLeftAlone)
{
    EditorSite site;
    // 8192 bytes of one letter, which SQLite does not accept as a database.
    const QByteArray garbage(8192, 'x');
    site.writeFile("Parcelo.db", garbage);
    {
        EditorWindow editor(site);
        ASSERT_EQ(editor.messages().size(), 1);
        // The number 26 and the reason text are SQLite's, and the message names the file path.
        EXPECT_EQ(editor.messages().at(0), "Error during connection 26\r\nThe database " + site.path("Parcelo.db") +
                                               " cannot be opened: file is not a database (Unable to fetch row)");
        ParceloMain& w = editor.window();
        EXPECT_FALSE(settingsTabsEnabled(w));
        // The grid tabs need the database too, so they are disabled along with the settings tabs.
        for (ParceloMain::Tab grid : {ParceloMain::OutLocPage, ParceloMain::InLocPage, ParceloMain::InMailPage,
                                      ParceloMain::OutMailPage})
            EXPECT_FALSE(w.tabs()->widget(grid)->isEnabled()) << grid;
        EXPECT_TRUE(w.tabs()->widget(ParceloMain::FtpPage)->isEnabled()) << "the ini file needs no database";
        // Choosing a disabled tab and then closing must neither save anything nor raise a box.
        editor.chooseTab(ParceloMain::OutLocPage);
        EXPECT_TRUE(editor.close());
        EXPECT_EQ(editor.messages().size(), 1) << "nothing to save, nothing more to tell";
    }
    // The file is left byte for byte as it was written.
    EXPECT_EQ(site.readFile("Parcelo.db"), garbage);
}

TEST(Startup, ADatabaseThatCannotBeWrittenIsToldAndNothingIsEdited)
{
    EditorSite site;
    site.writeSettings({{"CommUserName", "alpha"}});
    const QString db = site.path("Parcelo.db");
    site.db().close();  // an open connection of this process would lend the editor its writable file
    QProcess chattr;
    // The immutable flag makes the file unwritable even for its owner. Where chattr is missing or
    // refused, the test is skipped.
    chattr.start("chattr", {"+i", db});
    if (!chattr.waitForFinished(10000) || chattr.exitCode() != 0)
        GTEST_SKIP() << "chattr +i is not available on this file system";
    {
        EditorWindow editor(site);
        ASSERT_EQ(editor.messages().size(), 1);
        // SQLite's readonly error, number 8, is reported at opening, and the settings tabs are
        // disabled.
        EXPECT_EQ(editor.messages().at(0), "Error during connection 8\r\nThe database " + db +
                                               " cannot be written: attempt to write a readonly database");
        EXPECT_FALSE(settingsTabsEnabled(editor.window()));
        EXPECT_TRUE(editor.close());
    }
    // The flag is cleared so the row can be read back.
    chattr.start("chattr", {"-i", db});
    ASSERT_TRUE(chattr.waitForFinished(10000));
    EXPECT_EQ(site.settingsRow(1)["CommUserName"].toString(), "alpha");
}

TEST(Startup, ASettingsRowThatCannotBeReadIsToldAndNotWrittenOver)
{
    EditorSite site;
    // A Null in a text column makes the settings Load fail with 94.
    site.writeSettings({{"ZipPswd", QVariant()}, {"CommUserName", "alpha"}});
    {
        EditorWindow editor(site);
        ASSERT_EQ(editor.messages().size(), 1);
        EXPECT_TRUE(editor.messages().at(0).startsWith("Error during loading the settings 94\r\nInvalid use of Null: "
                                                       "the column ZipPswd"))
            << editor.messages().at(0).toStdString();
        EXPECT_FALSE(settingsTabsEnabled(editor.window()));
        // Only the settings tabs are disabled; the Out Mail grid stays usable.
        EXPECT_TRUE(editor.window().tabs()->widget(ParceloMain::OutMailPage)->isEnabled());
        EXPECT_TRUE(editor.close());
        EXPECT_EQ(editor.messages().size(), 1);
    }
    // Closing must not write the empty form over the unreadable row, so the user name and the Null
    // both stay.
    EXPECT_EQ(site.settingsRow()["CommUserName"].toString(), "alpha");
    EXPECT_TRUE(site.settingsRow()["ZipPswd"].isNull());
}

}  // namespace
}  // namespace parcelo
