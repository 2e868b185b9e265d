// The POP3 session driven by a scripted component, for exact event orders.
#include "ReceivingSite.h"

#include "common/database/DbValues.h"

#include <QTimeZone>

using namespace parcelo;
using namespace parcelo::test;

namespace {

const QString kDateHeader = QStringLiteral("Sat, 05 Dec 2026 10:00:00 +0000");

QDateTime headerDateLocal()
{
    // The header date, 10:00 UTC, in local time: the form in which the stored rows and header
    // lines are compared.
    return QDateTime(QDate(2026, 12, 5), QTime(10, 0), QTimeZone::utc()).toLocalTime();
}

// Three system messages and one free one, in server order: system, free, system
// (quotes, no readable date, single part), system (attachments only).
QList<PopMessage> ThreeSystemOneFree()
{
    // An 85-character body and a Date that cannot be read: the date gives a NULL datesent and
    // "Date: 12/30/99" in the stored header.
    PopMessage quoted = Message(QStringLiteral("u3"), QStringLiteral("PARCELDAT0A002 O'Neil's report"),
                                QStringLiteral("o'neil@site.test"), QString(85, QLatin1Char('x')), {},
                                QStringLiteral("not a date"));
    // With the first header's value set to "<>", message 2 is stored with an empty Return Path.
    quoted.headers[0].second = QStringLiteral("<>");
    return {
        Message(QStringLiteral("u1"), QStringLiteral("PARCELDAT0A001 first"), QStringLiteral("alpha@site.test"), {},
                {TextPart(QStringLiteral("first body\r\n")), FilePart(QStringLiteral("a1.zip"))}),
        Message(QStringLiteral("u2"), QStringLiteral("Hello there"), QStringLiteral("bob@else.test")),
        quoted,
        Message(QStringLiteral("u4"), QStringLiteral("  PARCELFA_0A001"), QStringLiteral("gamma@site.test"), {},
                {FilePart(QStringLiteral("b1.csv")), FilePart(QStringLiteral("b2.csv"))}),
    };
}

// Joins the stored text rows of one message, where header 1 selects header rows and 0 body rows,
// and checks that every row but the last holds exactly 80 characters.
QString joinedRows(ReceivingSite& r, int id, int header)
{
    QString text;
    const auto rows = r.rows(QStringLiteral("SELECT line FROM InMailMessage WHERE message_id = %1 AND header = %2 "
                                            "ORDER BY rowid").arg(id).arg(header));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // For the last row the expected size is its own, so only the limit of 80 below applies to
        // it.
        EXPECT_EQ(rows.at(i).size(), i + 1 < rows.size() ? 80 : rows.at(i).size()) << "row " << i;
        EXPECT_LE(rows.at(i).size(), 80);
        text += rows.at(i);
    }
    return text;
}

TEST(PopSession, ThreeSystemMessagesAndOneFreeAreStoredDeletedAndCommittedInOrder)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = ThreeSystemOneFree();
    ASSERT_EQ(r.runAgent(pop), 0);

    // All four messages are deleted, the free one included, and only after every content is
    // retrieved; the logout is the last request.
    EXPECT_EQ(pop.requests, QStringList({"Login testuser", "Retrieve 2", "Retrieve 0", "Delete 1", "Delete 2",
                                         "Delete 3", "Delete 4", "Logout"}));
    EXPECT_EQ(pop.modes, QList<int>({0, 3}));
    EXPECT_TRUE(pop.mailbox.isEmpty());
    // The log is compared whole, so an added, dropped or reordered line fails; counters are padded
    // to two places, as in "Received Message  1 of  4".
    EXPECT_EQ(r.log(), QStringList({
                           "OK", "+OK Logged in.",
                           "UIDL",
                           "Retrieved UIDs", "OK", "+OK",
                           "Received Message  1 of  4", "Received Message  2 of  4",
                           "Received Message  3 of  4", "Received Message  4 of  4",
                           "Retrieved Messages Contents", "OK", "+OK",
                           "OK", "+OK Marked to be deleted.",
                           "OK", "+OK Marked to be deleted.",
                           "OK", "+OK Marked to be deleted.",
                           "Deleted Messages From The Server", "OK", "+OK Marked to be deleted.",
                           "PopLogged Out", "OK", "+OK Logging out, messages deleted.",
                           "Pop.State 0FlagLog = 2Status = OK",
                           "Final Sub called from Pop_Progress (flagLog=iOutl) intOutMail <0",
                           // The scripted server's attachments are not archives.
                           "Unzipping File ...",
                           "Error During Unzip The archive cannot be opened (" + r.attachDir() +
                               "/a1.zip: Not a zip archive)",
                           "Done",
                       }));
    // Each received message is reported as system mail or not; u2 is the one "Not System Mail".
    EXPECT_EQ(r.site.view().statuses(),
              QStringList({" Loggin In ...", "Logged into POP Server", "Retrieved UIDs",
                           "Receiving Message  1 of  4", "System Mail", "Receiving Message  2 of  4", "Not System Mail",
                           "Receiving Message  3 of  4", "System Mail", "Receiving Message  4 of  4", "System Mail",
                           "Retrieved Messages Contents", "Deleted Messages From The Server", "POP Logged Out",
                           "Distributing Files", "Done"}));
    // The outbound phase runs once and stops after LoadOutMail here; the empty-mailbox test, with
    // one message queued, also reaches ConnectSMTP.
    EXPECT_EQ(r.sending.calls, QStringList({"MakeMail", "LoadOutMail"}));

    // Four messages received, one of them not system mail, four deleted.
    const RunCounters& c = r.site.run().counters();
    EXPECT_EQ(c.intMsgCount, 4);
    EXPECT_EQ(c.intNotSystemCount, 1);
    EXPECT_EQ(c.intDeletedCount, 4);

    const QString date = ToDbDate(headerDateLocal());
    // Only the three system messages get InMail rows, numbered in server order, so u4 becomes id
    // 3. Text columns keep a trailing blank, and u3's unreadable date leaves datesent NULL.
    EXPECT_EQ(r.rows("SELECT message_id, MessageNumber, Sender, Subject, UID, Status, DateReceived, System, datesent, "
                     "DateProcessed, FASent, QuitSent FROM InMail ORDER BY message_id"),
              QStringList({
                  // Answered after the logout, then handled by the distribution at the run's end.
                  "1|0|alpha@site.test |PARCELDAT0A001 first |u1 |2|2026-12-05 15:35:52|1|" + date +
                      "|2026-12-05 15:35:52|-1|0",
                  "2|0|o'neil@site.test |PARCELDAT0A002 O'Neil's report |u3 |2|2026-12-05 15:35:52|1|<null>|"
                  "2026-12-05 15:35:52|-1|0",
                  "3|0|gamma@site.test |  PARCELFA_0A001 |u4 |1|2026-12-05 15:35:52|1|" + date +
                      "|2026-12-05 15:35:52|0|0",
              }));

    // Header rows give the sent date as MM/dd/yy in local time.
    const QString sent = headerDateLocal().toString(QStringLiteral("MM/dd/yy"));
    EXPECT_EQ(joinedRows(r, 1, 1), "Return Path: <alpha@site.test>\r\nReceived: 12/05/2026\r\nTo: site@example.test\r\n"
                                   "From: alpha@site.test\r\nSender: alpha@site.test\r\nCC: \r\nDate: " +
                                       sent + "\r\nSubject: PARCELDAT0A001 first\r\n");
    EXPECT_EQ(joinedRows(r, 1, 0), "first body\r\n");
    EXPECT_EQ(joinedRows(r, 2, 1), "Return Path: \r\nReceived: 12/05/2026\r\nTo: site@example.test\r\n"
                                   "From: o'neil@site.test\r\nSender: o'neil@site.test\r\nCC: \r\nDate: 12/30/99\r\n"
                                   "Subject: PARCELDAT0A002 O'Neil's report\r\n");
    // The 85-character body splits into rows of 80 and 5.
    EXPECT_EQ(r.rows("SELECT line FROM InMailMessage WHERE message_id = 2 AND header = 0 ORDER BY rowid"),
              QStringList({QString(80, 'x'), QString(5, 'x')}));
    // Attachments only: one empty body row.
    EXPECT_EQ(r.rows("SELECT line FROM InMailMessage WHERE message_id = 3 AND header = 0"),
              QStringList({""}));

    // Attachment rows hold full paths in the attachment folder; u3, stored as id 2, has none.
    const QString dir = r.attachDir() + QLatin1Char('/');
    EXPECT_EQ(r.rows("SELECT message_id, attachment FROM InMailAttachment ORDER BY rowid"),
              QStringList({"1|" + dir + "a1.zip", "3|" + dir + "b1.csv", "3|" + dir + "b2.csv"}));
    // The files stay on disk even though unzipping a1.zip failed, as logged above.
    EXPECT_EQ(r.attachFiles(), QStringList({"a1.zip", "b1.csv", "b2.csv"}));
}

// A message the component could not keep is logged and stays on the server;
// the ones behind it are stored and deleted, and the run ends normally.
TEST(PopSession, AMessageThatCouldNotBeKeptStaysOnTheServerAndTheOthersGoOn)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = ThreeSystemOneFree();
    pop.mailbox[0].failure = QStringLiteral("Cannot write attachment file a1.zip");
    ASSERT_EQ(r.runAgent(pop), 0);
    // Only "Delete 1" is missing: the message that could not be kept is neither stored nor
    // deleted, while the free u2 is still deleted.
    EXPECT_EQ(pop.requests, QStringList({"Login testuser", "Retrieve 2", "Retrieve 0", "Delete 2", "Delete 3",
                                         "Delete 4", "Logout"}));
    ASSERT_EQ(pop.mailbox.size(), 1);
    EXPECT_EQ(pop.mailbox.first().uid, QStringLiteral("u1"));
    EXPECT_TRUE(r.log().contains("Message 1 not stored, left on the server: Cannot write attachment file a1.zip"));
    // Only u3 and u4 get InMail rows.
    EXPECT_EQ(r.rows("SELECT UID FROM InMail ORDER BY message_id"), QStringList({"u3 ", "u4 "}));
}

// What the parser could not read is said in the run log; the rest is stored.
TEST(PopSession, PartsThatCouldNotBeReadAreLoggedWithTheStoredMessage)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = ThreeSystemOneFree();
    // The problem belongs to the fourth message (index 3), and the log names it by its 1-based
    // number, 4.
    pop.mailbox[3].problems = {QStringLiteral("parts nested deeper than the MIME parser's limit were not read (at byte 9)")};
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_TRUE(r.log().contains("Message 4 stored without what could not be read: parts nested deeper than the "
                                 "MIME parser's limit were not read (at byte 9)"))
        << r.log().join('\n').toStdString();
    // A message stored with a problem is still deleted from the server.
    EXPECT_TRUE(pop.mailbox.isEmpty());
}

TEST(PopSession, EmptyMailboxLogsOutAtOnceAndStillRunsTheOutboundPhaseOnce)
{
    ReceivingSite r;
    // One outgoing message is queued, so the outbound phase goes on to ConnectSMTP.
    r.sending.queued = 1;
    ScriptedPop pop;
    // A stray event after the logout must not start the outbound phase again.
    pop.script = [&pop](const QString& request) {
        if (request != QLatin1String("Logout"))
            return false;
        pop.answerAsUsual(request);
        pop.emitProgress(pop_operation::kLogout, mail_status::kOk, {});
        return true;
    };
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(pop.requests, QStringList({"Login testuser", "Logout"}));
    // With no messages the session logs out straight after login. The stray event is logged a
    // second time, but the run still ends with a single "Done".
    EXPECT_EQ(r.log(), QStringList({"No new messages.Pop logging out", "OK", "+OK Logged in.",
                                    "PopLogged Out", "OK", "+OK Logging out, messages deleted.",
                                    "Pop.State 0FlagLog = 2Status = OK",
                                    "PopLogged Out", "OK", "Pop.State 0FlagLog = 2Status = OK",
                                    "Final Sub called from SmtpProgress 2", "Done"}));
    // ConnectSMTP appears once, despite the second logout event.
    EXPECT_EQ(r.sending.calls, QStringList({"MakeMail", "LoadOutMail", "ConnectSMTP"}));
    EXPECT_EQ(r.site.run().counters().intMsgCount, 0);
}

TEST(PopSession, LoginRejectedEndsTheRunAsAnError)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = ThreeSystemOneFree();
    // The login is answered with a Bad status and the server's error text.
    pop.script = [&pop](const QString& request) {
        if (!request.startsWith(QLatin1String("Login")))
            return false;
        pop.emitProgress(pop_operation::kLogin, mail_status::kBad, QStringLiteral("-ERR [AUTH] Authentication failed."));
        return true;
    };
    // The run returns 3, nothing is sent, and all four messages stay on the server.
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_EQ(r.log(), QStringList({"Bad", "-ERR [AUTH] Authentication failed.", "Pop.State 0FlagLog = 0Status = Bad",
                                    "Final Sub called from Pop_error", "Done"}));
    EXPECT_TRUE(r.sending.calls.isEmpty());
    EXPECT_EQ(pop.mailbox.size(), 4);
}

TEST(PopSession, LoginThatCannotBeIssuedEndsTheRunFromMain)
{
    struct RefusingPop : ScriptedPop {
        // Login fails with -5 before any event arrives, so the run ends from Main, not from a
        // progress or error event.
        Status Login(const QString&, const QString&, const QString&) override
        {
            return Status::failure(-5, QStringLiteral("No server given"));
        }
    } pop;
    ReceivingSite r;
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_EQ(r.log(), QStringList({"Error During Login -5", "No server given", "Final Sub called from Main", "Done"}));
}

// One progress event during the retrieval of contents, and what it shows.
struct TransferCase {
    const char* name;
    int status;
    qint64 bytesSoFar;
    qint64 total;
    int bar;             // the bar right after the event
    const char* shown;   // the status line right after it, or nullptr when unchanged
    const char* logged;  // the status name the log gets
};

class PopTransfer : public ::testing::TestWithParam<TransferCase> {};

TEST_P(PopTransfer, ShowsTheShareOnTheBarOrTheBytes)
{
    const TransferCase& c = GetParam();
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = {Message(QStringLiteral("u1"), QStringLiteral("Hello"), QStringLiteral("a@b.test"))};
    // -1 and an empty string show it if the script never ran.
    int bar = -1;
    QString shown;
    pop.script = [&](const QString& request) {
        if (request != QLatin1String("Retrieve 0"))
            return false;
        // The bar is set to 7 first, so a case that leaves it alone reads 7 afterwards.
        r.site.view().setProgress(7);
        pop.emitProgress(pop_operation::kRetrieve, c.status, {}, c.bytesSoFar, c.total);
        bar = r.site.view().progress();
        shown = r.site.view().status();
        // After the recorded event the request is answered as usual, so the run completes.
        pop.answerAsUsual(request);
        return true;
    };
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(shown, c.shown ? QString::fromUtf8(c.shown) : QStringLiteral("Retrieved UIDs"));
    const QStringList log = r.log();
    const auto at = log.indexOf(QStringLiteral("Retrieved UIDs"));
    ASSERT_GE(at, 0);
    // In the full log "Retrieved UIDs" is followed by "OK" and "+OK", so the entry three places on
    // is the first line this event logs.
    EXPECT_EQ(log.at(at + 3), QString::fromUtf8(c.logged)) << log.join(u'|').toStdString();
}

// The bar shows bytesSoFar of total as a percentage, rounded half to even: 1 of 8 is 12.5 and
// gives 12, 3 of 8 is 37.5 and gives 38, and 250 of 100 is held at 100. With a total of 0 the bar
// keeps 7 and the status line shows the bytes. Status 9 leaves the bar as it was and is logged by
// its code.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopTransfer,
    ::testing::Values(TransferCase{"Half", 5, 50, 100, 50, nullptr, "Content"},
                      TransferCase{"HalfRoundsDownToEven", 5, 1, 8, 12, nullptr, "Content"},
                      TransferCase{"HalfRoundsUpToEven", 5, 3, 8, 38, nullptr, "Content"},
                      TransferCase{"MoreThanTheTotalShowsAHundred", 5, 250, 100, 100, nullptr, "Content"},
                      TransferCase{"NoTotalShowsTheBytes", 5, 1234, 0, 7, "Bytes so far: 1234", "Content"},
                      TransferCase{"UnknownStatusIsNamedByItsCode", 9, 10, 100, 7, nullptr, "Unable to resolve: 9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
