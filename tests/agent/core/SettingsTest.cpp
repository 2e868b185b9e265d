/*
 * Checks how LoadSettings fills clsMailSettings from the site database's MailSettings row and from
 * the FTP section of Parcelo.ini. It also checks how the IniFile helpers read, cut and trim single
 * values. Each test builds a fresh SiteFolder and writes a settings row or an ini text into it. It
 * then loads the settings and compares them field by field. A failure shows up as a result whose
 * ok() is false and whose description carries the message meant for the user.
 */
#include "common/app/IniFile.h"
#include "agent/core/LoadSettings.h"
#include "support/SiteFolder.h"

#include <gtest/gtest.h>

using parcelo::test::SiteFolder;

namespace {

// One row of the OutMailDir table: the value written into the settings row, the value LoadSettings
// must produce from it, and a name that becomes the test's suffix.
struct OutMailDirCase {
    const char* name;
    const char* stored;
    const char* loaded;
};

class OutMailDirSeparator : public ::testing::TestWithParam<OutMailDirCase> {};

TEST_P(OutMailDirSeparator, EndsInExactlyOneSeparator)
{
    SiteFolder site;
    site.writeSettings({{"OutMailDir", QString::fromUtf8(GetParam().stored)}});
    parcelo::clsMailSettings s;
    ASSERT_TRUE(parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s).ok());
    EXPECT_EQ(s.OutMailDir, QString::fromUtf8(GetParam().loaded));
}

// The rows show that blanks around the folder are trimmed before a '/' is added. A value that
// already ends in '/' followed by a blank is left exactly as stored, blank included.
INSTANTIATE_TEST_SUITE_P(
    Forms, OutMailDirSeparator,
    ::testing::Values(OutMailDirCase{"Bare", "/srv/out", "/srv/out/"},
                      OutMailDirCase{"SeparatorThenBlankKept", "/srv/out/ ", "/srv/out/ "},
                      OutMailDirCase{"BlanksAroundTrimmed", " /srv/out ", "/srv/out/"},
                      OutMailDirCase{"AlreadyEnds", "/srv/out/", "/srv/out/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadSettings, ReadsEveryColumnAndTheIniSection)
{
    SiteFolder site;
    // An ArchiveYN of -1 reads as true, and an InRmvDays given as the text "7" still converts to
    // 7; the ini uses a lower-case section and mixed-case keys, which must still match.
    site.writeSettings({{"AppMode", 1}, {"SendOnly", 0}, {"ArchiveYN", -1}, {"InRmvDays", "7"}, {"OutRmvDays", 9}});
    site.writeIni("[ftp]\nhostname =  ftp.example.test  \nUserName=bob\npassword=pw\nALLOWFTP=1\n");
    parcelo::clsMailSettings s;
    ASSERT_TRUE(parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s).ok());
    EXPECT_EQ(s.User, "testuser");
    EXPECT_EQ(s.Password, "secret");
    EXPECT_EQ(s.SystemMailPrefix, "PARCEL");
    EXPECT_EQ(s.appMode, 1);
    EXPECT_FALSE(s.SendOnly);
    EXPECT_TRUE(s.ArchiveYN);
    EXPECT_EQ(s.InRmvDays, 7);
    EXPECT_EQ(s.OutRmvDays, 9);
    // The blanks around the host name in the ini are trimmed off.
    EXPECT_EQ(s.ftpHostName, "ftp.example.test");
    EXPECT_EQ(s.ftpUserName, "bob");
    EXPECT_EQ(s.ftpPassword, "pw");
    // ACCOUNT is absent from the ini, so the field ends empty.
    EXPECT_EQ(s.ftpAccount, "");
    EXPECT_EQ(s.AlowFtp, 1);
}

TEST(LoadSettings, NoRowGivesTheNotSetUpBox)
{
    SiteFolder site;
    parcelo::clsMailSettings s;
    // With no settings row written, loading fails with the not-set-up message.
    const auto r = parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.description(), "Parcelo Application Is Not Set Up !");
}

TEST(LoadSettings, AValueThatDoesNotConvertGivesTheErrorBox)
{
    SiteFolder site;
    site.writeSettings({{"InRmvDays", "seven"}});
    parcelo::clsMailSettings s;
    auto r = parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s);
    EXPECT_FALSE(r.ok());
    // Text that is not a number gives the error box, and the number after "Setting" tells which
    // failure it was; only the start of the description is fixed.
    EXPECT_TRUE(r.description().startsWith("Error During Parcelo Setting 13\r\n")) << r.description().toStdString();

    // This value is numeric but too large for the field, and it gives a different number in the
    // same box.
    site.writeSettings({{"OutRmvDays", 40000}});
    r = parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s);
    EXPECT_TRUE(r.description().startsWith("Error During Parcelo Setting 6\r\n")) << r.description().toStdString();
}

TEST(LoadSettings, EmptyColumnsReadAsEmptyValues)
{
    SiteFolder site;
    // A row holding only its id leaves every other column NULL. Loading still succeeds, with empty
    // strings, zero and false.
    site.exec("INSERT INTO MailSettings (id) VALUES (1)");
    parcelo::clsMailSettings s;
    ASSERT_TRUE(parcelo::LoadSettings(site.db(), site.path("Parcelo.ini"), s).ok());
    EXPECT_EQ(s.User, "");
    EXPECT_EQ(s.appMode, 0);
    EXPECT_FALSE(s.SendOnly);
}

TEST(IniFile, MissingFileOrKeyGivesTheDefaults)
{
    SiteFolder site;
    const QString ini = site.path("Parcelo.ini");
    // With no file, the string default " " comes back as "", so the result is trimmed after the
    // default is applied.
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", " "), "");
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "ALLOWFTP", 0), 0);
    site.writeIni("[FTP]\nACCOUNT=acct\n");
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", " "), "");
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "ALLOWFTP", 5), 5);
    // Section and key names match regardless of case: "ftp"/"account" finds ACCOUNT under [FTP].
    EXPECT_EQ(parcelo::ReadIniString(ini, "ftp", "account", " "), "acct");
}

TEST(IniFile, LongValuesAreCutAt127Characters)
{
    SiteFolder site;
    const QByteArray longValue = QByteArray(126, 'a') + " b" + QByteArray(20, 'c');
    site.writeIni("[FTP]\nHOSTNAME=" + longValue + "\nPASSWORD=" + QByteArray(127, 'p') + "\n");
    const QString ini = site.path("Parcelo.ini");
    // The 127th character is the blank: cut there, then trimmed.
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", " "), QString(126, 'a'));
    // Exactly 127 characters survive whole, so 127 is the longest value kept.
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "PASSWORD", " "), QString(127, 'p'));
}

TEST(IniFile, IntegersReadTheirLeadingNumber)
{
    SiteFolder site;
    site.writeIni("[FTP]\nA=1\nB= 12abc\nC=abc\nD=-3\nE=70000\n");
    const QString ini = site.path("Parcelo.ini");
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "A", 0), 1);
    // A leading blank is skipped and digits are read up to the first non-digit.
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "B", 0), 12);
    // A value with no leading number reads as 0, not as the default 9; the default only covers a
    // missing key.
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "C", 9), 0);
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "D", 0), -3);
    // The result wraps to 16 bits: 70000 − 65536 = 4464.
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "E", 0), static_cast<qint16>(70000));
}

TEST(IniFile, TrimAtNulTrimsThenCutsAtTheFirstNul)
{
    // Trimming comes first, so "  abc", NUL, "def  " becomes "abc", NUL, "def", and everything
    // from the NUL on is then dropped, leaving "abc".
    EXPECT_EQ(parcelo::TrimAtNul(QString("  abc") + QChar(0) + "def  "), "abc");
    EXPECT_EQ(parcelo::TrimAtNul(" "), "");
    // A leading NUL leaves nothing.
    EXPECT_EQ(parcelo::TrimAtNul(QString(QChar(0)) + "x"), "");
}

}  // namespace
