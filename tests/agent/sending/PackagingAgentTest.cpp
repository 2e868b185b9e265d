// The agent program packs a local folder and sends it to a real mailbox
// (aiosmtpd delivering into maildirs), also when a run is killed mid-packaging.
#include "PackingSite.h"
#include "ReadMail.h"

#include "servers/SharedMailServers.h"
#include "support/AgentProcess.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

namespace parcelo::test {
namespace {

class AgentPacking : public SharedMailServers {
protected:
    void SetUp() override
    {
        SharedMailServers::SetUp();
        if (HasFatalFailure())
            return;
        recipient = "partner" + QString::number(++s_sites);
        site.settings({{"CommSMTP", s_servers->smtp()}});
        site.watches(site.path("data"), "*.*", recipient + "@localhost");
    }

    // A time the agent's own clock takes for settled.
    static QDateTime settled() { return QDateTime::currentDateTime().addSecs(-60); }

    ProcessResult runAgent(const QMap<QString, QString>& environment = {})
    {
        return RunAgentProcess({"--site", site.dir()}, 120000, environment);
    }

    // Each delivered message's single attachment, unpacked with our own unzip: file name -> content.
    QMap<QString, QByteArray> delivered()
    {
        QMap<QString, QByteArray> files;
        const QList<QByteArray> raw = s_servers->mailbox(recipient);
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const ReceivedMail mail = ReadMail(raw.at(i));
            EXPECT_TRUE(mail.ok) << mail.error.toStdString();
            EXPECT_EQ(mail.attachments.size(), 1);
            if (mail.attachments.size() != 1)
                continue;
            const QString name = mail.subject.mid(25);
            EXPECT_TRUE(mail.text.contains("Attached File: " + name.toUtf8())) << mail.text.constData();
            const QString unpacked = QStringLiteral("received/%1").arg(i);
            site.put(unpacked + ".zip", mail.attachments.at(0).second);
            EXPECT_EQ(site.unzip(site.path(unpacked + ".zip"), unpacked), "");
            EXPECT_FALSE(files.contains(name)) << name.toStdString() << " arrived twice";
            files[name] = site.read(unpacked + "/" + name);
        }
        return files;
    }

    static inline int s_sites = 0;

    PackingSite site;
    QString recipient;
};

TEST_F(AgentPacking, EveryFileOfTheFolderArrivesAsOneMessageWithItsArchive)
{
    QMap<QString, QByteArray> files = {{"a.txt", "alpha\r\n"}, {"b.csv", "id;x\r\n1;2\r\n"}, {"empty.dat", ""}};
    QByteArray binary;
    for (int i = 0; i < 200000; ++i)
        binary.append(static_cast<char>(i * 7 % 256));
    files["c.bin"] = binary;
    for (auto it = files.begin(); it != files.end(); ++it)
        site.put("data/" + it.key(), it.value(), settled());

    const ProcessResult run = runAgent();

    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << site.logLines().join('\n').toStdString();
    EXPECT_EQ(delivered(), files);
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.counter(), "0000D");
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail WHERE Status = 2").toInt(), 4);
    EXPECT_EQ(site.entries("out"), QStringList({"ACM0000A.z00", "ACM0000B.z00", "ACM0000C.z00", "ACM0000D.z00"}));
}

TEST_F(AgentPacking, AFileWhoseZipFailsStaysInItsFolderUntilARunCanPackIt)
{
    site.settings({{"CommSMTP", s_servers->smtp()}, {"OutMailPrfx", QString(241, QLatin1Char('P'))}});
    site.put("data/a.txt", "waits", settled());

    const ProcessResult failed = runAgent();

    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(site.entries("data"), QStringList{"a.txt"});
    EXPECT_EQ(site.entries("out"), QStringList());
    EXPECT_TRUE(s_servers->mailbox(recipient).isEmpty());
    const QStringList log = site.logLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& line) {
        return line.startsWith("Error During Unzip The archive cannot be written");
    })) << log.join('\n').toStdString();

    site.settings({{"CommSMTP", s_servers->smtp()}, {"OutMailCount", "0000A"}});
    const ProcessResult next = runAgent();
    EXPECT_EQ(next.exitCode, 0) << site.logLines("Log.01").join('\n').toStdString();
    EXPECT_EQ(delivered(), (QMap<QString, QByteArray>{{"a.txt", "waits"}}));
    EXPECT_EQ(site.entries("data"), QStringList());
}

// Where a run is killed (SIGKILL, before the named file step), what it must
// have left, and the promise: the next run sends every file exactly once.
struct KillPoint {
    const char* name;
    const char* killAt;      // PARCELO_KILL_AT
    const char* whenExists;  // PARCELO_KILL_WHEN_EXISTS, below the site folder; "" for none
    int rowsLeft;            // OutMail rows the killed run left
    const char* archivesLeft; // what out/ held after the kill, as patterns in name order, blank-separated
    const char* settled;     // how the next run settles the file the killed run held
};

void PrintTo(const KillPoint& k, std::ostream* os)
{
    *os << k.name;
}

class KilledRun : public AgentPacking, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledRun, LosesNoFileAndQueuesNoneTwice)
{
    const QMap<QString, QByteArray> files = {{"a.txt", "first file"}, {"b.txt", "second file"}};
    for (auto it = files.begin(); it != files.end(); ++it)
        site.put("data/" + it.key(), it.value(), settled());
    QMap<QString, QString> kill = {{"LD_PRELOAD", PARCELO_KILL_AT_LIB}, {"PARCELO_KILL_AT", GetParam().killAt}};
    if (*GetParam().whenExists)
        kill["PARCELO_KILL_WHEN_EXISTS"] = site.path(GetParam().whenExists);

    const ProcessResult killed = runAgent(kill);

    ASSERT_EQ(killed.exitCode, -1) << "the run was not killed: " << site.logLines().join('\n').toStdString();
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail").toInt(), GetParam().rowsLeft);
    EXPECT_TRUE(QFileInfo(site.path("data/.parcelo-packing")).isDir());
    const QStringList outAfterKill = site.entries("out");
    const QStringList patterns = QString::fromLatin1(GetParam().archivesLeft).split(QLatin1Char(' '));
    ASSERT_EQ(outAfterKill.size(), patterns.size()) << outAfterKill.join(' ').toStdString();
    for (qsizetype i = 0; i < patterns.size(); ++i)
        EXPECT_TRUE(QDir::match(patterns.at(i), outAfterKill.at(i))) << outAfterKill.join(' ').toStdString();
    EXPECT_TRUE(s_servers->mailbox(recipient).isEmpty());

    const ProcessResult next = runAgent();

    const QStringList nextLog = site.logLines("Log.01");
    EXPECT_EQ(next.exitCode, 0) << nextLog.join('\n').toStdString();
    EXPECT_TRUE(nextLog.contains(GetParam().settled)) << nextLog.join('\n').toStdString();
    EXPECT_EQ(delivered(), files);
    EXPECT_EQ(site.entries("data"), QStringList());
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail").toInt(), 2);
    EXPECT_EQ(site.scalar("SELECT count(*) FROM OutMail WHERE Status = 2").toInt(), 2);
    // OutMailDir holds the two messages' archives and nothing else.
    QStringList attached;
    for (const PackedMail& mail : site.queued())
        attached << QFileInfo(mail.attachments.value(0).trimmed()).fileName();
    attached.sort();
    EXPECT_EQ(site.entries("out"), attached);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRun,
    ::testing::Values(
        // libzip has written the archive under its temporary name and is about to rename it.
        KillPoint{"WhileTheArchiveIsWritten", "rename|/ACM0000A.z00|1", "", 0, "ACM0000A.z00.??????",
                  "a.txt was being packed by a run that broke off: it is packed again"},
        // Both archives are complete; the batch's transaction is about to commit.
        KillPoint{"BeforeTheMessagesCommit", "write|Parcelo.db-wal|1", "out/ACM0000B.z00", 0,
                  "ACM0000A.z00 ACM0000B.z00", "a.txt was being packed by a run that broke off: it is packed again"},
        // The batch's messages are committed; the first packed file is about to be deleted.
        KillPoint{"BeforeThePackedFileGoes", "unlink|.parcelo-packing/|1", "", 2, "ACM0000A.z00 ACM0000B.z00",
                  "a.txt was queued by a run that broke off: its packing is finished"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo::test
