// Every message is on the server, stored, or both, whatever moment the session breaks at.
#include "ReceivingSite.h"

using namespace parcelo;
using namespace parcelo::test;

namespace {

QList<PopMessage> TwoSystemOneFree()
{
    return {
        Message(QStringLiteral("u1"), QStringLiteral("PARCELDAT0A001"), QStringLiteral("a@site.test"), {},
                {TextPart(QStringLiteral("one\r\n")), FilePart(QStringLiteral("one.zip"))}),
        Message(QStringLiteral("u2"), QStringLiteral("Hello"), QStringLiteral("b@else.test")),
        Message(QStringLiteral("u3"), QStringLiteral("PARCELDAT0A002"), QStringLiteral("a@site.test")),
    };
}

// How the first session ends once it has sent its QUIT.
enum class AfterQuit {
    ReplyLost,          // the server carried it out; the connection dropped before its reply
    KilledAfterAccept,  // the server carried it out; the agent was gone before it could commit
    NeverArrived,       // the connection dropped before the server saw it
};

struct QuitCase {
    const char* name;
    AfterQuit after;
    int firstExit;
    int mailboxAfterFirst;  // messages left on the server by the first session
    bool closedThroughFinalSub;  // the first run distributed what it had stored
};

class QuitInDoubt : public ::testing::TestWithParam<QuitCase> {};

TEST_P(QuitInDoubt, NextRunKeepsWhatIsGoneAndDoesNotStoreTwiceWhatIsStill)
{
    const QuitCase& c = GetParam();
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = TwoSystemOneFree();
    pop.script = [&](const QString& request) {
        if (request != QLatin1String("Logout"))
            return false;
        switch (c.after) {
        case AfterQuit::ReplyLost:
            pop.applyDeletions();
            Q_EMIT pop.Error(10054, QStringLiteral("Connection lost waiting for the reply to QUIT"));
            break;
        case AfterQuit::KilledAfterAccept:
            pop.applyDeletions();
            r.site.run().Form_Unload();
            break;
        case AfterQuit::NeverArrived:
            pop.dropConnection();
            Q_EMIT pop.Error(10054, QStringLiteral("Connection lost sending QUIT"));
            break;
        }
        return true;
    };
    EXPECT_EQ(r.runAgent(pop), c.firstExit);
    EXPECT_EQ(pop.mailbox.size(), c.mailboxAfterFirst);
    // The stored rows outlive the broken session, waiting for the server's word.
    EXPECT_EQ(r.rows("SELECT message_id, MessageNumber, UID, QuitSent FROM InMail ORDER BY message_id"),
              QStringList({"1|-1|u1 |-1", "2|-1|u3 |-1"}));
    // They may be the only copy: distributed like any stored row; the broken run queued no answers.
    const int distributed = c.closedThroughFinalSub ? 1 : 0;
    EXPECT_EQ(r.rows("SELECT message_id, Status, FASent FROM InMail ORDER BY message_id"),
              QStringList({QStringLiteral("1|%1|0").arg(distributed), QStringLiteral("2|%1|0").arg(distributed)}));
    EXPECT_EQ(r.log().filter("Unzipping File ...").size(), distributed);
    EXPECT_EQ(r.count("OutMail"), 0);

    pop.script = {};
    pop.requests.clear();
    pop.mailbox.append(Message(QStringLiteral("u4"), QStringLiteral("PARCELDAT0A003"), QStringLiteral("a@site.test")));
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_TRUE(pop.mailbox.isEmpty());
    EXPECT_EQ(r.rows("SELECT message_id, MessageNumber, UID, QuitSent FROM InMail ORDER BY message_id"),
              QStringList({"1|0|u1 |0", "2|0|u3 |0", "3|0|u4 |0"}));
    EXPECT_EQ(r.site.scalar("SELECT COUNT(DISTINCT message_id) FROM InMailMessage").toInt(), 3);
    EXPECT_EQ(r.rows("SELECT message_id, attachment FROM InMailAttachment"),
              QStringList({"1|" + r.attachDir() + "/one.zip"}));
    EXPECT_EQ(r.attachFiles(), QStringList({"one.zip"}));
    // Each data message answered once and distributed once, whatever the server said about it.
    EXPECT_EQ(r.rows("SELECT message_id, Status, FASent FROM InMail ORDER BY message_id"),
              QStringList({"1|2|-1", "2|2|-1", "3|2|-1"}));
    EXPECT_EQ(r.rows("SELECT ToAddress, substr(Subject, 1, 15) FROM OutMail ORDER BY message_id"),
              QStringList({"a@site.test|PARCELFA_0A001 ", "a@site.test|PARCELFA_0A002 ", "a@site.test|PARCELFA_0A003 "}));
    EXPECT_EQ(r.log().filter("Unzipping File ...").size(), 1 - distributed);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuitInDoubt,
                         ::testing::Values(QuitCase{"ReplyLost", AfterQuit::ReplyLost, 3, 0, true},
                                           QuitCase{"KilledAfterAccept", AfterQuit::KilledAfterAccept, 3, 0, false},
                                           QuitCase{"NeverArrived", AfterQuit::NeverArrived, 3, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExactlyOnce, ReconciliationLogsWhatItSettled)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = TwoSystemOneFree();
    pop.script = [&](const QString& request) {
        if (request != QLatin1String("Logout"))
            return false;
        // The server deletes the first system message only (as if the other had been put back meanwhile).
        pop.applyDeletions();
        pop.mailbox.append(TwoSystemOneFree().at(2));
        Q_EMIT pop.Error(10054, QStringLiteral("Connection lost"));
        return true;
    };
    EXPECT_EQ(r.runAgent(pop), 3);
    pop.script = {};
    ASSERT_EQ(r.runAgent(pop), 0);
    const QStringList log = r.log();
    EXPECT_TRUE(log.contains("Stored before an unconfirmed logout, gone from the server now: 1 messages committed"));
    EXPECT_TRUE(log.contains("Stored before an unconfirmed logout, still on the server: 1 messages not stored again"));
    EXPECT_EQ(r.rows("SELECT message_id, MessageNumber, QuitSent FROM InMail ORDER BY message_id"),
              QStringList({"1|0|0", "2|0|0"}));
    EXPECT_TRUE(pop.mailbox.isEmpty());
}

// How a session breaks after the contents were stored and before any QUIT.
struct BreakCase {
    const char* name;
    const char* on;     // the request whose answer breaks the session
    bool errorEvent;    // true: the error event; false: a status 1 ("Bad") reply
    const char* label;  // how the run ends
};

class BrokenBeforeLogout : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BrokenBeforeLogout, LeavesNoRowAndEveryMessageOnTheServer)
{
    const BreakCase& c = GetParam();
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = TwoSystemOneFree();
    pop.script = [&](const QString& request) {
        if (request != QLatin1String(c.on))
            return false;
        if (c.errorEvent) {
            pop.dropConnection();
            Q_EMIT pop.Error(10054, QStringLiteral("Connection lost"));
        } else {
            pop.emitProgress(pop_operation::kDelete, mail_status::kBad, QStringLiteral("-ERR No such message"));
        }
        return true;
    };
    EXPECT_EQ(r.runAgent(pop), 3);
    EXPECT_EQ(r.count("InMail"), 0);
    EXPECT_EQ(r.count("InMailMessage"), 0);
    EXPECT_EQ(r.count("InMailAttachment"), 0);
    EXPECT_TRUE(r.attachFiles().isEmpty());
    EXPECT_EQ(pop.mailbox.size(), 3);
    EXPECT_FALSE(pop.requests.contains("Logout"));
    EXPECT_TRUE(r.log().contains(QStringLiteral("Final Sub called from ") + c.label)) << r.log().join(u'|').toStdString();
    EXPECT_TRUE(r.sending.calls.isEmpty());

    // The next run fetches them again, once.
    pop.script = {};
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(r.rows("SELECT MessageNumber, UID FROM InMail ORDER BY message_id"), QStringList({"0|u1 ", "0|u3 "}));
    EXPECT_TRUE(pop.mailbox.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenBeforeLogout,
    ::testing::Values(BreakCase{"ErrorEventOnTheFirstDelete", "Delete 1", true, "Pop_error"},
                      BreakCase{"ErrorEventOnALaterDelete", "Delete 3", true, "Pop_error"},
                      BreakCase{"DeleteRefused", "Delete 2", false, "Pop_Progress (flagLog=iInl)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactlyOnce, MessageMissingFromTheServerEndsTheDeletionsWithALogout)
{
    ReceivingSite r;
    ScriptedPop pop;
    pop.mailbox = TwoSystemOneFree();
    pop.script = [&](const QString& request) {
        if (request == QLatin1String("Delete 1"))
            pop.Messages()[1].uid = QStringLiteral("changed");  // the free message no longer shows its id
        return false;
    };
    ASSERT_EQ(r.runAgent(pop), 0);
    EXPECT_EQ(pop.requests, QStringList({"Login testuser", "Retrieve 2", "Retrieve 0", "Delete 1", "Logout"}));
    EXPECT_TRUE(r.log().contains("Message to delete not found on the server, UID u2: no further deletions"));
    // The first is committed; the third was never deleted, so its row goes and the message stays.
    EXPECT_EQ(r.rows("SELECT message_id, MessageNumber, UID FROM InMail"), QStringList({"1|0|u1 "}));
    EXPECT_EQ(pop.mailbox.size(), 2);
    EXPECT_EQ(r.site.run().counters().intDeletedCount, 1);
}

}  // namespace
