// Packaging of FTP folders against real servers: plaintext FTP, FTP with AUTH
// TLS, implicit FTPS (pyftpdlib) and SFTP (sshd).
#include "PackingSite.h"

#include "agent/sending/OutgoingFolders.h"
#include "agent/transfer/RemoteSite.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo::test {
namespace {

// Each instance runs every test against one server kind taken from the instantiation below; the
// server is built from GetParam() and started anew for each test.
class FtpPacking : public ::testing::TestWithParam<FtpKind> {
protected:
    void SetUp() override
    {
        // A non-empty string from start() means the server did not come up, and the assertion ends
        // the test before anything runs against it.
        const QString error = server.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        site.ftpOptions = server.options();
        // The site's ini gets the server's host and login plus ALLOWFTP=1; the test that rewrites
        // the ini without that line shows that nothing is fetched then.
        site.writeIni("[FTP]\nHOSTNAME=" + server.host().toUtf8() + "\nUSERNAME=" + server.user().toUtf8() +
                      "\nPASSWORD=" + server.password().toUtf8() + "\nALLOWFTP=1\n");
    }

    // Full local path of a file in the site's outgoing mail directory, for comparing against
    // stored attachment paths.
    [[nodiscard]] QString out(const QString& name) const { return site.path("out/" + name); }

    RemoteSite server{GetParam()};
    PackingSite site;
};

TEST_P(FtpPacking, FetchesEachFileIntoItsMessageAndMovesItToArchiveOnTheServer)
{
    const QByteArray data("id;amount\r\n1;12.50\r\n");
    // Two files sit on the server, but only the *.csv one matches the watch pattern; notes.txt
    // must stay where it is.
    server.holds("out/r.csv", data);
    server.holds("out/notes.txt", "not matched");
    site.watches("FTP:" + server.remote("out"), "*.csv", "partner@example.test");

    ASSERT_TRUE(site.makeMail().ok()) << site.log.lines.join('\n').toStdString();

    // A fetched file is moved on the server into an Archive subfolder of its folder rather than
    // deleted, and the content there is unchanged.
    EXPECT_FALSE(server.has("out/r.csv"));
    EXPECT_EQ(server.content("out/Archive/r.csv"), data);
    EXPECT_TRUE(server.has("out/notes.txt"));
    const QList<PackedMail> mails = site.queued();
    ASSERT_EQ(mails.size(), 1);
    // The first 25 characters of the subject come before the file name, which here is r.csv.
    EXPECT_EQ(mails.at(0).subject, "PARTNRDATACM2026120515:42r.csv");
    EXPECT_EQ(mails.at(0).to, "partner@example.test");
    // Archives packed from a watched folder are stored with a trailing blank after the path.
    EXPECT_EQ(mails.at(0).attachments, QStringList{out("ACM0000A.z00") + " "});
    EXPECT_TRUE(site.log.lines.contains("Found  1 Files"));
    EXPECT_EQ(site.unzip(out("ACM0000A.z00"), "check"), "");
    EXPECT_EQ(site.read("check/r.csv"), data);
    // Only the archive remains in out/: the fetched copy of r.csv is not kept beside it.
    EXPECT_EQ(site.entries("out"), QStringList{"ACM0000A.z00"});
}

TEST_P(FtpPacking, AMessageFileBecomesItsMessageWithTheTextInRowsOfEighty)
{
    const QByteArray attachment("\x00\x01\xff report", 10);
    const QByteArray line(168, 'x');
    // The message file gives the sender on its first row and the recipients on its third. The
    // subject is on the fourth row and the attachment name, padded with blanks, on the fifth.
    // After that come a row the test leaves as "Yes" and a 168-character text row.
    const QByteArray message = "branch@example.test\r\n\r\nhq@example.test; audit@example.test\r\n"
                               "PARTNRDATACM2026120515:00att.bin\r\n att.bin \r\nYes\r\n" + line + "\r\n";
    server.holds("msg/m.eml", message);
    server.holds("msg/att.bin", attachment);
    site.watches("FTP:" + server.remote("msg"), "*.eml", "partner@example.test");

    ASSERT_TRUE(site.makeMail().ok()) << site.log.lines.join('\n').toStdString();

    const QList<PackedMail> mails = site.queued();
    ASSERT_EQ(mails.size(), 1);
    const PackedMail& mail = mails.at(0);
    EXPECT_EQ(mail.from, "branch@example.test");
    EXPECT_EQ(mail.to, "hq@example.test; audit@example.test");
    EXPECT_EQ(mail.subject, "PARTNRDATACM2026120515:00att.bin");
    EXPECT_EQ(mail.system, 1);
    // The 168-character text is cut into rows of 80: 80 + 80 + 8. The line break stays only on the
    // last row.
    ASSERT_EQ(mail.lines.size(), 3);
    EXPECT_EQ(mail.lines.at(0), QString(80, 'x'));
    EXPECT_EQ(mail.lines.at(1), QString(80, 'x'));
    EXPECT_EQ(mail.lines.at(2), "xxxxxxxx\r\n");
    // This attachment path is stored without the trailing blank that folder packing adds.
    EXPECT_EQ(mail.attachments, QStringList{out("ACM0000A.z00")});
    EXPECT_TRUE(site.log.lines.contains("Next Pack Num 0000A"));
    EXPECT_TRUE(site.log.lines.contains("Found  0 Files"));

    EXPECT_EQ(server.content("msg/Archive/m.eml"), message);
    EXPECT_EQ(server.content("msg/Archive/att.bin"), attachment);
    EXPECT_FALSE(server.has("msg/m.eml"));
    EXPECT_FALSE(server.has("msg/att.bin"));
    // The message file itself is copied into out/ beside the archive, and the server keeps both
    // files under Archive.
    EXPECT_EQ(site.read("out/m.eml"), message);
    EXPECT_EQ(site.unzip(out("ACM0000A.z00"), "check"), "");
    EXPECT_EQ(site.read("check/att.bin"), attachment);
    EXPECT_EQ(site.entries("out"), QStringList({"ACM0000A.z00", "m.eml"}));
}

TEST_P(FtpPacking, NothingIsFetchedUnlessFtpIsAllowed)
{
    // The same login is written without ALLOWFTP=1, so FTP is not allowed.
    site.writeIni("[FTP]\nHOSTNAME=" + server.host().toUtf8() + "\nUSERNAME=" + server.user().toUtf8() +
                  "\nPASSWORD=" + server.password().toUtf8() + "\n");
    server.holds("out/r.csv", "data");
    site.watches("FTP:" + server.remote("out"), "*.csv", "partner@example.test");

    ASSERT_TRUE(site.makeMail().ok());

    // The log has only the header, the folder's path, pattern and recipient run together, and a
    // zero count, and the file stays on the server.
    EXPECT_EQ(site.log.lines, QStringList({"Making Mail", "FTP:" + server.remote("out") + "*.csvpartner@example.test",
                                           "Found  0 Files"}));
    EXPECT_TRUE(server.has("out/r.csv"));
    EXPECT_TRUE(site.queued().isEmpty());
}

TEST_P(FtpPacking, AFileARunFetchedButDidNotPackIsPackedByTheNext)
{
    // A run that broke off after the server had moved r.csv into "Archive/".
    site.put("out/" + FtpFetchFolder(QString(), "partner@example.test") + "r.csv", "fetched earlier");
    // r.csv already sits in this recipient's local fetch folder as a broken-off run left it, and
    // s.csv is still on the server; one run must pack both.
    server.holds("out/s.csv", "new");
    site.watches("FTP:" + server.remote("out"), "*.csv", "partner@example.test");

    ASSERT_TRUE(site.makeMail().ok()) << site.log.lines.join('\n').toStdString();

    const QList<PackedMail> mails = site.queued();
    ASSERT_EQ(mails.size(), 2);
    // The leftover r.csv is queued before the newly fetched s.csv, and each gets its own archive,
    // A then B.
    EXPECT_EQ(mails.at(0).subject, "PARTNRDATACM2026120515:42r.csv");
    EXPECT_EQ(mails.at(1).subject, "PARTNRDATACM2026120515:42s.csv");
    EXPECT_TRUE(site.log.lines.contains("Found  2 Files"));
    EXPECT_EQ(site.entries("out"), QStringList({"ACM0000A.z00", "ACM0000B.z00"}));
}

// Each instance is named by KindName of its server kind, giving four runs of every test above.
INSTANTIATE_TEST_SUITE_P(Servers, FtpPacking,
                         ::testing::Values(FtpKind::Plain, FtpKind::ExplicitTls, FtpKind::ImplicitTls, FtpKind::Sftp),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace parcelo::test
