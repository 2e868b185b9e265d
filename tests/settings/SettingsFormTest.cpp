// The two settings tabs and the FTP tab: what they show, and what closing the window saves.
#include "EditorWindow.h"
#include "settings/FormRules.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <optional>

namespace parcelo {
namespace {

using test::EditorSite;
using test::EditorWindow;

TEST(SettingsForm, ShowsTheRowAndClosingSavesEveryField)
{
    EditorSite site;
    // AppMode 1 must show as Full report, and SendOnly -1 as a ticked box.
    site.writeSettings({{"AppMode", 1}, {"SendOnly", -1}});
    EditorWindow editor(site);
    ParceloMain& w = editor.window();
    EXPECT_EQ(w.windowTitle(), "Parcelo Setup & Message Logs");
    // The window opens on the Mail Settings tab.
    EXPECT_EQ(w.tabs()->currentIndex(), ParceloMain::MailSettingsPage);
    const QStringList captions = {"Mail Settings", "Parcelo", "Out Loc", "In Loc", "FTP", "In Mail", "Out Mail"};
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(w.tabs()->tabText(i), captions.at(i));
    EXPECT_EQ(editor.control<QLineEdit>("txtCommUserName")->text(), "alpha");
    EXPECT_EQ(editor.control<QLineEdit>("txtCommPOP3")->text(), "pop3s://pop.example.test");
    EXPECT_EQ(editor.control<QLineEdit>("txtInRmvDays")->text(), "60");
    EXPECT_EQ(editor.control<QComboBox>("cboPrinTranLog")->currentText(), "Full report");
    EXPECT_TRUE(editor.control<QCheckBox>("chkSendOnly")->isChecked());

    editor.type("txtCommUserName", "beta");
    editor.type("txtCommUserPassword", "p'w");
    editor.type("txtDefMailAddr", "beta@example.test");
    editor.type("txtCommSMTP", "smtps://smtp.beta.test");
    editor.type("txtCommPOP3", "pop.beta.test:1110");
    editor.type("txtCommAttachDir", "/srv/beta/attach");
    editor.type("txtSystemMailPrfx", "SYSBET");
    editor.type("txtZipPswd", "zz");
    editor.type("txtOutMailPrfx", "BET");
    editor.type("txtOutMailCount", "00010");
    editor.type("txtAttExtention", "zp");
    editor.type("txtOutMailDir", "/srv/beta/out");
    editor.type("txtInSysMailDir", "/srv/beta/in");
    editor.type("txtInRmvDays", "7");
    editor.type("txtOutRmvDays", "0");
    // Picking Unattended must store AppMode 2.
    editor.control<QComboBox>("cboPrinTranLog")->setCurrentText("Unattended");
    editor.control<QCheckBox>("chkSendOnly")->setChecked(false);
    // close() reports whether the window actually closed, and an empty message list means no box
    // was shown.
    ASSERT_TRUE(editor.close());
    EXPECT_EQ(editor.messages(), QStringList());

    const QMap<QString, QVariant> row = site.settingsRow();
    EXPECT_EQ(row["CommUserName"].toString(), "beta");
    EXPECT_EQ(row["CommUserPassword"].toString(), "p'w");
    EXPECT_EQ(row["DefMailAddr"].toString(), "beta@example.test");
    EXPECT_EQ(row["CommSMTP"].toString(), "smtps://smtp.beta.test");
    EXPECT_EQ(row["CommPOP3"].toString(), "pop.beta.test:1110");
    EXPECT_EQ(row["CommAttachDir"].toString(), "/srv/beta/attach");
    EXPECT_EQ(row["SystemMailPrfx"].toString(), "SYSBET");
    EXPECT_EQ(row["ZipPswd"].toString(), "zz");
    EXPECT_EQ(row["OutMailPrfx"].toString(), "BET");
    EXPECT_EQ(row["OutMailCount"].toString(), "00010");
    EXPECT_EQ(row["AttExtention"].toString(), "zp");
    EXPECT_EQ(row["OutMailDir"].toString(), "/srv/beta/out");
    EXPECT_EQ(row["InSysMailDir"].toString(), "/srv/beta/in");
    EXPECT_EQ(row["InRmvDays"].toInt(), 7);
    EXPECT_EQ(row["OutRmvDays"].toInt(), 0);
    EXPECT_EQ(row["AppMode"].toInt(), 2);
    EXPECT_EQ(row["SendOnly"].toInt(), 0);
    // Columns the form has no field for must come through the save unchanged.
    EXPECT_EQ(row["CompanyName"].toString(), "Alpha Trading") << "not on the form: kept";
    EXPECT_EQ(row["ArchiveYN"].toInt(), -1) << "not on the form: kept";
    // The FTP tab writes the ini file only when one of its fields was changed.
    EXPECT_FALSE(QFileInfo::exists(site.path("Parcelo.ini"))) << "an untouched FTP tab writes no ini file";
}

TEST(SettingsForm, ClearedPurgeDaysAreStoredAsNull)
{
    EditorSite site;
    site.writeSettings();
    EditorWindow editor(site);
    // An emptied purge-day field is stored as Null, not as 0.
    editor.type("txtInRmvDays", "");
    ASSERT_TRUE(editor.close());
    EXPECT_TRUE(site.settingsRow()["InRmvDays"].isNull());
}

struct ReportModeCase {
    const char* name;
    // stored is the AppMode written before opening, and saved is the AppMode expected after
    // closing.
    int stored;
    int shownIndex;                    // the list's selection on opening
    // Left empty when the test closes without touching the list.
    std::optional<const char*> chosen; // the text chosen or typed before closing
    int saved;
};

void PrintTo(const ReportModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportModeTest : public ::testing::TestWithParam<ReportModeCase> {};

TEST_P(ReportModeTest, OpensOnTheStoredModeAndStoresTheChosenOne)
{
    const ReportModeCase& c = GetParam();
    EditorSite site;
    site.writeSettings({{"AppMode", c.stored}});
    EditorWindow editor(site);
    QComboBox* mode = editor.control<QComboBox>("cboPrinTranLog");
    // The list holds Standard, Full report and Unattended at indexes 0, 1 and 2, matching the
    // stored values.
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->currentIndex(), c.shownIndex);
    if (c.chosen)
        mode->setEditText(QString::fromUtf8(*c.chosen));
    ASSERT_TRUE(editor.close());
    EXPECT_EQ(site.settingsRow()["AppMode"].toInt(), c.saved);
}

// Traced: Verbose matches no caption, so the stored 2 is kept. A lower-case "standard" also
// matches none, so 1 is kept. A stored 7 has no entry, so the list shows index -1 and closing
// writes 7 back.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReportModeTest,
    ::testing::Values(ReportModeCase{"StandardOpensSelectedAndStays", 0, 0, std::nullopt, 0},
                      ReportModeCase{"ChoosingFullReportStoresOne", 0, 0, "Full report", 1},
                      ReportModeCase{"ChoosingStandardAfterFullReportStoresZero", 1, 1, "Standard", 0},
                      ReportModeCase{"UnattendedStoresTwo", 0, 0, "Unattended", 2},
                      ReportModeCase{"AnUnknownTextKeepsTheMode", 2, 2, "Verbose", 2},
                      ReportModeCase{"TheTextIsCaseSensitive", 1, 1, "standard", 1},
                      ReportModeCase{"AnUnknownStoredModeShowsNoSelectionAndStays", 7, -1, std::nullopt, 7}),
    [](const ::testing::TestParamInfo<ReportModeCase>& info) { return std::string(info.param.name); });

class ExtensionField : public ::testing::Test {
protected:
    // The window is shown active and the extension field gets the focus, so
    // QApplication::focusWidget() has a window to report on in each test.
    ExtensionField()
    {
        site.writeSettings();
        editor = std::make_unique<EditorWindow>(site);
        editor->showActive();
        editor->chooseTab(ParceloMain::ParceloPage);
        extension = editor->control<QLineEdit>("txtAttExtention");
        extension->setFocus(Qt::MouseFocusReason);
    }
    // Moves the focus on as the Tab key does.
    void leave()
    {
        // Moves the focus by TabFocusReason, and processEvents lets the focus-out check and any
        // box it raises run before the test looks.
        editor->control<QLineEdit>("txtOutMailDir")->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    void chooseTab(ParceloMain::Tab tab)
    {
        editor->chooseTab(tab);
        // processEvents lets the tab change and the check it triggers settle before the
        // assertions.
        QCoreApplication::processEvents();
    }

    EditorSite site;
    std::unique_ptr<EditorWindow> editor;
    // Points into the editor window, which lives for the whole test.
    QLineEdit* extension = nullptr;
};

TEST_F(ExtensionField, ARejectedEntryBecomesOneBlankAndKeepsTheFocusUntilItIsAccepted)
{
    ASSERT_EQ(QApplication::focusWidget(), extension);
    // Four characters are refused. The steps below show that one blank also fails, while two
    // blanks, "7z" and "zip" pass.
    extension->setText("zip4");
    chooseTab(ParceloMain::OutMailPage);  // leaving by another tab
    EXPECT_EQ(editor->messages(), QStringList{QString::fromLatin1(kAttExtentionRejected)});
    // The refused text is replaced with a single blank, which is itself not accepted.
    EXPECT_EQ(extension->text(), " ");
    EXPECT_EQ(QApplication::focusWidget(), extension);
    // The tab change is undone, so the field stays visible and keeps the focus.
    EXPECT_EQ(editor->window().tabs()->currentIndex(), ParceloMain::ParceloPage);

    leave();  // the blank it was given fails again
    EXPECT_EQ(editor->messages().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), extension);

    // Two blanks are accepted, so the focus finally moves on and no further box appears.
    extension->setText("  ");  // two blanks pass
    leave();
    EXPECT_EQ(editor->messages().size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), editor->control<QLineEdit>("txtOutMailDir"));
}

TEST_F(ExtensionField, AnAcceptedEntryLeavesQuietly)
{
    extension->setText("7z");
    leave();
    EXPECT_EQ(editor->messages(), QStringList());
    EXPECT_EQ(extension->text(), "7z");
}

TEST_F(ExtensionField, ClosingWithAnEditedLongExtensionKeepsTheWindowOpen)
{
    extension->setText("zipx");
    // Leaving through the tab change runs the check once and raises the first box.
    chooseTab(ParceloMain::MailSettingsPage);  // the check runs here first
    ASSERT_EQ(editor->messages().size(), 1);
    extension->setText("zipx");  // a program or paste changed it without leaving the field
    // Close runs the check again on the edited text, refuses to close and saves nothing, so the
    // stored z00 stays.
    EXPECT_FALSE(editor->close());
    EXPECT_EQ(editor->messages().size(), 2);
    EXPECT_EQ(site.settingsRow()["AttExtention"].toString(), "z00");
    extension->setText("zip");
    // With an accepted three-character text, the close goes through and saves it.
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(site.settingsRow()["AttExtention"].toString(), "zip");
}

TEST(SettingsForm, AFailedSaveIsToldAndKeepsTheWindowOpenOnceForACorrection)
{
    EditorSite site;
    site.writeSettings();
    EditorWindow editor(site);
    editor.type("txtCommUserName", "beta");
    // Text in a purge-day field makes the whole update fail with 13 before any column is written,
    // so the new user name is not stored either.
    editor.type("txtOutRmvDays", "ten");
    EXPECT_FALSE(editor.close());
    ASSERT_EQ(editor.messages().size(), 1);
    EXPECT_TRUE(editor.messages().at(0).startsWith("Error during saving the settings 13\r\nType mismatch: OutRmvDays"))
        << editor.messages().at(0).toStdString();
    // The first failed close keeps the window open and says that a second close leaves without
    // saving.
    EXPECT_TRUE(editor.messages().at(0).contains("close it once more to leave without saving"));
    EXPECT_EQ(site.settingsRow()["CommUserName"].toString(), "alpha");

    editor.type("txtOutRmvDays", "10");
    // After the correction, the close saves and shows no further box.
    EXPECT_TRUE(editor.close());
    EXPECT_EQ(editor.messages().size(), 1);
    EXPECT_EQ(site.settingsRow()["CommUserName"].toString(), "beta");
    EXPECT_EQ(site.settingsRow()["OutRmvDays"].toInt(), 10);
}

TEST(SettingsForm, ClosingAgainAfterAFailedSaveLeavesWithoutSaving)
{
    EditorSite site;
    site.writeSettings();
    EditorWindow editor(site);
    // 99999 is beyond the 16-bit range and is refused with 6.
    editor.type("txtInRmvDays", "99999");
    EXPECT_FALSE(editor.close());
    // The second close tries the save again and shows the error without the once-more hint. It
    // closes anyway, with 60 days still stored.
    EXPECT_TRUE(editor.close());
    ASSERT_EQ(editor.messages().size(), 2);
    EXPECT_TRUE(editor.messages().at(1).startsWith("Error during saving the settings 6\r\nOverflow"));
    EXPECT_FALSE(editor.messages().at(1).contains("close it once more"));
    EXPECT_EQ(site.settingsRow()["InRmvDays"].toInt(), 60);
}

TEST(FtpTab, ShowsTheIniAndClosingWritesWhatChangedKeepingEveryOtherLine)
{
    EditorSite site;
    site.writeSettings();
    // The ini holds a comment, spaced and unspaced key lines, a blank line and a second section,
    // and all of these must survive the rewrite.
    site.writeFile("Parcelo.ini", "; site alpha\n[FTP]\nHOSTNAME = ftp.alpha.test\nUSERNAME=alpha\nPASSWORD=pw\n"
                                  "ALLOWFTP=1\n\n[TLS]\nCAFILE=/etc/parcelo/ca.pem\n");
    EditorWindow editor(site);
    EXPECT_TRUE(editor.control<QCheckBox>("Check1")->isChecked());
    EXPECT_EQ(editor.control<QLineEdit>("txtFTPServer")->text(), "ftp.alpha.test");
    EXPECT_EQ(editor.control<QLineEdit>("txtFTPLogin")->text(), "alpha");
    EXPECT_EQ(editor.control<QLineEdit>("txtFTPPassword")->text(), "pw");
    // Text1 shows ACCOUNT, which this ini lacks, so it starts empty.
    EXPECT_EQ(editor.control<QLineEdit>("Text1")->text(), "");

    editor.type("txtFTPServer", "sftp://files.alpha.test");
    editor.type("Text1", "ACC-7");
    editor.control<QCheckBox>("Check1")->setChecked(false);
    ASSERT_TRUE(editor.close());
    // Changed keys are rewritten in place with their spacing kept, and ALLOWFTP goes from 1 to 0.
    // The missing ACCOUNT is appended at the end of the FTP section, before its blank line.
    EXPECT_EQ(site.readFile("Parcelo.ini"), "; site alpha\n[FTP]\nHOSTNAME = sftp://files.alpha.test\nUSERNAME=alpha\n"
                                            "PASSWORD=pw\nALLOWFTP=0\nACCOUNT=ACC-7\n\n[TLS]\nCAFILE=/etc/parcelo/ca.pem\n");
}

}  // namespace
}  // namespace parcelo
