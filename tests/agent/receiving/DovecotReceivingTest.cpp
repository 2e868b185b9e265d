// The POP3 session against a real dovecot, through the real component.
#include "ReceivingSite.h"

#include "agent/components/Pop.h"
#include "servers/CuttingProxy.h"
#include "support/AgentProcess.h"
#include "servers/MailServers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

using namespace parcelo;
using namespace parcelo::test;

namespace {

// One attachment: its file name and raw bytes, which RawMessage base64-encodes.
struct Attached {
    QString name;
    QByteArray content;
};

// Builds a CRLF message with a fixed Date. Without attachments it is one text/plain part;
// otherwise a multipart/mixed with an optional text part and one base64 part per attachment.
QByteArray RawMessage(const QString& from, const QString& subject, const QString& text,
                      const QList<Attached>& attachments = {}, const QString& returnPath = {})
{
    QByteArray m;
    // Only a null returnPath gives "<from>"; passing "<>" writes an empty return path.
    m += "Return-Path: " + (returnPath.isNull() ? "<" + from.toUtf8() + ">" : returnPath.toUtf8()) + "\r\n";
    m += "From: " + from.toUtf8() + "\r\n";
    m += "To: site@example.test\r\n";
    m += "Subject: " + subject.toUtf8() + "\r\n";
    m += "Date: Sat, 05 Dec 2026 10:00:00 +0000\r\n";
    m += "MIME-Version: 1.0\r\n";
    if (attachments.isEmpty())
        return m + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + text.toUtf8() + "\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"part-boundary\"\r\n\r\n";
    // isNull, not isEmpty: QString() leaves out the text part, while "" adds an empty one.
    if (!text.isNull())
        m += "--part-boundary\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + text.toUtf8() + "\r\n";
    for (const Attached& a : attachments)
        m += "--part-boundary\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
             "filename=\"" + a.name.toUtf8() + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
             a.content.toBase64() + "\r\n";
    return m + "--part-boundary--\r\n";
}

QByteArray FileContent(char c, int size)
{
    QByteArray data(size, c);
    // A NUL first byte keeps the content from reading as plain text.
    data[0] = '\0';  // binary
    return data;
}

// A site that receives from a real dovecot, with the mailbox of three system messages and one free one.
class Dovecot : public ::testing::Test {
protected:
    // An empty string from start() means the servers run; otherwise the reason is printed and the
    // test stops.
    void SetUp() override
    {
        const QString why = mail.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        usePop3(mail.pop3());
    }
    // Rewrites the site's settings each time. Tests call it again to switch between a proxy and
    // the server itself.
    void usePop3(const QString& server)
    {
        // Answers to data messages leave through the real SMTP server when the agent program runs.
        r.site.writeSettings({{QStringLiteral("SendOnly"), 0}, {QStringLiteral("CommPOP3"), server},
                              {QStringLiteral("CommSMTP"), mail.smtp()}});
    }
    // A data message whose attachment is no zip, a message without the system prefix, a data
    // message with apostrophes and an empty return path, and an FA_ message with no text part and
    // two attachments, one of 70000 bytes.
    void deliverThreeSystemOneFree()
    {
        mail.deliver("testuser", RawMessage("alpha@site.test", "PARCELDAT0A001 first", "first body",
                                            {{"a1.zip", FileContent('a', 3000)}}));
        mail.deliver("testuser", RawMessage("bob@else.test", "Hello there", "hi"));
        mail.deliver("testuser", RawMessage("o'neil@site.test", "PARCELDAT0A002 O'Neil's report", "quoted", {}, "<>"));
        mail.deliver("testuser", RawMessage("gamma@site.test", "PARCELFA_0A001", QString(),
                                            {{"b1.csv", "x;y\r\n1;2\r\n"}, {"b2.csv", FileContent('b', 70000)}}));
    }
    [[nodiscard]] QStringList stepLines() const
    {
        // Fixed step lines plus prefixed ones, in log order, so assertions ignore the rest of the
        // log.
        static const QStringList steps = {"No new messages.Pop logging out", "Retrieved UIDs",
                                          "Retrieved Messages Contents", "Deleted Messages From The Server",
                                          "PopLogged Out", "Done"};
        QStringList lines;
        for (const QString& line : r.log())
            if (steps.contains(line) || line.startsWith("Received Message ") || line.startsWith("Pop.State ") ||
                line.startsWith("Final Sub called from ") || line.startsWith("Error"))
                lines << line;
        return lines;
    }

    MailServers mail;
    ReceivingSite r;
};

TEST_F(Dovecot, ThreeSystemMessagesAndOneFreeAreStoredWithTheirFilesAndTheMailboxIsEmptied)
{
    deliverThreeSystemOneFree();
    Pop pop;
    // runAgent returns 0 for a normal run. The error-path tests below expect 3.
    ASSERT_EQ(r.runAgent(pop), 0);

    EXPECT_EQ(stepLines(), QStringList({"Retrieved UIDs", "Received Message  1 of  4", "Received Message  2 of  4",
                                        "Received Message  3 of  4", "Received Message  4 of  4",
                                        "Retrieved Messages Contents", "Deleted Messages From The Server",
                                        "PopLogged Out", "Pop.State 0FlagLog = 2Status = OK",
                                        "Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail <0",
                                        // the test's attachment is not an archive
                                        "Error During Unzip The archive cannot be opened (" + r.attachDir() +
                                            "/a1.zip: Not a zip archive)",
                                        "Done"}));
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    const RunCounters& c = r.site.run().counters();
    // All four are deleted from the server, but the message without the prefix is counted apart
    // and gets no row: only three are stored.
    EXPECT_EQ(c.intMsgCount, 4);
    EXPECT_EQ(c.intNotSystemCount, 1);
    EXPECT_EQ(c.intDeletedCount, 4);

    // Stored Sender and Subject get a trailing space. The data rows end at Status 2, answered then
    // distributed, and the FA_ row at 1. MessageNumber and QuitSent are 0 after a confirmed
    // logout.
    EXPECT_EQ(r.rows("SELECT MessageNumber, Sender, Subject, Status, DateReceived, System, QuitSent, "
                     "datesent IS NULL FROM InMail ORDER BY Subject"),
              QStringList({"0|alpha@site.test |PARCELDAT0A001 first |2|2026-12-05 15:35:52|1|0|0",
                           "0|o'neil@site.test |PARCELDAT0A002 O'Neil's report |2|2026-12-05 15:35:52|1|0|0",
                           "0|gamma@site.test |PARCELFA_0A001 |1|2026-12-05 15:35:52|1|0|0"}));
    const QStringList uids = r.rows("SELECT UID FROM InMail");
    // Each UID is one token of non-space characters plus a single trailing space, and the three
    // are distinct.
    static const QRegularExpression storedUid(QStringLiteral("^\\S+ $"));
    for (const QString& uid : uids)
        EXPECT_TRUE(storedUid.match(uid).hasMatch()) << uid.toStdString();
    EXPECT_EQ(QSet<QString>(uids.begin(), uids.end()).size(), 3);

    // Rebuilds the stored header from its lines in rowid order. The empty return path stores an
    // empty "Return Path:".
    const QString header = r.rows("SELECT group_concat(line, '') FROM (SELECT line FROM InMailMessage JOIN InMail "
                                  "USING (message_id) WHERE Subject LIKE 'PARCELDAT0A002%' AND header = 1 "
                                  "ORDER BY InMailMessage.rowid)").value(0);
    // The Date line is formatted in local time, so the expected text converts the UTC instant
    // first and the test holds in any zone.
    EXPECT_EQ(header, "Return Path: \r\nReceived: 12/05/2026\r\nTo: site@example.test\r\nFrom: o'neil@site.test\r\n"
                      "Sender: o'neil@site.test\r\nCC: \r\nDate: " +
                          QDateTime(QDate(2026, 12, 5), QTime(10, 0), QTimeZone::utc()).toLocalTime().toString("MM/dd/yy") +
                          "\r\nSubject: PARCELDAT0A002 O'Neil's report\r\n");
    // With no text part, the body is stored as one empty line.
    EXPECT_EQ(r.rows("SELECT line FROM InMailMessage JOIN InMail USING (message_id) "
                     "WHERE Subject LIKE 'PARCELFA_%' AND header = 0"),
              QStringList({""}));

    const QString dir = r.attachDir() + QLatin1Char('/');
    // Each attachment is recorded by its full path under the partner's file name, in the order
    // received.
    EXPECT_EQ(r.rows("SELECT Subject, attachment FROM InMailAttachment JOIN InMail USING (message_id) "
                     "ORDER BY InMailAttachment.rowid"),
              QStringList({"PARCELDAT0A001 first |" + dir + "a1.zip", "PARCELFA_0A001 |" + dir + "b1.csv",
                           "PARCELFA_0A001 |" + dir + "b2.csv"}));
    EXPECT_EQ(r.attachFiles(), QStringList({"a1.zip", "b1.csv", "b2.csv"}));
    QFile b2(dir + "b2.csv");
    ASSERT_TRUE(b2.open(QIODevice::ReadOnly));
    // The 70000-byte attachment is decoded byte for byte.
    EXPECT_EQ(b2.readAll(), FileContent('b', 70000));
}

TEST_F(Dovecot, EmptyMailboxLogsOutAndGoesOnToTheOutboundPhase)
{
    Pop pop;
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(stepLines(), QStringList({"No new messages.Pop logging out", "PopLogged Out",
                                        "Pop.State 0FlagLog = 2Status = OK",
                                        "Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail <0", "Done"}));
    // With nothing received, the outbound phase still runs.
    EXPECT_EQ(r.sending.calls, QStringList({"MakeMail", "LoadOutMail"}));
}

TEST_F(Dovecot, SessionBrokenAfterStoringLeavesNoRowAndEveryMessageOnTheServer)
{
    deliverThreeSystemOneFree();
    CuttingProxy proxy(mail.pop3Port());
    ASSERT_TRUE(proxy.listen());
    // The connection is closed once the client's DELE 2 passes, so the session breaks before QUIT.
    proxy.cutAfter(CuttingProxy::Direction::FromClient, "DELE 2\r\n", 0, CuttingProxy::Cut::Close);
    usePop3(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    Pop pop;
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_EQ(stepLines().filter("Final Sub called from"), QStringList({"Final Sub called from Pop_error"}));
    // Every stored row and file is taken back. The server keeps all four, since POP3 deletes only
    // on QUIT.
    EXPECT_EQ(r.count("InMail"), 0);
    EXPECT_EQ(r.count("InMailMessage"), 0);
    EXPECT_EQ(r.count("InMailAttachment"), 0);
    EXPECT_TRUE(r.attachFiles().isEmpty());
    EXPECT_EQ(mail.mailbox("testuser").size(), 4);
}

TEST_F(Dovecot, AMessageThatCannotBeStoredStaysOnTheServerAndTheNextRunStoresIt)
{
    deliverThreeSystemOneFree();
    // The database refuses one message's row, as a full disk or a damaged file would.
    r.site.exec("CREATE TRIGGER refuse BEFORE INSERT ON InMail WHEN NEW.Subject LIKE 'PARCELDAT0A002%' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    Pop pop;
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(r.log().filter("Message 3 not stored, left on the server: Cannot insert the message row: disk full").size(), 1)
        << r.log().join('\n').toStdString();
    const QList<QByteArray> left = mail.mailbox("testuser");
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().contains("Subject: PARCELDAT0A002 O'Neil's report"));
    EXPECT_EQ(r.count("InMail"), 2);

    r.site.exec("DROP TRIGGER refuse");
    Pop next;
    ASSERT_EQ(r.runAgent(next), 0);
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    // The next run stores it after the rows already there, with MessageNumber 0.
    EXPECT_EQ(r.rows("SELECT MessageNumber, Subject FROM InMail ORDER BY message_id"),
              QStringList({"0|PARCELDAT0A001 first ", "0|PARCELFA_0A001 ", "0|PARCELDAT0A002 O'Neil's report "}));
}

// A message that can never be stored (the database refuses its row, as a full
// disk or a damaged file would), delivered first, and one more message behind
// it for every run.
class DovecotUnstorable : public Dovecot {
protected:
    // The driver adds its own words to the trigger's.
    static constexpr const char* kReason = "Cannot insert the message row: disk full Unable to fetch row";

    // The refused message goes in before the trigger, so it is message 1 on every run.
    void SetUp() override
    {
        Dovecot::SetUp();
        mail.deliver("testuser", refused);
        r.site.exec("CREATE TRIGGER refuse BEFORE INSERT ON InMail WHEN NEW.Subject LIKE 'PARCELDAT0A002%' "
                    "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    void deliverOneBehind(int run)
    {
        // A new subject per run, so each run has exactly one more message to store behind the
        // refused one.
        mail.deliver("testuser", RawMessage("gamma@site.test", QStringLiteral("PARCELDAT0B00%1 behind").arg(run), "behind"));
    }
    [[nodiscard]] int storedBehind() { return r.count("InMail WHERE Subject LIKE 'PARCELDAT0B00%'"); }
    [[nodiscard]] QString setAsideDir() const { return r.site.path("SetAside"); }
    // Everything in the folder, hidden files included: nothing but the copies.
    [[nodiscard]] QStringList setAside() const
    {
        // Sorted by name, hidden files included, so a leftover temporary file would show.
        return QDir(setAsideDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    [[nodiscard]] static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A missing file reads as empty and compares unequal to `refused`.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The never-storable message, with a 5000-byte attachment.
    const QByteArray refused = RawMessage("o'neil@site.test", "PARCELDAT0A002 O'Neil's report", "quoted",
                                          {{"report.csv", FileContent('r', 5000)}});
};

struct UnstorableCase {
    const char* name;
    int storesAtRun;  // the run from which the database takes it; 0: never
};
// Lets gtest print the case by its name in failure output.
void PrintTo(const UnstorableCase& c, std::ostream* os) { *os << c.name; }

class DovecotUnstorableRuns : public DovecotUnstorable, public ::testing::WithParamInterface<UnstorableCase> {};

TEST_P(DovecotUnstorableRuns, StaysForTwoRunsAndIsSetAsideAtTheThirdUnlessItCanBeStoredMeanwhile)
{
    const int storesAt = GetParam().storesAtRun;
    for (int run = 1; run <= 3; ++run) {
        // Tags every failure with the run it came from.
        SCOPED_TRACE(run);
        if (run == storesAt)
            r.site.exec("DROP TRIGGER refuse");
        deliverOneBehind(run);
        Pop pop;
        ASSERT_EQ(r.runAgent(pop), 0) << r.log().join('\n').toStdString();
        EXPECT_EQ(storedBehind(), run);
        const QStringList row = r.rows("SELECT FailedRuns, Reason, FirstFailed, LastFailed, SetAsidePath "
                                       "FROM InMailUnstored");
        // Once the trigger is gone, the message is stored, deleted from the server and its
        // InMailUnstored row removed.
        if (storesAt != 0 && run >= storesAt) {
            EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
            EXPECT_EQ(r.count("InMail WHERE Subject LIKE 'PARCELDAT0A002%'"), 1);
            EXPECT_TRUE(row.isEmpty()) << row.join('\n').toStdString();
        } else if (run < 3) {
            const QList<QByteArray> left = mail.mailbox("testuser");  // as the maildir holds it, lines ending in LF
            ASSERT_EQ(left.size(), 1);
            EXPECT_TRUE(left.first().contains("Subject: PARCELDAT0A002 O'Neil's report"));
            EXPECT_TRUE(r.log().contains(QStringLiteral("Message 1 not stored, left on the server: ") + kReason))
                << r.log().join('\n').toStdString();
            // FailedRuns counts the runs. The first and last failure times equal the run clock,
            // and SetAsidePath stays NULL.
            EXPECT_EQ(row, QStringList({QStringLiteral("%1|%2|2026-12-05 15:35:52|2026-12-05 15:35:52|<null>")
                                            .arg(run)
                                            .arg(kReason)}));
        } else {
            EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
            const QStringList copies = setAside();
            ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
            // The copy's name starts with the run clock's time, followed by a token of letters,
            // digits, '_' or '-'.
            EXPECT_TRUE(QRegularExpression("^20261205-153552-[A-Za-z0-9_-]+\\.eml$").match(copies.first()).hasMatch())
                << copies.first().toStdString();
            const QString path = setAsideDir() + QLatin1Char('/') + copies.first();
            // The copy equals the CRLF bytes built here, while the maildir holds LF, so it is
            // written from what the session retrieved.
            EXPECT_TRUE(contents(path) == refused);
            EXPECT_TRUE(r.log().contains(QStringLiteral("Message 1 set aside in ") + path +
                                         QStringLiteral(" after 3 runs: ") + kReason))
                << r.log().join('\n').toStdString();
            // At the third run, the row keeps its count, gains the path and loses no reason. The
            // message gets no InMail row.
            EXPECT_EQ(row, QStringList({QStringLiteral("3|%1|2026-12-05 15:35:52|2026-12-05 15:35:52|%2").arg(kReason, path)}));
            EXPECT_EQ(r.count("InMail WHERE Subject LIKE 'PARCELDAT0A002%'"), 0);
        }
    }
    if (storesAt != 0) {
        // A message stored before the third run never causes the set-aside folder to be made.
        EXPECT_FALSE(QFileInfo::exists(setAsideDir()));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DovecotUnstorableRuns,
                         ::testing::Values(UnstorableCase{"NeverStored", 0}, UnstorableCase{"StoredAtTheSecondRun", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The third run is killed (SIGKILL) between writing the set-aside copy and the
// QUIT that would delete the message: the next run neither loses the message
// nor keeps two copies of it, nor anything half-written.
struct SetAsideKill {
    const char* name;
    const char* killAt;  // the KillAt request; empty: killed as it asks for the message behind
    const char* nextRunSays;  // what the next run logs about the message, after "Message 1 "
};
void PrintTo(const SetAsideKill& c, std::ostream* os) { *os << c.name; }

class DovecotSetAsideKilled : public DovecotUnstorable, public ::testing::WithParamInterface<SetAsideKill> {
protected:
    // Runs the agent program and kills it at the KillAt request, or once the
    // proxy holds back the server's reply. True when it was killed.
    bool runAgentProcessKilled(const QString& killAt, CuttingProxy* stall)
    {
        // Runs the agent program as a child process. A non-empty killAt preloads the library that
        // kills it at that request.
        QProcess agent;
        QMap<QString, QString> environment;
        if (!killAt.isEmpty())
            environment = {{"LD_PRELOAD", PARCELO_KILL_AT_LIB}, {"PARCELO_KILL_AT", killAt}};
        agent.setProcessEnvironment(AgentEnvironment(environment));
        QEventLoop loop;
        QObject::connect(&agent, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&agent, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        if (stall)
            QObject::connect(stall, &CuttingProxy::cutMade, &loop, [&agent] { agent.kill(); });
        // After 60 s the loop ends anyway. A child still running is then killed and reported as
        // not killed as planned.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        agent.start(AgentProgram(), {"--site", r.site.dir()});
        loop.exec();
        if (agent.state() != QProcess::NotRunning) {
            agent.kill();
            agent.waitForFinished(5000);
            return false;
        }
        // Only a crash exit counts. A normal exit returns false, and so does the timeout.
        return agent.exitStatus() == QProcess::CrashExit;
    }
};

TEST_P(DovecotSetAsideKilled, TheNextRunKeepsOneWholeCopyAndEmptiesTheMailbox)
{
    // Two normal runs bring FailedRuns to 2, so the killed third run is the one that sets the
    // message aside.
    for (int run = 1; run <= 2; ++run) {
        deliverOneBehind(run);
        Pop pop;
        ASSERT_EQ(r.runAgent(pop), 0);
    }
    deliverOneBehind(3);
    CuttingProxy proxy(mail.pop3Port());
    const QString killAt = QString::fromUtf8(GetParam().killAt);
    if (killAt.isEmpty()) {
        ASSERT_TRUE(proxy.listen());
        // RETR 2 asks for the message behind the refused one, so the copy of message 1 was handled
        // first.
        proxy.cutAfter(CuttingProxy::Direction::FromClient, "RETR 2\r\n", 0, CuttingProxy::Cut::Stall);
        usePop3(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    }
    ASSERT_TRUE(runAgentProcessKilled(killAt, killAt.isEmpty() ? &proxy : nullptr));
    // Killed before its QUIT, the run leaves both messages on the server.
    EXPECT_EQ(mail.mailbox("testuser").size(), 2);

    usePop3(mail.pop3());
    Pop next;
    // The fourth run, in-process, must finish the set-aside without a second copy.
    ASSERT_EQ(r.runAgent(next), 0);
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    EXPECT_EQ(storedBehind(), 3);
    const QStringList copies = setAside();
    ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    const QString path = setAsideDir() + QLatin1Char('/') + copies.first();
    EXPECT_TRUE(contents(path) == refused);
    EXPECT_EQ(r.rows("SELECT SetAsidePath FROM InMailUnstored"), QStringList({path}));
    const QStringList log = r.site.logLines(QStringLiteral("Log.03"));
    const QString says = QString::fromUtf8(GetParam().nextRunSays).replace("%1", path).replace("%2", kReason);
    EXPECT_TRUE(log.contains(QStringLiteral("Message 1 ") + says))
        << log.join('\n').toStdString();
}

// The kill at the rename leaves no copy in place, so the next run sets it aside itself. The proxy
// stall leaves the copy, so the next run only deletes the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DovecotSetAsideKilled,
    ::testing::Values(SetAsideKill{"BeforeTheCopyIsInPlace", "rename|/SetAside/|1", "set aside in %1 after 4 runs: %2"},
                      SetAsideKill{"AfterTheCopyIsInPlace", "", "was set aside in %1 already: deleted from the server only"}),
    [](const auto& info) { return std::string(info.param.name); });

// A retrieval broken off leaves nothing under a final name: the files wait in
// a private folder, and the next run stores them under the partner's names.
TEST_F(Dovecot, ARetrievalCutOffLeavesNoFilesAndTheNextRunKeepsThePartnersNames)
{
    deliverThreeSystemOneFree();
    CuttingProxy proxy(mail.pop3Port());
    ASSERT_TRUE(proxy.listen());
    // The connection is closed as the last message is requested. Nothing then exists under a final
    // name, and the server keeps all four.
    proxy.cutAfter(CuttingProxy::Direction::FromClient, "RETR 4\r\n", 0, CuttingProxy::Cut::Close);
    usePop3(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    Pop pop;
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_TRUE(r.attachFiles().isEmpty()) << r.attachFiles().join(' ').toStdString();
    EXPECT_EQ(mail.mailbox("testuser").size(), 4);

    usePop3(mail.pop3());
    Pop next;
    ASSERT_EQ(r.runAgent(next), 0);
    EXPECT_EQ(r.attachFiles(), QStringList({"a1.zip", "b1.csv", "b2.csv"}));
    // Hidden entries are included: no private folder remains after the good run.
    EXPECT_EQ(QDir(r.attachDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"a1.zip", "b1.csv", "b2.csv"}));
}

// What a killed run left: the private folder of a process that is gone, and a
// row stored without the QUIT ever being sent, whose file holds its name.
TEST_F(Dovecot, WhatAKilledRunLeftIsRemovedBeforeTheMessagesAreFetchedAgain)
{
    deliverThreeSystemOneFree();
    const QString dir = r.attachDir() + QLatin1Char('/');
    // A private folder whose process cannot be running, holding a half-written file.
    ASSERT_TRUE(QDir().mkpath(dir + ".parcelo-retrieval-999999999-AbCdEf"));
    QFile half(dir + ".parcelo-retrieval-999999999-AbCdEf/b1.csv");
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write("half");
    half.close();
    QFile stored(dir + "a1.zip");
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write("stored by the killed run");
    stored.close();
    // A row stored without its QUIT ever going out, whose attachment file already holds the
    // partner's name.
    r.site.exec("INSERT INTO InMail (message_id, MessageNumber, QuitSent, Sender, Subject, UID, Status, System) "
                "VALUES (77, -1, 0, 'alpha@site.test ', 'PARCELDAT0A001 first ', 'gone ', 0, 1)");
    r.site.exec("INSERT INTO InMailAttachment (message_id, attachment) VALUES (77, '" + dir + "a1.zip')");

    Pop pop;
    ASSERT_EQ(r.runAgent(pop), 0);
    // The stale row and its file are cleared before fetching, so a1.zip keeps its name rather than
    // becoming a "(1)" copy, and three rows remain.
    EXPECT_EQ(r.rows("SELECT Subject, attachment FROM InMailAttachment JOIN InMail USING (message_id) "
                     "ORDER BY InMailAttachment.rowid"),
              QStringList({"PARCELDAT0A001 first |" + dir + "a1.zip", "PARCELFA_0A001 |" + dir + "b1.csv",
                           "PARCELFA_0A001 |" + dir + "b2.csv"}));
    EXPECT_EQ(QDir(r.attachDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"a1.zip", "b1.csv", "b2.csv"}));
    EXPECT_EQ(r.count("InMail"), 3);
    // The removal is logged with the number of private folders found.
    EXPECT_TRUE(r.log().contains("Removed the files of 1 broken retrieval(s) from " + r.attachDir()))
        << r.log().join('\n').toStdString();
}

// Broken and hostile messages, each with a data attachment: every one is
// stored with its file, and none is left to block the mailbox.
struct HostileCase {
    const char* name;
    QByteArray raw;
    // Empty means any name is accepted.
    QString file;  // the stored attachment's name; empty: none expected
    QString logged = {};  // a run log line that must say what was not read
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// The Content-Disposition parameter is inserted as given, so cases can pass quoted, raw-byte or
// RFC 2231 forms.
QByteArray WithAttachment(const QByteArray& headers, const QByteArray& fileName)
{
    return headers + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"hb\"\r\n\r\n"
                     "--hb\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
                     "--hb\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; " +
           fileName + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + QByteArray("DATA").toBase64() + "\r\n--hb--\r\n";
}

// Well-formed headers, reused where only the body is broken.
const QByteArray kPlainHeaders = "From: alpha@site.test\r\nTo: site@example.test\r\nSubject: PARCELDAT0A001 x\r\n"
                                 "Date: Sat, 05 Dec 2026 10:00:00 +0000\r\n";

std::vector<HostileCase> HostileCases()
{
    // The expected non-ASCII name is the UTF-8 percent-decoding of the filename* value. The
    // Q-encoded subject hides a CR LF and a From line.
    return {
        {"MissingFromAndDate", WithAttachment("To: site@example.test\r\nSubject: PARCELDAT0A001 x\r\n", "filename=\"a.csv\""),
         "a.csv"},
        {"DuplicatedHeaders",
         WithAttachment("From: alpha@site.test\r\nFrom: beta@site.test\r\nSubject: PARCELDAT0A001 x\r\n"
                        "Subject: PARCELDAT0A001 y\r\nDate: Sat, 05 Dec 2026 10:00:00 +0000\r\nDate: garbage\r\n",
                        "filename=\"a.csv\""),
         "a.csv"},
        {"VeryLongHeaderLine", WithAttachment(kPlainHeaders + "X-Long: " + QByteArray(200000, 'h') + "\r\n", "filename=\"a.csv\""),
         "a.csv"},
        {"HugeSubject",
         WithAttachment("From: alpha@site.test\r\nSubject: PARCELDAT0A001 " + QByteArray(100000, 's') + "\r\n",
                        "filename=\"a.csv\""),
         "a.csv"},
        {"BytesThatAreNotUtf8",
         WithAttachment("From: alpha@site.test\r\nSubject: PARCELDAT0A001 \xe4\xf6\xfc \xff\xfe\r\n", "filename=\"b\xe4.csv\""),
         QString()},
        {"NonAsciiFileName", WithAttachment(kPlainHeaders, "filename*=utf-8''%C3%BCbersicht%20%E2%82%AC.csv"),
         QString::fromUtf8("übersicht €.csv")},
        {"EncodedLineBreakInTheSubject",
         WithAttachment("From: alpha@site.test\r\nSubject: PARCELDAT0A001 =?utf-8?Q?a=0D=0AFrom:_x@y?=\r\n", "filename=\"a.csv\""),
         "a.csv"},
        {"MultipartWithoutItsEnd",
         kPlainHeaders + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"hb\"\r\n\r\n"
                         "--hb\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                         "filename=\"cut.csv\"\r\n\r\nDATA\r\n",
         "cut.csv"},
        {"MultipartWithoutBoundary",
         kPlainHeaders + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\n--x\r\nnothing\r\n--x--\r\n", QString(),
         "Message 1 stored without what could not be read: a multipart without boundary was read as one part"},
    };
}

class DovecotHostile : public Dovecot, public ::testing::WithParamInterface<HostileCase> {};

// A well-formed message follows each broken one, which shows the broken one neither blocks nor
// drops it.
TEST_P(DovecotHostile, IsStoredWithItsFileAndLeavesTheMailboxEmpty)
{
    mail.deliver("testuser", GetParam().raw);
    mail.deliver("testuser", RawMessage("gamma@site.test", "PARCELDAT0A002 behind", "after it", {{"behind.csv", "B"}}));
    Pop pop;
    ASSERT_EQ(r.runAgent(pop), 0) << r.log().join('\n').toStdString();
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    EXPECT_EQ(r.count("InMail"), 2);
    const QStringList files = r.attachFiles();
    EXPECT_TRUE(files.contains("behind.csv")) << files.join(' ').toStdString();
    if (!GetParam().file.isEmpty()) {
        EXPECT_TRUE(files.contains(GetParam().file)) << files.join(' ').toStdString();
    }
    if (!GetParam().logged.isEmpty()) {
        EXPECT_EQ(r.log().filter(GetParam().logged).size(), 1) << r.log().join('\n').toStdString();
    }
    // No stored text carries a line break that was not put there by the store.
    for (const QString& subject : r.rows("SELECT Subject FROM InMail"))
        EXPECT_FALSE(subject.contains(QLatin1Char('\n')) || subject.contains(QLatin1Char('\r')));
    const QString header = r.rows("SELECT group_concat(line, '') FROM (SELECT line FROM InMailMessage "
                                  "WHERE header = 1 AND message_id = (SELECT MIN(message_id) FROM InMail) "
                                  "ORDER BY rowid)").value(0);
    // The header starts with a Return Path line, so every From line is preceded by CRLF. Exactly
    // one means duplicated or injected From headers add none.
    EXPECT_EQ(header.count(QStringLiteral("\r\nFrom: ")), 1) << header.left(300).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Inputs, DovecotHostile, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dovecot, AMessageSentAgainWithItsMessageIdIsDeletedButNotStoredTwice)
{
    // A partner's agent killed after its server took the message sends it again
    // with the same Message-ID; the copies may arrive in one session or in two.
    const QByteArray message = "Message-ID: <parcelo.7.20261205153552@site.test>\r\n" +
                               RawMessage("alpha@site.test", "PARCELDAT0A001 first", "first body",
                                          {{"a1.zip", FileContent('a', 300)}});
    mail.deliver("testuser", message);
    Pop first;
    // The first run stores the message. The next run sees two copies with the same Message-ID.
    ASSERT_EQ(r.runAgent(first), 0);
    mail.deliver("testuser", message);
    mail.deliver("testuser", message);
    Pop second;
    ASSERT_EQ(r.runAgent(second), 0);

    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    // One row, keyed by the Message-ID, and one file, with no "(1)" copy. Both repeats are deleted
    // from the server, each logged against row 1.
    EXPECT_EQ(r.rows("SELECT MessageNumber, MailMessageId FROM InMail"),
              QStringList({"0|<parcelo.7.20261205153552@site.test>"}));
    EXPECT_EQ(r.attachFiles(), QStringList({"a1.zip"}));
    EXPECT_EQ(r.log().filter("is stored already (row 1): deleted from the server only").size(), 2)
        << r.log().join('\n').toStdString();
}

TEST_F(Dovecot, TheAgentProgramReceivesThroughItsPopComponent)
{
    mail.deliver("testuser", RawMessage("alpha@site.test", "PARCELDAT0A001 first", "first body"));
    // The real agent program end to end. It must receive, log plaintext POP3 security, write its
    // second log and send an answer through SMTP.
    const ProcessResult run = RunAgentProcess({QStringLiteral("--site"), r.site.dir()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(r.rows("SELECT MessageNumber, Subject FROM InMail"), QStringList({"0|PARCELDAT0A001 first "}));
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    EXPECT_TRUE(r.site.logLines().contains("POP3 session security: plaintext"));
    EXPECT_FALSE(r.site.logLines("DartLog.00").isEmpty());
    // The data message was answered in the same run.
    const QList<QByteArray> answers = mail.mailbox("alpha");
    // The answer arrives in the sender's mailbox on the same SMTP server.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers.first().contains("Subject: PARCELFA_0A001 fi2")) << answers.first().constData();
}

// The server has carried out the QUIT; its reply never reaches the agent.
enum class AfterAcceptedQuit { ReplyLost, AgentKilled };

class DovecotQuit : public Dovecot, public ::testing::WithParamInterface<AfterAcceptedQuit> {};

TEST_P(DovecotQuit, NothingIsLostAndNothingStoredTwiceAfterTheNextRun)
{
    deliverThreeSystemOneFree();
    CuttingProxy proxy(mail.pop3Port());
    ASSERT_TRUE(proxy.listen());
    // The QUIT reaches the server, which deletes the messages, but its reply is held back.
    proxy.cutAfter(CuttingProxy::Direction::FromClient, "QUIT\r\n", 0, CuttingProxy::Cut::Stall);
    usePop3(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    Pop pop;
    // A 2 s wait for the held-back reply, so the run ends in an error quickly.
    pop.setTimeout(2000);
    if (GetParam() == AfterAcceptedQuit::AgentKilled) {
        // Connected before the session: the agent is gone before it can handle the silence.
        QObject::connect(&pop, &PopComponent::Error, &pop, [this] { r.site.run().Form_Unload(); });
    }
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_TRUE(mail.mailbox("testuser").isEmpty());
    // -1|-1 marks rows stored with their QUIT sent but never confirmed.
    EXPECT_EQ(r.rows("SELECT MessageNumber, QuitSent FROM InMail"), QStringList({"-1|-1", "-1|-1", "-1|-1"}));

    usePop3(mail.pop3());
    Pop next;
    ASSERT_EQ(r.runAgent(next), 0);
    // The next run finds them gone from the server and commits them. Their files stay as they are,
    // and one line reports the count.
    EXPECT_EQ(r.rows("SELECT MessageNumber, QuitSent FROM InMail"), QStringList({"0|0", "0|0", "0|0"}));
    EXPECT_EQ(r.count("InMailAttachment"), 3);
    EXPECT_EQ(r.attachFiles(), QStringList({"a1.zip", "b1.csv", "b2.csv"}));
    EXPECT_TRUE(r.log().contains("Stored before an unconfirmed logout, gone from the server now: 3 messages committed"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DovecotQuit,
                         ::testing::Values(AfterAcceptedQuit::ReplyLost, AfterAcceptedQuit::AgentKilled),
                         [](const auto& info) {
                             // Gives each case a readable name for gtest's output.
                             return std::string(info.param == AfterAcceptedQuit::ReplyLost ? "ReplyLost" : "AgentKilled");
                         });

}  // namespace
