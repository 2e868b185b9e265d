// Two sites on real mail servers, through the agent program: a data message
// goes from A to B, lands unpacked in B's folder for its code, B answers it in
// the same run, and A's next run records the confirmation.
#include "agent/components/XZip.h"
#include "agent/components/ZipOperations.h"
#include "agent/core/SystemSubject.h"
#include "servers/MailServers.h"
#include "support/AgentProcess.h"
#include "support/SiteFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace parcelo;
using namespace parcelo::test;

namespace {

QByteArray Binary(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
    return data;
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        MailServers::Options options;
        options.users = {"alpha:secret", "beta:secret"};
        m_servers = std::make_unique<MailServers>(options);
        const QString error = m_servers->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        configure(alpha, "alpha");
        configure(beta, "beta");
    }

    // Both sites share the system mail prefix and the archive password.
    void configure(SiteFolder& site, const QString& user)
    {
        site.writeSettings({{"CommUserName", user},
                            {"CommPOP3", m_servers->pop3()},
                            {"CommSMTP", m_servers->smtp()},
                            {"DefMailAddr", user + "@localhost"},
                            {"OutMailPrfx", "DEM"},
                            {"SendOnly", 0},
                            {"AppMode", 2}});
    }

    // A data message queued at `site` as packaging queues one: the file zipped
    // alone by the zip component, the subject of a data message.
    void queueDataMessage(SiteFolder& site, const QString& to, const QString& fileName, const QByteArray& content)
    {
        ASSERT_TRUE(QDir().mkpath(site.path("out")));
        const QString source = site.path("source/" + fileName);
        ASSERT_TRUE(QDir().mkpath(site.path("source")));
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString archive = site.path("out/DEM00001.z00");
        XZip zip;
        QStringList zipLog;
        ASSERT_TRUE(ZipOperations(zip, site.scalar("SELECT ZipPswd FROM MailSettings").toString(),
                                  [&](const QString& line) { zipLog << line; })
                        .ZipFile(source, archive)
                        .ok());
        ASSERT_EQ(zipLog.size(), 2) << zipLog.join('\n').toStdString();
        const QDateTime packed(QDate(2026, 12, 5), QTime(10, 0));
        site.exec("INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System) "
                  "VALUES (1, ?, ?, ?, ?, 1)",
                  {"alpha@localhost", to, DataSubject("PARCEL", "DEM", packed, fileName), "2026-12-05 10:00:00"});
        site.exec("INSERT INTO OutMailMessage (message_id, Line) VALUES (1, ?)", {"\r\nAttached File: " + fileName + "\r\n "});
        site.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (1, ?)", {archive + " "});
    }

    static void runAgent(SiteFolder& site)
    {
        const ProcessResult run = RunAgentProcess({"--site", site.dir()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << site.logLines().join('\n').toStdString();
    }

    // The transaction log of the site's last run, with the run's one date checked and left out.
    static QStringList transactions(SiteFolder& site)
    {
        EXPECT_EQ(site.scalar("SELECT COUNT(DISTINCT TransDate) FROM tblTransLogHeader").toInt(), 1);
        return site.rows("SELECT type, Message_id, IFNULL(ToAddr, '-'), IFNULL(FromAddr, '-'), Subject "
                         "FROM tblTransLogHeader ORDER BY type, rowid");
    }

    std::unique_ptr<MailServers> m_servers;
    SiteFolder alpha;
    SiteFolder beta;
};

TEST_F(RoundTrip, ADataMessageIsPlacedAtTheOtherSiteAnsweredAndConfirmed)
{
    const QByteArray report = Binary(250000);
    queueDataMessage(alpha, "beta@localhost", "report.csv", report);
    const QString dataSubject = alpha.scalar("SELECT Subject FROM OutMail").toString();
    const QString reference = SubjectReference(dataSubject);
    beta.exec("INSERT INTO InFileLoc (MailPrfx, FileDir) VALUES ('DEM', ?)", {beta.path("received/dem")});

    runAgent(alpha);
    EXPECT_EQ(alpha.rows("SELECT Status FROM OutMail"), QStringList{"2"});
    EXPECT_EQ(transactions(alpha), QStringList{"0|1|beta@localhost|-|" + dataSubject});

    // B: received, answered and sent in the same run, then placed and marked.
    runAgent(beta);
    QFile placed(beta.path("received/dem/report.csv"));
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly)) << beta.logLines().join('\n').toStdString();
    EXPECT_EQ(placed.readAll(), report);
    EXPECT_EQ(QDir(beta.path("received/dem")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"report.csv"});
    EXPECT_EQ(beta.rows("SELECT message_id, Subject, Status, FASent, datesent IS NOT NULL FROM InMail"),
              QStringList{"1|" + dataSubject + " |2|-1|1"});
    const QString ackSubject = beta.scalar("SELECT Subject FROM OutMail").toString();
    EXPECT_EQ(ackSubject.left(17), "PARCELFA_" + reference);
    EXPECT_EQ(beta.rows("SELECT ToAddress, Status FROM OutMail"), QStringList{"alpha@localhost|2"});
    EXPECT_EQ(transactions(beta), QStringList({"0|1|alpha@localhost|-|" + ackSubject,
                                               "1|1|-|alpha@localhost |" + dataSubject + " "}));

    // A: the answer arrives and confirms the data message with the day written in it.
    runAgent(alpha);
    const QString answered = QDate::fromString(ackSubject.mid(17, 8), "yyyyMMdd").toString("yyyy-MM-dd") + " 00:00:00";
    ASSERT_EQ(answered.size(), 19) << ackSubject.toStdString();
    EXPECT_EQ(alpha.rows("SELECT Status, DateReceived FROM OutMail"), QStringList{"3|" + answered});
    EXPECT_EQ(alpha.rows("SELECT message_id, Subject, Status, FASent FROM InMail"),
              QStringList{"1|" + ackSubject + " |1|0"});
    EXPECT_EQ(transactions(alpha), QStringList{"2|1|-|beta@localhost |Confirmation for Message " + reference});
    EXPECT_EQ(alpha.scalar("SELECT COUNT(*) FROM OutMail").toInt(), 1);  // an answer is not answered
    EXPECT_TRUE(m_servers->mailbox("alpha").isEmpty());
    EXPECT_TRUE(m_servers->mailbox("beta").isEmpty());
}

}  // namespace
