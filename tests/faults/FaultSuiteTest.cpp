// The fault suite: two sites exchange three files through the agent program and
// the real servers (dovecot and aiosmtpd sharing their maildirs), while one run
// is killed (SIGKILL) or has its connection cut at a chosen step. Whatever the
// fault, the runs after it complete and the two sites end holding every file
// exactly once: nothing lost, nothing unpacked twice, nothing confirmed that was
// not received, no debris in the attachment, outgoing or destination folders,
// no row naming a file that is gone, and the old messages purged.
//
// Each row's outcome is appended to the results file (PARCELO_FAULTS_RESULTS, or
// results.tsv beside this test program); scripts/reliability-table turns it into
// the table of docs/reliability.md.
#include "servers/CuttingProxy.h"
#include "servers/MailServers.h"
#include "support/SiteFolder.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using parcelo::test::CuttingProxy;
using parcelo::test::MailServers;
using parcelo::test::SiteFolder;

namespace {

constexpr int kRunLimitMs = 60000;
// Old messages of each site that its first run purges.
constexpr int kOldMessages = 2;

// The round trip: alpha sends, beta receives, places and answers, alpha records
// the confirmations; then once more, so that whatever a fault held back goes.
enum Site { Alpha, Beta };
constexpr Site kSchedule[] = {Alpha, Beta, Alpha, Beta, Alpha};
constexpr int kRuns = static_cast<int>(std::size(kSchedule));

const QMap<QString, QByteArray> kFiles = {
    {"a.csv", "id;amount\n1;12.50\n"},
    {"b.csv", QByteArray("second file\n").repeated(2000)},
    {"c.csv", "third;file\n"},
};

enum class Server { None, Pop3, Smtp };

struct Fault {
    const char* name;
    const char* what;        // the fault, as the table says it
    int run;                 // the faulted run's index in kSchedule
    const char* killAt;      // PARCELO_KILL_AT for the faulted run; "" none
    Server server;           // the connection that passes the proxy
    CuttingProxy::Direction direction;
    const char* marker;
    qint64 extraBytes;
    CuttingProxy::Cut how;   // Stall: the agent is killed once the proxy stalls
    // A loss, duplicate or debris this fault is known to leave, as departures()
    // words it ("; " between several); "" none. A row whose fault is mended
    // passes and records the clean outcome; anything else found fails it.
    const char* known = "";
};

void PrintTo(const Fault& f, std::ostream* os)
{
    *os << f.name;
}

struct AgentRun {
    int exitCode = -1;  // -1: killed, or not ended in time
    bool killed = false;
};

class FaultSuite : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override
    {
        MailServers::Options options;
        options.users = {"alpha:secret", "beta:secret"};
        servers = std::make_unique<MailServers>(options);
        const QString error = servers->start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        configure(alpha, "alpha");
        configure(beta, "beta");

        ASSERT_TRUE(QDir().mkpath(alpha.path("outbox")));
        const QDateTime settled = QDateTime::currentDateTime().addSecs(-60);
        for (auto it = kFiles.begin(); it != kFiles.end(); ++it) {
            QFile f(alpha.path("outbox/" + it.key()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
            ASSERT_TRUE(f.flush());
            // Files changed in the last seconds wait for a later run.
            ASSERT_TRUE(f.setFileTime(settled, QFileDevice::FileModificationTime));
        }
        alpha.exec("INSERT INTO OutFileLoc (FileDir, FileExt, EMail, Active) VALUES (?, '*.csv', 'beta@localhost', 1)",
                   {alpha.path("outbox")});
        oldHistory();
    }

    // Each site holds two data messages exchanged with a third site long ago,
    // handled and confirmed, each with its archive: the first run of each site
    // purges them, files and rows.
    void oldHistory()
    {
        for (int i = 1; i <= kOldMessages; ++i) {
            const QString name = QStringLiteral("old-%1.z00").arg(i);
            const QString subject = QStringLiteral("PARCELDATGAM2025010110:00old-%1.csv").arg(i);
            beta.exec("INSERT INTO InMail (MessageNumber, Sender, Subject, Status, System, DateReceived, DateProcessed, "
                      "FASent) VALUES (0, 'gamma@localhost', ?, 2, 1, '2025-01-01 10:00:00', '2025-01-01 10:05:00', -1)",
                      {subject});
            beta.exec("INSERT INTO InMailAttachment (message_id, attachment) VALUES (last_insert_rowid(), ?)",
                      {beta.path("attach/" + name)});
            alpha.exec("INSERT INTO OutMail (FromAddress, ToAddress, Subject, DatePrepared, System, Status, DateSent, "
                       "DateReceived) VALUES ('alpha@localhost', 'gamma@localhost', ?, '2025-01-01 09:00:00', 1, 3, "
                       "'2025-01-01 09:00:10', '2025-01-01')",
                       {subject});
            alpha.exec("INSERT INTO OutMailAttachment (message_id, Attachment) VALUES (last_insert_rowid(), ?)",
                       {alpha.path("out/" + name)});
            for (SiteFolder* s : {&alpha, &beta}) {
                QFile f(s->path((s == &alpha ? "out/" : "attach/") + name));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("an old archive");
            }
        }
    }

    void configure(SiteFolder& site, const QString& user)
    {
        for (const char* folder : {"attach", "out", "in"})
            ASSERT_TRUE(QDir().mkpath(site.path(folder)));
        site.writeSettings({{"CommUserName", user},
                            {"CommPOP3", servers->pop3()},
                            {"CommSMTP", servers->smtp()},
                            {"DefMailAddr", user + "@localhost"},
                            {"OutMailPrfx", user == "alpha" ? "ALP" : "BET"},
                            {"OutRmvDays", 30},
                            {"InRmvDays", 30},
                            {"SendOnly", 0},
                            {"AppMode", 2}});
    }

    SiteFolder& site(Site s) { return s == Alpha ? alpha : beta; }

    // One run of the agent program for `s`; killed with SIGKILL when `proxy`
    // stalls a connection. Bounded by kRunLimitMs.
    AgentRun runAgent(Site s, const QMap<QString, QString>& environment = {}, CuttingProxy* killOnStall = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (auto it = environment.begin(); it != environment.end(); ++it)
            env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);

        AgentRun run;
        QEventLoop loop;
        QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        if (killOnStall) {
            QObject::connect(killOnStall, &CuttingProxy::cutMade, &loop, [&] {
                run.killed = true;
                p.kill();  // SIGKILL
            });
        }
        QTimer::singleShot(kRunLimitMs, &loop, &QEventLoop::quit);
        p.start(QStringLiteral(PARCELO_AGENT_BIN), {"--site", site(s).dir()});
        loop.exec();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            return run;
        }
        if (p.exitStatus() == QProcess::NormalExit)
            run.exitCode = p.exitCode();
        else
            run.killed = true;
        return run;
    }

    static QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Name);
    }

    // Files in `dir` that no row of `sql` names: what a broken step left behind.
    QStringList debris(SiteFolder& s, const QString& dir, const QString& sql)
    {
        QSet<QString> named;
        for (const QString& row : s.rows(sql))
            named << QFileInfo(row.trimmed()).fileName();
        QStringList left;
        for (const QString& name : entries(dir)) {
            if (!named.contains(name))
                left << name;
        }
        return left;
    }

    // What the two sites hold after the runs, each departure from "every file
    // exactly once" as one line.
    QStringList departures()
    {
        QStringList found;
        const QStringList placed = entries(beta.path("in"));
        if (placed != QStringList(kFiles.keys()))
            found << "beta's destination holds: " + placed.join(", ");
        for (auto it = kFiles.begin(); it != kFiles.end(); ++it) {
            QFile f(beta.path("in/" + it.key()));
            if (f.open(QIODevice::ReadOnly) && f.readAll() != it.value())
                found << it.key() + " differs from what was sent";
        }
        if (const QStringList waiting = entries(alpha.path("outbox")); !waiting.isEmpty())
            found << "alpha's outgoing folder holds: " + waiting.join(", ");
        const QString sentRows = "SELECT count(*) FROM OutMail WHERE ToAddress LIKE 'beta%'";
        const int sent = alpha.scalar(sentRows).toInt();
        const int confirmed = alpha.scalar(sentRows + " AND Status = 3").toInt();
        if (sent != kFiles.size() || confirmed != sent)
            found << QStringLiteral("alpha queued %1 messages for beta, %2 confirmed").arg(sent).arg(confirmed);
        const int stored = beta.scalar("SELECT count(*) FROM InMail WHERE Sender LIKE '%alpha%'").toInt();
        if (stored != kFiles.size())
            found << QStringLiteral("beta stored %1 data messages").arg(stored);
        for (SiteFolder* s : {&alpha, &beta}) {
            const QString who = s == &alpha ? "alpha" : "beta";
            if (const QStringList left = debris(*s, s->path("attach"), "SELECT attachment FROM InMailAttachment");
                !left.isEmpty())
                found << who + "'s attachment folder holds debris: " + left.join(", ");
            if (const QStringList left = debris(*s, s->path("out"), "SELECT Attachment FROM OutMailAttachment");
                !left.isEmpty())
                found << who + "'s outgoing mail folder holds debris: " + left.join(", ");
        }
        for (SiteFolder* s : {&alpha, &beta}) {
            const QString who = s == &alpha ? "alpha" : "beta";
            const int old = s->scalar("SELECT count(*) FROM InMail WHERE Sender LIKE '%gamma%'").toInt() +
                            s->scalar("SELECT count(*) FROM OutMail WHERE ToAddress LIKE '%gamma%'").toInt();
            if (old > 0)
                found << QStringLiteral("%1 still holds %2 old messages").arg(who).arg(old);
            QStringList missing;
            for (const QString& row : s->rows("SELECT attachment FROM InMailAttachment UNION ALL "
                                              "SELECT Attachment FROM OutMailAttachment")) {
                if (!row.trimmed().isEmpty() && !QFileInfo::exists(row.trimmed()))
                    missing << QFileInfo(row.trimmed()).fileName();
            }
            if (!missing.isEmpty())
                found << who + "'s rows name missing files: " + missing.join(", ");
        }
        for (const char* user : {"alpha", "beta"}) {
            if (const int left = static_cast<int>(servers->mailbox(user).size()); left > 0)
                found << QStringLiteral("%1 messages left in %2's mailbox").arg(left).arg(user);
        }
        return found;
    }

    static void record(const Fault& fault, const QString& outcome)
    {
        QString path = qEnvironmentVariable("PARCELO_FAULTS_RESULTS");
        if (path.isEmpty())
            path = QStringLiteral(PARCELO_FAULTS_RESULTS);
        QFile results(path);
        if (!results.open(QIODevice::Append | QIODevice::Text))
            return;
        results.write(QStringLiteral("%1\t%2\t%3\n").arg(fault.name, fault.what, outcome).toUtf8());
    }

    std::unique_ptr<MailServers> servers;
    SiteFolder alpha;
    SiteFolder beta;
};

TEST_P(FaultSuite, EveryFileArrivesExactlyOnceWithNoDebris)
{
    const Fault& fault = GetParam();
    const Site faulted = kSchedule[fault.run];
    QStringList runs;
    bool faultHit = false;
    for (int i = 0; i < kRuns; ++i) {
        const Site s = kSchedule[i];
        AgentRun run;
        if (i != fault.run) {
            run = runAgent(s);
        } else if (fault.server == Server::None) {
            run = runAgent(s, {{"LD_PRELOAD", PARCELO_KILL_AT_LIB}, {"PARCELO_KILL_AT", fault.killAt}});
            faultHit = run.killed;
        } else {
            const bool pop = fault.server == Server::Pop3;
            CuttingProxy proxy(pop ? servers->pop3Port() : servers->smtpPort());
            ASSERT_TRUE(proxy.listen());
            proxy.cutAfter(fault.direction, fault.marker, fault.extraBytes, fault.how);
            const QString column = pop ? "CommPOP3" : "CommSMTP";
            const QString direct = pop ? servers->pop3() : servers->smtp();
            site(faulted).exec("UPDATE MailSettings SET " + column + " = ?",
                               {QStringLiteral("127.0.0.1:%1").arg(proxy.port())});
            run = runAgent(s, {}, fault.how == CuttingProxy::Cut::Stall ? &proxy : nullptr);
            site(faulted).exec("UPDATE MailSettings SET " + column + " = ?", {direct});
            faultHit = proxy.hasCut();
        }
        runs << (run.killed ? QStringLiteral("killed") : QString::number(run.exitCode));
    }

    const QStringList found = departures();
    const bool lastRoundClean = runs.at(kRuns - 1) == "0" && runs.at(kRuns - 2) == "0";
    QString outcome;
    if (!faultHit)
        outcome = "the fault was not reached";
    else if (found.isEmpty() && lastRoundClean)
        outcome = "nothing lost, nothing twice, no debris";
    else
        outcome = (found.isEmpty() ? QStringList{"the last runs did not complete"} : found).join("; ");
    record(fault, outcome + " (exit codes " + runs.join(' ') + ")");

    EXPECT_TRUE(faultHit) << "the fault was not reached; exit codes " << runs.join(' ').toStdString();
    EXPECT_TRUE(lastRoundClean) << runs.join(' ').toStdString() << "\n"
                                << alpha.logLines(QStringLiteral("Log.%1").arg(2, 2, 10, QChar('0'))).join('\n').toStdString();
    const QStringList known = QString::fromUtf8(fault.known).split("; ", Qt::SkipEmptyParts);
    for (const QString& departure : found)
        EXPECT_TRUE(known.contains(departure)) << departure.toStdString();
}

using D = CuttingProxy::Direction;
using C = CuttingProxy::Cut;

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultSuite,
    ::testing::Values(
        // Killed (SIGKILL) at a step of a run.
        Fault{"KilledBetweenQueuingAndDeletingTheSource", "alpha killed after a package is queued, before its source file is deleted",
              0, "unlink|.parcelo-packing/|1", Server::None, D::FromClient, "", 0, C::Close},
        Fault{"KilledWhileTheArchiveIsWritten", "alpha killed while a package's archive is written, before it is renamed into place",
              0, "rename|/ALP00001.z00|1", Server::None, D::FromClient, "", 0, C::Close},
        Fault{"KilledAfterDataAcceptedBeforeMarkedSent", "alpha killed after the server accepted a message's DATA, before it is marked sent",
              // Sent again with the same Message-ID, which the receiving site recognises.
              0, "", Server::Smtp, D::FromClient, "\r\n.\r\n", 0, C::Stall},
        Fault{"KilledAfterAMessageIsStored", "beta killed after a message is stored, as it asks for the next",
              1, "", Server::Pop3, D::FromClient, "RETR 2\r\n", 0, C::Stall},
        Fault{"KilledAfterADele", "beta killed after the server accepted a DELE",
              1, "", Server::Pop3, D::FromClient, "DELE 1\r\n", 0, C::Stall},
        Fault{"KilledAfterQuitAccepted", "beta killed right after the server accepted QUIT, its reply not seen",
              1, "", Server::Pop3, D::FromClient, "QUIT\r\n", 0, C::Stall},
        Fault{"KilledInTheMiddleOfAnUnzip", "beta killed in the middle of an unzip into its destination folder",
              1, "write|/in/|1", Server::None, D::FromClient, "", 0, C::Close},
        Fault{"KilledBeforeAnUnpackedFileIsMoved", "beta killed with a file unpacked, before it is moved into its destination folder",
              1, "rename|/in/|1", Server::None, D::FromClient, "", 0, C::Close},
        Fault{"KilledInTheMiddleOfAnAcknowledgement", "beta killed after the server accepted its acknowledgement's DATA, before it is marked sent",
              1, "", Server::Smtp, D::FromClient, "\r\n.\r\n", 0, C::Stall},
        Fault{"KilledWhileRecordingAConfirmation", "alpha killed after the server accepted QUIT of the session that fetched the acknowledgements",
              2, "", Server::Pop3, D::FromClient, "QUIT\r\n", 0, C::Stall},
        Fault{"KilledInTheMiddleOfAPurgeOfReceivedMessages", "beta killed in the middle of a purge, one old attachment deleted and its row not",
              1, "unlink|/attach/old-|2", Server::None, D::FromClient, "", 0, C::Close},
        Fault{"KilledInTheMiddleOfAPurgeOfSentMessages", "alpha killed in the middle of a purge, one old attachment deleted and its row not",
              0, "unlink|/out/old-|2", Server::None, D::FromClient, "", 0, C::Close},
        // The server connection cut at a protocol step.
        Fault{"SmtpCutInTheMiddleOfData", "alpha's SMTP connection cut in the middle of a message's DATA",
              0, "", Server::Smtp, D::FromClient, "DATA\r\n", 2000, C::Close},
        Fault{"SmtpCutAtMailFrom", "alpha's SMTP connection cut as a message's MAIL FROM is sent",
              0, "", Server::Smtp, D::FromClient, "MAIL FROM:", 0, C::Close},
        Fault{"SmtpCutAfterTheEndOfData", "alpha's SMTP connection cut after the end of DATA, before the reply",
              0, "", Server::Smtp, D::FromClient, "\r\n.\r\n", 0, C::Close},
        Fault{"Pop3CutAtRetr", "beta's POP3 connection cut as it asks for the second message, before the reply",
              1, "", Server::Pop3, D::FromClient, "RETR 2\r\n", 0, C::Close},
        Fault{"Pop3CutInTheMiddleOfRetr", "beta's POP3 connection cut in the middle of a message's RETR reply",
              1, "", Server::Pop3, D::FromServer, "Subject:", 200, C::Close},
        Fault{"Pop3CutAfterDele", "beta's POP3 connection cut after a DELE",
              1, "", Server::Pop3, D::FromClient, "DELE 1\r\n", 0, C::Close},
        Fault{"Pop3CutAfterQuit", "beta's POP3 connection cut after QUIT, before the reply",
              1, "", Server::Pop3, D::FromClient, "QUIT\r\n", 0, C::Close}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
