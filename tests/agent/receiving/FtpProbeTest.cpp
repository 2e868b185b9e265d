// The FTP probe of distribution against a real FTP server.
#include "ReceivedSite.h"

#include "servers/FtpServer.h"

using namespace parcelo;
using namespace parcelo::test;

namespace {

TEST(FtpProbe, OtherMailCarryingTheProbeFileStoresItOnTheServer)
{
    // start() returns an empty string when the server runs, otherwise the reason, which the
    // assertion prints.
    FtpServer server;
    const QString why = server.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_TRUE(QDir().mkpath(server.home() + "/usr/parcelo/in"));
    QFile keep(server.home() + "/usr/parcelo/in/keep.txt");  // a remote folder must list an entry to be found
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    ReceivedSite r;
    // The [FTP] section of the site's ini carries the test server's host name and login.
    r.site.writeIni("[FTP]\nHOSTNAME=" + server.host().toUtf8() + "\nUSERNAME=" + server.user().toUtf8() +
                    "\nPASSWORD=" + server.password().toUtf8() + "\n");
    // Set without its trailing "/": the probe's comparison sees it with one.
    r.configure({{"CommAttachDir", r.site.path("attach")}});
    // The probe file lies in the attachment folder and is named as an attachment of the first
    // message below.
    const QString probe = r.site.path("attach/ftpprobe.txt");
    QFile file(probe);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("probe");
    file.close();
    const qint32 withProbe = r.received("Free mail with the probe", {probe});
    const qint32 plain = r.received("Free mail");
    // received() stores every row with System = 1; clearing it makes both messages other mail for
    // the distribution.
    r.site.exec("UPDATE InMail SET System = 0");
    r.distribute();

    // Each message logs one "trying to ftp"; only the one carrying the probe adds its path and an
    // empty line.
    EXPECT_EQ(r.log.lines, QStringList({"trying to ftp", probe, "", "trying to ftp"}));
    QFile stored(server.home() + "/usr/parcelo/in/ftpprobe.txt");
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "probe");
    EXPECT_EQ(r.content("attach/Archive/ftpprobe.txt"), "probe");
    EXPECT_FALSE(QFileInfo::exists(probe));
    EXPECT_EQ(r.site.rows("SELECT Message_id, type FROM tblTransLogHeader ORDER BY rowid"),
              QStringList({QString::number(withProbe) + "|1", QString::number(plain) + "|1"}));
    // DateProcessed is r.now (09:00:05), not runStart.
    EXPECT_EQ(r.status(withProbe), "1|2026-12-07 09:00:05");
    EXPECT_EQ(r.status(plain), "1|2026-12-07 09:00:05");
}

}  // namespace
