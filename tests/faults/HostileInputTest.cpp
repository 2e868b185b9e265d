// Hostile inputs at the level of a whole run: a database the agent cannot
// write, an attachment or spool folder too full for what arrives, an ini file
// of garbage. The agent program runs against the real servers; after each
// input is taken away, the next run completes and nothing was lost or done
// twice. The zip bomb and the file-level cases have their own tests beside the
// code (XZipTest, DistributionTest, IniFileTest); docs/reliability.md lists
// them all under "Hostile input".
#include "servers/MailServers.h"
#include "support/AgentProcess.h"
#include "support/SiteFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using parcelo::test::MailServers;
using parcelo::test::ProcessResult;
using parcelo::test::RunAgentProcess;
using parcelo::test::SiteFolder;

namespace {

// Runs a command; true when it exited 0.
bool Command(const QString& program, const QStringList& arguments)
{
    // Gives false on any failure: the program fails to start, runs past 30 seconds, crashes or
    // exits with a nonzero code.
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Bytes that do not compress, so the sizes below are the sizes on disk.
QByteArray Incompressible(qsizetype size)
{
    // The fixed seed 42 makes the bytes the same on every run of the test. Each byte is drawn from
    // 0 to 255, so compression finds nothing to remove.
    QByteArray data(size, '\0');
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = static_cast<char>(generator.bounded(256));
    return data;
}

// A partner's data message with one attachment, as another site's agent sends it.
QByteArray DataMessage(const QString& fileName, const QByteArray& content, int number)
{
    // The base64 text is broken into lines of 76 characters, each ended by CRLF. For the 1 MiB
    // attachments below, that is 1398104 characters, or 18397 lines, the last one short.
    QByteArray encoded = content.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    const QByteArray name = fileName.toUtf8();
    // The Message-ID carries `number`, so two messages built in one test stay distinct. The file
    // name appears three times: in the text part, in the Content-Type name and in the
    // Content-Disposition filename.
    return "From: partner@localhost\r\nTo: site@localhost\r\n"
           "Subject: PARCELDATPAR2026120510:00" + name + "\r\n"
           "Message-ID: <hostile-" + QByteArray::number(number) + "@localhost>\r\n"
           "Date: Sat, 05 Dec 2026 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"part\"\r\n\r\n"
           "--part\r\nContent-Type: text/plain\r\n\r\n" + name + "\r\n"
           "--part\r\nContent-Type: application/octet-stream; name=\"" + name + "\"\r\n"
           "Content-Disposition: attachment; filename=\"" + name + "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + lines + "--part--\r\n";
}

// A mount made for one test, taken away when it ends (or earlier, by release()).
class Mount {
public:
    // A tmpfs of `bytes` on `folder`.
    bool tmpfs(const QString& folder, qint64 bytes)
    {
        // The folder is kept before the attempt, so release() knows what to unmount. The size is
        // given in bytes.
        m_folder = folder;
        m_mounted = Command("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(bytes), "tmpfs", folder});
        return m_mounted;
    }
    // `folder` over itself, read-only.
    bool readOnly(const QString& folder)
    {
        // A bind mount cannot be made read-only in one step. The folder is bound over itself
        // first, then remounted read-only. If the remount fails, the bind is undone and m_mounted
        // turns false once umount succeeds, so the caller sees the failure.
        m_folder = folder;
        m_mounted = Command("mount", {"--bind", folder, folder});
        if (m_mounted && !Command("mount", {"-o", "remount,bind,ro", folder}))
            release();
        return m_mounted;
    }
    void release()
    {
        // m_mounted is cleared only when umount succeeds. A failed unmount is tried again by the
        // destructor, and a second call after success does nothing.
        if (m_mounted)
            m_mounted = !Command("umount", {m_folder});
    }
    // Unmounts when the test ends, even when an ASSERT or GTEST_SKIP leaves the test body early.
    ~Mount() { release(); }

private:
    QString m_folder;
    bool m_mounted = false;
};

class HostileInput : public ::testing::Test {
protected:
    // Two mailboxes are set up. "site" is the agent under test, and "partner" receives what it
    // sends or answers.
    void SetUp() override
    {
        MailServers::Options options;
        options.users = {"site:secret", "partner:secret"};
        servers = std::make_unique<MailServers>(options);
        const QString error = servers->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        for (const char* folder : {"attach", "out", "in", "outbox"})
            ASSERT_TRUE(QDir().mkpath(site.path(folder)));
        site.writeSettings({{"CommUserName", "site"},
                            {"CommPOP3", servers->pop3()},
                            {"CommSMTP", servers->smtp()},
                            {"DefMailAddr", "site@localhost"},
                            {"SendOnly", 0}});
    }

    // A file in the outgoing folder for the partner, old enough to be packed.
    void fileWaitsToGo()
    {
        // Every *.csv file in outbox goes to the partner. The modification time is set a minute
        // back so the file counts as settled.
        site.exec("INSERT INTO OutFileLoc (FileDir, FileExt, EMail, Active) VALUES (?, '*.csv', 'partner@localhost', 1)",
                  {site.path("outbox")});
        QFile f(site.path("outbox/report.csv"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("id;amount\n1;12.50\n");
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }

    ProcessResult runAgent(const QMap<QString, QString>& environment = {})
    {
        return RunAgentProcess({"--site", site.dir()}, 60000, environment);
    }

    // Hidden and system entries are listed too, so dot-prefixed temporary files count. The list is
    // sorted by name, so it can be compared with a fixed QStringList.
    [[nodiscard]] QStringList entries(const QString& relative) const
    {
        return QDir(site.path(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The log is read again on each call, so it reflects the latest run.
    [[nodiscard]] QString runLog() { return site.logLines("Log.00").join('\n'); }

    // The content of the one attachment stored, empty when there is none.
    [[nodiscard]] QByteArray storedAttachment()
    {
        // The && checks the row count before opening the file. With no row, or with several, the
        // result is empty and no open is attempted.
        const QStringList paths = site.rows("SELECT attachment FROM InMailAttachment");
        QFile f(paths.value(0).trimmed());
        return paths.size() == 1 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    std::unique_ptr<MailServers> servers;
    SiteFolder site;
};

// ---- a database the run cannot write ----------------------------------------

struct Protection {
    const char* name;
    // Protects the site's database; "" when done, else why it cannot be done here.
    std::function<QString(SiteFolder&, Mount&, std::unique_ptr<QProcess>&)> protect;
    std::function<void(SiteFolder&, Mount&, std::unique_ptr<QProcess>&)> lift;
    // Matched as a substring of the agent's stderr.
    const char* reason;  // what the stderr line says
};
void PrintTo(const Protection& p, std::ostream* os) { *os << p.name; }

class UnwritableDatabase : public HostileInput, public ::testing::WithParamInterface<Protection> {};

TEST_P(UnwritableDatabase, EndsTheRunAtStartWithoutTouchingTheServers)
{
    const Protection& p = GetParam();
    // An outgoing file and an incoming message are both waiting. A refused run that reached either
    // server would change a mailbox count below.
    fileWaitsToGo();
    servers->deliver("site", DataMessage("waiting.bin", "from the partner", 1));
    site.db().close();  // the test's own connection would hold the file open

    Mount mount;
    std::unique_ptr<QProcess> holder;
    if (const QString why = p.protect(site, mount, holder); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const ProcessResult refused = runAgent();
    // The protection is lifted before any check. The second run needs a writable database.
    p.lift(site, mount, holder);

    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8(p.reason))) << refused.err.toStdString();
    EXPECT_EQ(servers->mailbox("site").size(), 1) << "nothing fetched and deleted";
    EXPECT_EQ(servers->mailbox("partner").size(), 0) << "nothing sent";
    EXPECT_EQ(entries("outbox"), QStringList{"report.csv"});

    const ProcessResult next = runAgent();
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString() << runLog().toStdString();
    EXPECT_EQ(servers->mailbox("site").size(), 0);
    // Two messages reach the partner: report.csv, and the answer to the message from the partner.
    EXPECT_EQ(servers->mailbox("partner").size(), 2) << "the file, and the answer to the message received";
    EXPECT_EQ(storedAttachment(), QByteArray("from the partner"));
}

INSTANTIATE_TEST_SUITE_P(
    Protections, UnwritableDatabase,
    ::testing::Values(
        Protection{"ImmutableFile",
                   [](SiteFolder& s, Mount&, std::unique_ptr<QProcess>&) {
                       // chattr +i needs privileges and a file system that supports the flag.
                       // Without them the case is skipped.
                       return Command("chattr", {"+i", s.path("Parcelo.db")})
                                  ? QString()
                                  : QStringLiteral("chattr +i is not available on this file system");
                   },
                   [](SiteFolder& s, Mount&, std::unique_ptr<QProcess>&) { Command("chattr", {"-i", s.path("Parcelo.db")}); },
                   "Parcelo.db cannot be written: attempt to write a readonly database"},
        Protection{"ReadOnlyMount",
                   [](SiteFolder& s, Mount& m, std::unique_ptr<QProcess>&) {
                       // The bind mount makes the whole site folder read-only, lock file included,
                       // so the failure is seen at the lock rather than at the database.
                       return m.readOnly(s.dir()) ? QString() : QStringLiteral("a read-only bind mount cannot be made here");
                   },
                   // The site lock, the first file a run writes, says so first.
                   [](SiteFolder&, Mount& m, std::unique_ptr<QProcess>&) { m.release(); },
                   "the site lock cannot be taken: "},
        Protection{"LockedBySqlite3",
                   [](SiteFolder& s, Mount&, std::unique_ptr<QProcess>& holder) {
                       // The sqlite3 shell opens an exclusive transaction, then echoes 'held'. Its
                       // output shows the lock has been taken before the agent starts.
                       holder = std::make_unique<QProcess>();
                       holder->start("sqlite3", {s.path("Parcelo.db")});
                       if (!holder->waitForStarted(10000))
                           return QStringLiteral("sqlite3 cannot be started");
                       holder->write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
                       // Waits at most 100 reads of about one second each. It gives up early if
                       // the shell has stopped running.
                       for (int i = 0; i < 100 && !holder->readAllStandardOutput().contains("held"); ++i)
                           if (!holder->waitForReadyRead(1000) && holder->state() != QProcess::Running)
                               return QStringLiteral("sqlite3 did not take the lock");
                       return QString();
                   },
                   [](SiteFolder&, Mount&, std::unique_ptr<QProcess>& holder) {
                       // Rolling back frees the lock. Closing stdin lets the shell end, and it is
                       // killed if it has not ended within 10 seconds.
                       holder->write("ROLLBACK;\n.quit\n");
                       holder->closeWriteChannel();
                       if (!holder->waitForFinished(10000))
                           holder->kill();
                   },
                   "Parcelo.db cannot be written: database is locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- no room for what arrives -------------------------------------------------

TEST_F(HostileInput, AnAttachmentThatDoesNotFitItsFolderStaysOnTheServerUntilThereIsRoom)
{
    // A 1 MiB attachment that cannot compress, put into an attachment folder of 256 KiB, cannot be
    // written in full.
    const QByteArray big = Incompressible(1024 * 1024);
    servers->deliver("site", DataMessage("big.bin", big, 1));
    Mount full;
    if (!full.tmpfs(site.path("attach"), 256 * 1024))
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    const ProcessResult first = runAgent();
    const QStringList left = entries("attach");
    // The tmpfs is removed before the checks, so the next run writes to the real folder
    // underneath.
    full.release();

    EXPECT_NE(first.exitCode, -1) << "the run ended by itself";
    EXPECT_EQ(servers->mailbox("site").size(), 1) << "the message stays on the server";
    EXPECT_EQ(site.scalar("SELECT count(*) FROM InMail").toInt(), 0);
    // The attachment folder must not keep a partial file from the write that ran out of room.
    EXPECT_EQ(left, QStringList()) << "no partial file";
    EXPECT_TRUE(runLog().contains("big.bin")) << runLog().toStdString();

    const ProcessResult next = runAgent();
    EXPECT_EQ(next.exitCode, 0) << runLog().toStdString();
    EXPECT_EQ(servers->mailbox("site").size(), 0);
    EXPECT_EQ(storedAttachment(), big);
}

TEST_F(HostileInput, AMessageLargerThanTheSpoolFolderStaysOnTheServerUntilThereIsRoom)
{
    const QByteArray big = Incompressible(1024 * 1024);
    servers->deliver("site", DataMessage("big.bin", big, 1));
    const QString spool = site.path("spool");
    ASSERT_TRUE(QDir().mkpath(spool));
    Mount full;
    if (!full.tmpfs(spool, 256 * 1024))
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // TMPDIR points the agent's temporary files at the 256 KiB spool, which the 1 MiB message
    // cannot fit.
    const ProcessResult first = runAgent({{"TMPDIR", spool}});
    const QStringList left = entries("spool");
    full.release();

    // This run is expected to end with exit code 3.
    EXPECT_EQ(first.exitCode, 3) << runLog().toStdString();
    EXPECT_TRUE(runLog().contains("No space left on device")) << runLog().toStdString();
    EXPECT_EQ(servers->mailbox("site").size(), 1);
    EXPECT_EQ(site.scalar("SELECT count(*) FROM InMail").toInt(), 0);
    // Only entries whose names contain "spool" are checked. They must all be gone after the failed
    // run.
    EXPECT_EQ(left.filter("spool"), QStringList()) << left.join(", ").toStdString();

    const ProcessResult next = runAgent();
    EXPECT_EQ(next.exitCode, 0) << runLog().toStdString();
    EXPECT_EQ(servers->mailbox("site").size(), 0);
    EXPECT_EQ(storedAttachment(), big);
}

// ---- an ini file of garbage -----------------------------------------------------

TEST_F(HostileInput, AnIniFileOfGarbageGivesTheDefaultsAndTheRunGoesOn)
{
    fileWaitsToGo();
    // The length is given explicitly, so the embedded zero bytes do not end the literal.
    QByteArray garbage("\x00\xff\xfe[FTP\x00]\nHOSTNAME=\x01\x02\n", 24);
    // Since 131 is odd, i * 131 modulo 256 passes through every byte value once in each 256 steps.
    // The 4096 bytes therefore hold every value 16 times.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131) & 0xff);
    // A final 4 MiB line of 'x' with no newline.
    garbage += "\n" + QByteArray(4 * 1024 * 1024, 'x');
    {
        // The inner scope closes the file, so all of it is written before the agent runs.
        QFile ini(site.path("Parcelo.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(garbage);
    }
    const ProcessResult run = runAgent();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString() << runLog().toStdString();
    // Despite the garbage ini file, report.csv is packed and sent to the partner.
    EXPECT_EQ(servers->mailbox("partner").size(), 1) << runLog().toStdString();
    QFile ini(site.path("Parcelo.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), garbage) << "the agent never writes the ini file";
}

}  // namespace
