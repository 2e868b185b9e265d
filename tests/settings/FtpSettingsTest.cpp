/*
 * Round-trip tests of the FTP section of Parcelo.ini. Reading matches the section and key names in
 * any case and trims the values. Writing changes only the keys whose values differ between the
 * before and after forms.
 */
#include "settings/FtpSettings.h"

#include "EditorSite.h"
#include "support/QtPrinters.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using test::EditorSite;

TEST(FtpSettings, ReadsTheSectionAsTheAgentDoes)
{
    EditorSite site;
    const QString ini = site.path("Parcelo.ini");
    EXPECT_EQ(ReadFtpSettings(ini), FtpSettings{}) << "a missing file gives empty texts and 0";

    site.writeFile("Parcelo.ini", "[ftp]\nhostname =  ftp.example.test  \nUSERNAME=bob\nALLOWFTP=1\n");
    const FtpSettings s = ReadFtpSettings(ini);
    EXPECT_EQ(s.hostName, "ftp.example.test");
    EXPECT_EQ(s.userName, "bob");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.account, "");
    EXPECT_EQ(s.allowFtp, 1);
}

TEST(FtpSettings, WritesOnlyTheKeysThatChanged)
{
    EditorSite site;
    const QString ini = site.path("Parcelo.ini");
    const FtpSettings none = ReadFtpSettings(ini);
    ASSERT_TRUE(WriteFtpSettings(ini, none, none).ok());
    EXPECT_FALSE(QFileInfo::exists(ini)) << "an unchanged form creates no file";

    site.writeFile("Parcelo.ini", "# by hand\r\n[FTP]\r\nHOSTNAME=old\r\nPASSWORD=pw\r\nALLOWFTP=2\r\n[TLS]\r\nCAFILE=/ca\r\n");
    const FtpSettings before = ReadFtpSettings(ini);
    FtpSettings after = before;
    after.hostName = "new.example.test";
    after.account = "acct";
    ASSERT_TRUE(WriteFtpSettings(ini, before, after).ok());
    // The expected text keeps the hand-written comment, the CRLF line ends and the [TLS] section.
    // HOSTNAME is replaced in place, and the new ACCOUNT key is appended at the end of its own
    // section.
    EXPECT_EQ(site.readFile("Parcelo.ini"), "# by hand\r\n[FTP]\r\nHOSTNAME=new.example.test\r\nPASSWORD=pw\r\n"
                                            "ALLOWFTP=2\r\nACCOUNT=acct\r\n[TLS]\r\nCAFILE=/ca\r\n");
    EXPECT_EQ(ReadFtpSettings(ini), after);
}

}  // namespace
}  // namespace parcelo
