/*
 * Drives the agent's run cycle both as a separate process on a fresh site folder and in-process
 * through parcelo::Run, with its receiving and sending steps replaced by recorders. The recorder's
 * flags decide whether the POP3 login, the outgoing queue and the SMTP connect succeed. Its call
 * list shows the order the run takes through them, down to the stop and clean-up calls of the
 * final step. Other tests pin the exit status for each outcome, the log lines written and rotated
 * per run, what each AppMode shows, and that a FinalSub arriving after the run has finished only
 * logs.
 */
#include "agent/core/Run.h"
#include "support/AgentProcess.h"
#include "support/SiteFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using parcelo::test::SiteFixture;

namespace {

// Records the calls the run cycle makes into receiving and sending.
struct RecordingSteps {
    // Every step call in order, so tests can compare the whole sequence.
    QStringList calls;
    // Read by the fakes: whether the POP3 login and SMTP connect report success, and how many
    // messages LoadOutMail returns.
    bool loginIssued = false;
    int queued = 0;
    bool smtpIssued = false;

    // Each fake holds a reference to the outer recorder, so flags set on it after construction
    // still steer the calls.
    struct Receiving : parcelo::ReceivingSteps {
        explicit Receiving(RecordingSteps& r) : r(r) {}
        bool LoginPop() override { r.calls << "LoginPop"; return r.loginIssued; }
        void DeleteUncommittedInMail() override { r.calls << "DeleteUncommittedInMail"; }
        void SendAcknowledgements() override { r.calls << "SendAcknowledgements"; }
        void DistributeFiles(const QDateTime&) override { r.calls << "DistributeFiles"; }
        void Stop() override { r.calls << "StopReceiving"; }
        // Reports no received counts, so the summary reflects only sending.
        parcelo::ReceivingCounts counts() const override { return {}; }
        RecordingSteps& r;
    } receiving{*this};

    struct Sending : parcelo::SendingSteps {
        explicit Sending(RecordingSteps& r) : r(r) {}
        void MakeMail() override { r.calls << "MakeMail"; }
        int LoadOutMail() override { r.calls << "LoadOutMail"; loaded = r.queued; return r.queued; }
        bool ConnectSMTP(const QDateTime&) override { r.calls << "ConnectSMTP"; return r.smtpIssued; }
        void Stop() override { r.calls << "StopSending"; }
        // The first sending count is the same queue size LoadOutMail returned.
        parcelo::SendingCounts counts() const override { return {static_cast<qint16>(loaded), 0}; }
        RecordingSteps& r;
        int loaded = 0;
    } sending{*this};

    // Called before Main in each test that uses the recorder.
    void wire(parcelo::Run& run)
    {
        run.setReceiving(receiving);
        run.setSending(sending);
    }
};

// Without settings the process exits 1 with the not-set-up message, yet it has already created the
// database with its 11 tables and has not made the log folder.
TEST(Run, EmptySiteFolderCreatesTheDatabaseAndStopsAsNotSetUp)
{
    SiteFixture site;
    const auto r = parcelo::test::RunAgentProcess({"--site", site.dir()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Parcelo Application Is Not Set Up !")) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(site.path("Parcelo.db")));
    EXPECT_FALSE(QFileInfo::exists(site.path("log")));
    EXPECT_EQ(site.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'").toInt(), 11);
}

// With the default settings the run is send-only and unattended; with an empty queue it writes
// nothing to either stream.
TEST(Run, SendOnlyUnattendedRunWithNothingToSendEndsQuietly)
{
    SiteFixture site;
    site.writeSettings();
    // A leftover header row, which the run clears, as the count at the end shows.
    site.exec("INSERT INTO tblTransLogHeader (Message_id, type) VALUES (1, 0)");
    const auto r = parcelo::test::RunAgentProcess({"--site", site.dir()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const QStringList lines = site.logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(" Parcelo for ")) << lines.first().toStdString();
    EXPECT_TRUE(lines.contains("Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail =0"));
    EXPECT_EQ(lines.last(), "Done");
    // A second log series with the DartLog. prefix is started too, numbered apart from Log.
    EXPECT_TRUE(QFileInfo::exists(site.path("log/DartLog.00")));
    EXPECT_EQ(site.scalar("SELECT count(*) FROM tblTransLogHeader").toInt(), 0);
}

TEST(Run, TheRunLogWarnsOfAPasswordFileOtherUsersCanRead)
{
    SiteFixture site;
    site.writeSettings();
    site.writeIni("[FTP]\nPASSWORD=secret\n");
    const QString ini = site.path("Parcelo.ini");
    // Mode 0604 is owner read/write plus read for others, which triggers the warning.
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_EQ(site.runAgent(), 0);
    const QStringList lines = site.logLines();
    ASSERT_GE(lines.size(), 2);
    // The warning is the second log line, right after the header, and quotes the mode in octal.
    EXPECT_EQ(lines[1], "Warning: " + ini + " is readable by other users of this host (mode 0604) and holds "
                        "passwords: chmod 600 it");
    EXPECT_EQ(lines.filter("Warning: ").size(), 1);  // the database was created private
}

TEST(Run, ElevenRunsRotateTheLogsAndADeletedGenerationIsWrittenNext)
{
    SiteFixture site;
    site.writeSettings();
    // Each run is dated a day later, 12-01 to 12-11, so a file's header date tells which run wrote
    // it.
    for (int n = 0; n < 11; ++n) {
        site.clock = QDateTime(QDate(2026, 12, 1 + n), QTime(9, 0));
        ASSERT_EQ(site.runAgent(), 0);
    }
    // Log.00 now holds the second run; Log.09 the eleventh.
    EXPECT_TRUE(site.logLines("Log.00").first().contains("December 02, 2026"));
    // The eleventh run rotated the first one out, so Log.00 starts with December 02 and Log.09
    // with December 11.
    EXPECT_TRUE(site.logLines("Log.09").first().contains("December 11, 2026"));
    EXPECT_FALSE(QFileInfo::exists(site.path("log/Log.10")));
    // Removing Log.03 leaves a gap, so the next run fills it and nothing shifts: Log.09 still
    // holds December 11.
    ASSERT_TRUE(QFile::remove(site.path("log/Log.03")));
    site.clock = QDateTime(QDate(2026, 12, 20), QTime(9, 0));
    ASSERT_EQ(site.runAgent(), 0);
    EXPECT_TRUE(site.logLines("Log.03").first().contains("December 20, 2026"));
    EXPECT_TRUE(site.logLines("Log.09").first().contains("December 11, 2026"));
}

// An AppMode value with whether the window and the summary box are expected: modes 0 and 1 show
// both, 2 neither.
struct ModeCase {
    const char* name;
    int appMode;
    bool windowShown;
    bool summaryShown;
};

class RunModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RunModes, ShowWhatTheModeAsksFor)
{
    SiteFixture site;
    site.writeSettings({{"AppMode", GetParam().appMode}});
    ASSERT_EQ(site.runAgent(), 0);
    EXPECT_EQ(site.view().shown(), GetParam().windowShown);
    if (GetParam().summaryShown) {
        ASSERT_EQ(site.view().boxes().size(), 1);
        EXPECT_EQ(site.view().boxes().first(),
                  "Messages To Receive \t 0\r\nMessages Received   \t 0\r\nMessages To Send    \t 0\r\n"
                  "Messages Sent       \t\t 0\r\n");
        // The summary box comes up in the final step, so that step has finished by now.
        EXPECT_TRUE(site.run().FinalDone());
    } else {
        EXPECT_TRUE(site.view().boxes().isEmpty());
    }
    EXPECT_EQ(site.view().status(), "Done");
}

INSTANTIATE_TEST_SUITE_P(All, RunModes,
                         ::testing::Values(ModeCase{"Standard", 0, true, true}, ModeCase{"FullReport", 1, true, true},
                                           ModeCase{"Unattended", 2, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With receiving on and the login not issued, the run stops both sessions, clears uncommitted
// in-mail and distributes files, then exits 3 through Main's final step.
TEST(Run, ALoginThatCannotBeIssuedEndsThroughMainWithStatus3)
{
    SiteFixture site;
    site.writeSettings({{"SendOnly", 0}});
    RecordingSteps steps;
    EXPECT_EQ(site.runAgent([&](parcelo::Run& run) { steps.wire(run); }), 3);
    EXPECT_EQ(steps.calls, QStringList({"LoginPop", "StopReceiving", "StopSending", "DeleteUncommittedInMail", "DistributeFiles"}));
    EXPECT_TRUE(site.logLines().contains("Final Sub called from Main"));
}

TEST(Run, SendOnlyRunWhoseSmtpLoginIsNotIssuedEndsWithTheQueueLabel)
{
    SiteFixture site;
    site.writeSettings();
    RecordingSteps steps;
    steps.queued = 2;
    // Two queued messages with an SMTP connect that is not issued also end with 3, after the same
    // stop and clean-up calls.
    EXPECT_EQ(site.runAgent([&](parcelo::Run& run) { steps.wire(run); }), 3);
    EXPECT_EQ(steps.calls, QStringList({"MakeMail", "LoadOutMail", "ConnectSMTP", "StopReceiving", "StopSending",
                                        "DeleteUncommittedInMail", "DistributeFiles"}));
    // The log names the non-empty-queue branch.
    EXPECT_TRUE(site.logLines().contains("Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail >0"));
    EXPECT_EQ(site.run().counters().intOutMail, 2);
}

TEST(Run, OutboundPhaseAfterReceivingRunsOnceAndFinalSubOnlyLogsLateCalls)
{
    SiteFixture site;
    site.writeSettings({{"SendOnly", 0}, {"AppMode", 0}});
    RecordingSteps steps;
    steps.loginIssued = true;
    steps.queued = 1;
    steps.smtpIssued = true;
    // The nested single-shot timers start the outbound phase twice and then deliver the SMTP
    // logout, all only after Main has returned to the event loop.
    int status = site.runAgent(
        [&](parcelo::Run& run) {
            steps.wire(run);
            // Stand in for the sessions once Main has returned: the POP3 logout,
            // a late event, then the SMTP logout.
            QTimer::singleShot(0, &run, [&run] {
                QTimer::singleShot(0, &run, [&run] {
                    // The second call must be ignored: the recorded calls hold one MakeMail,
                    // LoadOutMail and ConnectSMTP.
                    run.StartOutboundAfterReceiving();
                    run.StartOutboundAfterReceiving();
                    // The SMTP logout ends the run with status 0, and it is the only final step
                    // logged.
                    run.FinalSub(parcelo::RunEnding::SmtpLoggedOut);
                });
            });
        },
        5000);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(steps.calls, QStringList({"LoginPop", "DeleteUncommittedInMail", "SendAcknowledgements", "MakeMail",
                                        "LoadOutMail", "ConnectSMTP", "StopReceiving", "StopSending",
                                        "DeleteUncommittedInMail", "DistributeFiles"}));
    EXPECT_EQ(site.logLines().filter("Final Sub called from").size(), 1);
}

TEST(Run, ALateFinalSubInAnAttendedWindowRunOnlyLogs)
{
    // A view that stays up after the summary, as the window does.
    struct WindowLikeView : parcelo::ConsoleView {
        WindowLikeView() : ConsoleView(nullptr, nullptr) {}
        // Waiting for close keeps the run alive after the summary, so a further FinalSub can still
        // reach it.
        bool waitsForClose() const override { return true; }
    } view;
    SiteFixture site;
    site.writeSettings({{"AppMode", 0}});
    parcelo::Run run({site.dir(), "late-final", {}}, view);
    parcelo::test::IdleReceiving receiving;
    parcelo::test::IdleSending sending;
    run.setReceiving(receiving);
    run.setSending(sending);
    run.Main();
    ASSERT_TRUE(run.FinalDone());
    // A second final step after the first adds a Final Sub log line, but no second box and no
    // second Done.
    run.FinalSub(parcelo::RunEnding::SmtpLoggedOut);
    EXPECT_EQ(view.boxes().size(), 1);
    EXPECT_EQ(view.log().count("Final Sub called from "), 2);
    EXPECT_EQ(view.log().count("Done"), 1);
    bool ended = false;
    QObject::connect(&run, &parcelo::Run::ended, [&](int s) { ended = true; EXPECT_EQ(s, 0); });
    // Closing the window is what ends the run here, with status 0.
    run.Form_Unload();
    EXPECT_TRUE(ended);
}

TEST(Run, AComponentEventWhileTheSummaryIsShownOnlyLogs)
{
    // The window's summary box runs an event loop of its own: an SMTP session left
    // idle can report its dropped connection while the box is still up.
    struct BoxWithLateEvent : parcelo::ConsoleView {
        BoxWithLateEvent() : ConsoleView(nullptr, nullptr) {}
        bool waitsForClose() const override { return true; }
        // On the first box, sends an SMTP error into the run, as a late component event would.
        void messageBox(const QString& text, const QString& title) override
        {
            ConsoleView::messageBox(text, title);
            if (run && boxes().size() == 1)
                run->FinalSub(parcelo::RunEnding::SmtpError);
        }
        parcelo::Run* run = nullptr;
    } view;
    SiteFixture site;
    site.writeSettings({{"AppMode", 0}});
    parcelo::Run run({site.dir(), "late-in-box", {}}, view);
    view.run = &run;
    RecordingSteps steps;
    steps.wire(run);
    // With nothing queued, LoadOutMail returns 0 and no SMTP connect is tried.
    run.Main();
    EXPECT_TRUE(run.FinalDone());
    EXPECT_EQ(view.boxes().size(), 1);
    // Both sessions are stopped before the box comes up, so no component event can reach the closing.
    EXPECT_EQ(steps.calls, QStringList({"MakeMail", "LoadOutMail", "StopReceiving", "StopSending",
                                        "DeleteUncommittedInMail", "DistributeFiles"}));
    // The event inside the box is logged as a second Final Sub call, yet it neither repeats the
    // box nor writes a second Done.
    EXPECT_EQ(view.log().count("Final Sub called from "), 2);
    EXPECT_EQ(view.log().count("Done"), 1);
}

TEST(Run, HelpAndVersion)
{
    EXPECT_TRUE(parcelo::test::RunAgentProcess({"--help"}).out.contains("--site DIR"));
    const auto v = parcelo::test::RunAgentProcess({"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(v.out.startsWith("parcelo ")) << v.out.toStdString();
    // An unknown option ends the process with exit code 2.
    EXPECT_EQ(parcelo::test::RunAgentProcess({"--bogus"}).exitCode, 2);
}

}  // namespace
