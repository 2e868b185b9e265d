// The POP3 client against a real dovecot on 127.0.0.1.
#include "agent/components/PopSession.h"
#include "agent/components/TestMessages.h"
#include "servers/CuttingProxy.h"
#include "servers/SharedMailServers.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using namespace parcelo::test;

// One dovecot for the suite; every test has its own mailbox (user).
class PopTest : public SharedMailServers {
protected:
    // Creates users user1 to user24, all with the same password. SetUp hands them out one per test
    // in order, so no two tests share a mailbox on the one server.
    static void SetUpTestSuite()
    {
        MailServers::Options options;
        options.users = {};
        for (int i = 1; i <= 24; ++i)
            options.users << QStringLiteral("user%1:secret").arg(i);
        startServers(options);
    }

    void SetUp() override
    {
        SharedMailServers::SetUp();
        // Without started servers there is nothing to log in to, so the rest of the setup is
        // skipped.
        if (HasFatalFailure())
            return;
        // The counter lives in this one function, so it is shared by every test that runs through
        // this SetUp, the parameterized fixtures included. It is raised before the check, so a
        // 25th test fails here rather than reusing user24's mailbox.
        static int next = 0;
        m_user = QStringLiteral("user%1").arg(++next);
        ASSERT_LE(next, 24);
        // Both folders are made fresh inside the per-test temporary directory. One test removes
        // attach afterwards to make attachment writes fail.
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("attach")));
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("spool")));
        session.pop.setAttachmentDirectory(attachDir());
        session.pop.setSpoolDirectory(m_dir.filePath(QStringLiteral("spool")));
        session.pop.setRetrieveOption(true);
    }

    // Puts the raw bytes into this test's mailbox, so messages must be delivered before login for
    // the session to count them.
    void serverHolds(const QByteArray& message) { s_servers->deliver(m_user, message); }
    QList<QByteArray> mailbox() const { return s_servers->mailbox(m_user); }
    QString attachDir() const { return m_dir.filePath(QStringLiteral("attach")); }
    QStringList spoolLeftovers() const { return QDir(m_dir.filePath(QStringLiteral("spool"))).entryList(QDir::Files); }

    // Logs in on `server` and expects success.
    void loggedIn(const QString& server)
    {
        // A fatal assertion here ends only this helper, not the calling test, which then goes on
        // with a session that may not be logged in.
        const auto done = session.login(server, m_user);
        ASSERT_TRUE(done) << session.refusal.toStdString();
        ASSERT_FALSE(done->error) << done->description.toStdString();
        ASSERT_EQ(done->status, mail_status::kOk) << done->reply.toStdString();
        ASSERT_EQ(session.pop.State(), Pop::kStateIdle);
    }

    QString m_user;
    QTemporaryDir m_dir;
    PopSession session;
};


// The placeholder makes a missing file compare unequal to any expected content, including empty
// content, instead of passing by accident.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST_F(PopTest, RetrievesUidsThenContentsWithSubjectTextAndAttachmentBytes)
{
    serverHolds(TwoAttachmentMessage());
    // This body has lines that begin with dots and a line holding only a dot, which must be
    // byte-stuffed on the wire. The check on the second message's text proves they come back
    // unchanged.
    serverHolds(PlainMessage("second", ".leading dot\r\n..two dots\r\n.\r\nend\r\n"));
    const QString trace = m_dir.filePath(QStringLiteral("trace.00"));
    // The trace records both directions under the given markers. The checks at the end look for
    // the commands in it and for the credentials being masked.
    session.pop.Trace(trace, true, true, QStringLiteral("---> \r\n"), QStringLiteral("<--- \r\n"));
    loggedIn(s_servers->pop3());
    EXPECT_EQ(session.pop.MessageCount(), 2);
    EXPECT_EQ(session.pop.SessionSecurity(), QStringLiteral("plaintext"));

    // After retrieve(2) only the unique ids are known: the subject is still empty. retrieve(0)
    // then fills in headers, text and parts for the same messages, and the uid must stay the same.
    auto done = session.retrieve(2);
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);
    ASSERT_EQ(session.pop.Messages().size(), 2);
    const QString uid1 = session.pop.Messages()[0].uid;
    EXPECT_FALSE(uid1.isEmpty());
    EXPECT_NE(uid1, session.pop.Messages()[1].uid);
    EXPECT_TRUE(session.pop.Messages()[0].subject.isEmpty());  // unique ids only

    done = session.retrieve(0);
    ASSERT_TRUE(done) << session.refusal.toStdString();
    ASSERT_FALSE(done->error) << done->description.toStdString();
    ASSERT_EQ(done->status, mail_status::kOk);
    const QList<PopEvent> content = session.contentEvents();
    // Content reports come during the transfer, and the last one has bytesSoFar equal to a nonzero
    // total.
    ASSERT_GE(content.size(), 2);  // at least one per message
    EXPECT_EQ(content.last().bytesSoFar, content.last().total);
    EXPECT_GT(content.last().total, 0);

    const PopMessage& m = session.pop.Messages()[0];
    EXPECT_EQ(m.uid, uid1);
    EXPECT_EQ(m.subject, NonAsciiSubject());
    EXPECT_EQ(m.from, QStringLiteral("sender@site-a.example"));
    EXPECT_EQ(m.firstTo, QStringLiteral("receiver@site-b.example"));
    EXPECT_EQ(m.header(QStringLiteral("Return-Path")), QStringLiteral("<sender@site-a.example>"));
    // Part 0 is the decoded text. Parts 1 and 2 are attachments saved under attachDir, and the
    // third keeps its non-ASCII file name.
    ASSERT_EQ(m.parts.size(), 3);
    EXPECT_EQ(m.parts[0].text, QString::fromUtf8("Hallo Welt ü\r\n"));
    EXPECT_EQ(Contents(m.parts[1].fileName), BinaryBytes());
    EXPECT_EQ(QFileInfo(m.parts[2].fileName).fileName(), QString::fromUtf8("übersicht €.csv"));
    EXPECT_EQ(session.pop.Messages()[1].text, QStringLiteral(".leading dot\r\n..two dots\r\n.\r\nend\r\n"));
    // The spool holds data only while a retrieval runs and must be empty once it has completed.
    EXPECT_TRUE(spoolLeftovers().isEmpty());

    done = session.logout();
    ASSERT_TRUE(done && !done->error);
    EXPECT_EQ(done->operation, pop_operation::kLogout);
    EXPECT_EQ(done->status, mail_status::kOk);
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
    // Logging out without deleting leaves both messages on the server.
    EXPECT_EQ(mailbox().size(), 2);  // nothing deleted

    const QByteArray traced = Contents(trace);
    // The AUTH command is traced in clear while the credential line is replaced by asterisks, and
    // the password itself never appears.
    EXPECT_TRUE(traced.contains("AUTH PLAIN\r\n"));  // dovecot offers SASL PLAIN
    EXPECT_TRUE(traced.contains("\r\n****\r\n"));
    EXPECT_TRUE(traced.contains("---> \r\nUIDL\r\n"));
    EXPECT_TRUE(traced.contains("<--- \r\n+OK"));
    EXPECT_FALSE(traced.contains("secret"));
    EXPECT_FALSE(traced.contains(QByteArray("\0" + m_user.toUtf8() + "\0secret").toBase64()));
}


// Each message is announced as soon as it is parsed, in server order and before
// the retrieval completes, with its text exactly as the server holds it.
TEST_F(PopTest, AnnouncesEachMessageOnceParsedWithItsTextAsReceived)
{
    const QByteArray first = TwoAttachmentMessage();
    const QByteArray second = PlainMessage("second", ".leading dot\r\n..two dots\r\n.\r\nend\r\n");
    serverHolds(first);
    serverHolds(second);
    loggedIn(s_servers->pop3());
    ASSERT_TRUE(session.retrieve(2));

    struct Announced {
        int position;
        QString subject;
        QByteArray text;
        qsizetype completions;
    };
    QList<Announced> announced;
    // Connected only after the uid pass, so only announcements from the content retrieval are
    // recorded. Each entry also stores how many completions had been recorded at that moment.
    QObject::connect(&session.pop, &Pop::MessageRetrieved, [&](int position) {
        const std::unique_ptr<QIODevice> text = session.pop.MessageText();
        // Positions are 1-based, hence the minus one. value() yields an empty message for a bad
        // position instead of reading out of range.
        announced.append({position, session.pop.Messages().value(position - 1).subject,
                          text ? text->readAll() : QByteArray("<none>"), session.completions()});
    });
    const qsizetype before = session.completions();
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);

    ASSERT_EQ(announced.size(), 2);
    EXPECT_EQ(announced[0].position, 1);
    EXPECT_EQ(announced[0].subject, NonAsciiSubject());
    EXPECT_TRUE(announced[0].text == first);
    EXPECT_EQ(announced[1].position, 2);
    EXPECT_EQ(announced[1].subject, QStringLiteral("second"));
    EXPECT_TRUE(announced[1].text == second) << announced[1].text.constData();
    // The second announcement saw the same completion count as before the request, so both
    // messages were announced before the retrieval completed.
    EXPECT_EQ(announced[1].completions, before);  // the completion came after both
    // MessageText is only available inside the MessageRetrieved handler; afterwards it returns
    // null.
    EXPECT_EQ(session.pop.MessageText(), nullptr);  // outside the event there is none
}
TEST_F(PopTest, WrongPasswordFailsTheLoginWithTheServersReply)
{
    // A refused password is not an error event: it is a completed login with status kBad that
    // carries the server's -ERR reply, and the session is closed afterwards.
    const auto done = session.login(s_servers->pop3(), m_user, QStringLiteral("wrong"));
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->error);
    EXPECT_EQ(done->operation, pop_operation::kLogin);
    EXPECT_EQ(done->status, mail_status::kBad);
    EXPECT_TRUE(done->reply.startsWith(QStringLiteral("-ERR"))) << done->reply.toStdString();
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
}

TEST_F(PopTest, DeleteThenQuitRemovesExactlyTheDeletedMessages)
{
    serverHolds(PlainMessage("one"));
    serverHolds(PlainMessage("two"));
    serverHolds(PlainMessage("three"));
    loggedIn(s_servers->pop3());
    ASSERT_TRUE(session.retrieve(2));
    // Deleting position 2 only marks that message; the QUIT sent by logout commits it, leaving one
    // and three in their order.
    auto done = session.deleteAt(2);
    ASSERT_TRUE(done && !done->error);
    EXPECT_EQ(done->operation, pop_operation::kDelete);
    EXPECT_EQ(done->status, mail_status::kOk);
    done = session.logout();
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);

    const QList<QByteArray> left = mailbox();
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(left[0].contains("Subject: one"));
    EXPECT_TRUE(left[1].contains("Subject: three"));
}

TEST_F(PopTest, DeleteThenAbortRemovesNothing)
{
    serverHolds(PlainMessage("one"));
    serverHolds(PlainMessage("two"));
    loggedIn(s_servers->pop3());
    ASSERT_TRUE(session.deleteAt(1));
    ASSERT_TRUE(session.deleteAt(2));
    const qsizetype before = session.events.size();
    // Abort ends the session without QUIT, so the marks made by both deleteAt calls are dropped on
    // the server.
    session.pop.Abort();
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);

    // A new session sees both messages: the deletions died with the old one.
    PopSession again;
    const auto done = again.login(s_servers->pop3(), m_user);
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);
    EXPECT_EQ(again.pop.MessageCount(), 2);
    EXPECT_EQ(session.events.size(), before);  // Abort raised no event
    EXPECT_EQ(mailbox().size(), 2);
}

TEST_F(PopTest, QuitLostBeforeTheServersReplyIsAnErrorAndDeletesNothing)
{
    serverHolds(PlainMessage("one"));
    // The proxy relays to the POP3 port and is set to cut at the client's QUIT. The logout must
    // then end in ConnectionLost, never kOk, and the marked message stays.
    CuttingProxy proxy(s_servers->pop3Port());
    ASSERT_TRUE(proxy.listen());
    proxy.cutAfter(CuttingProxy::Direction::FromClient, "QUIT", 0);
    loggedIn(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    ASSERT_TRUE(session.deleteAt(1));
    const auto done = session.logout();
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);  // never a completed logout: the deletion was not committed
    EXPECT_EQ(done->number, static_cast<int>(ComponentError::ConnectionLost));
    EXPECT_EQ(mailbox().size(), 1);
}

TEST_F(PopTest, RequestsOutOfTurnAreRefusedAtOnce)
{
    // Before login no request is accepted: run returns empty at once and keeps the refusal text.
    EXPECT_FALSE(session.retrieve(2));  // no session
    EXPECT_FALSE(session.refusal.isEmpty());
    serverHolds(PlainMessage("one"));
    loggedIn(s_servers->pop3());
    // Refused at issue: position 2 is beyond the single message, and "x" is not a number. Refusals
    // add no events, so the login remains the only completion.
    EXPECT_FALSE(session.deleteAt(2));  // only one message
    EXPECT_FALSE(session.run([&] { return session.pop.Delete(QStringLiteral("x")); }));
    EXPECT_EQ(session.completions(), 1);
}

TEST_F(PopTest, HostileAndRepeatedAttachmentNamesStayInsideTheFolder)
{
    // One attachment name climbs out of the folder and two names are the same. All three files
    // must land directly in attachDir.
    serverHolds(MultipartMessage("names", "x",
                                 {{"filename=\"../../evil\"", "E"},
                                  {"filename=\"same.zip\"", "S1"},
                                  {"filename=\"same.zip\"", "S2"}}));
    loggedIn(s_servers->pop3());
    ASSERT_TRUE(session.retrieve(2));
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);
    QStringList names;
    for (const MessagePart& part : session.pop.Messages()[0].parts.mid(1)) {
        EXPECT_EQ(QFileInfo(part.fileName).absolutePath(), QFileInfo(attachDir()).absoluteFilePath());
        names << QFileInfo(part.fileName).fileName();
    }
    // Leading path steps are dropped, and a repeated name gets "(1)" before its extension, so the
    // second same.zip is stored as same(1).zip and keeps its own bytes.
    EXPECT_EQ(names, QStringList({"evil", "same.zip", "same(1).zip"}));
    EXPECT_EQ(Contents(QDir(attachDir()).filePath("same(1).zip")), "S2");
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("evil"))));
}

// A message whose files cannot be written is held with its failure and no
// files; the retrieval goes on with the next one and the session stays.
TEST_F(PopTest, AMessageWhoseFilesCannotBeWrittenDoesNotEndTheRetrieval)
{
    serverHolds(TwoAttachmentMessage());
    serverHolds(PlainMessage("second"));
    // Removing the attach folder before retrieval makes every attachment write fail for the first
    // message, which has attachments.
    ASSERT_TRUE(QDir(attachDir()).removeRecursively());
    loggedIn(s_servers->pop3());
    ASSERT_TRUE(session.retrieve(2));
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done) << session.refusal.toStdString();
    ASSERT_FALSE(done->error) << done->description.toStdString();
    EXPECT_EQ(done->status, mail_status::kOk);
    EXPECT_EQ(session.pop.State(), Pop::kStateIdle);
    const PopMessage& first = session.pop.Messages()[0];
    // The failed message keeps its headers and failure text, and none of its parts has a file
    // name. The second message is retrieved normally, and the session stays idle.
    EXPECT_TRUE(first.failure.startsWith(QStringLiteral("Cannot create a file for attachment"))) << first.failure.toStdString();
    EXPECT_EQ(first.subject, NonAsciiSubject());
    for (const MessagePart& part : first.parts)
        EXPECT_TRUE(part.fileName.isEmpty());
    EXPECT_TRUE(session.pop.Messages()[1].failure.isEmpty());
    EXPECT_EQ(session.pop.Messages()[1].subject, QStringLiteral("second"));
}

struct BreakCase {
    const char* name;
    CuttingProxy::Cut how;
    ComponentError expected;
};
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class PopBreakTest : public PopTest, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(PopBreakTest, ServerGoneInTheMiddleOfRetrRaisesErrorWithinTheLimit)
{
    // The attachment is large enough that the cut lands well inside the content transfer.
    serverHolds(MultipartMessage("big", "x", {{"filename=\"big.bin\"", BinaryBytes(800)}}));  // ~270 KB
    CuttingProxy proxy(s_servers->pop3Port());
    ASSERT_TRUE(proxy.listen());
    // After the first server line that contains " octets" plus 5000 more bytes, the proxy either
    // closes the connection (Close) or keeps it open but stops forwarding (Stall).
    proxy.cutAfter(CuttingProxy::Direction::FromServer, " octets\r\n", 5000, GetParam().how);
    loggedIn(QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
    ASSERT_TRUE(session.retrieve(2));
    // The 1000 ms limit is set only after the uid pass, so it governs just the content retrieval.
    // The elapsed-time check below allows ten times that.
    session.pop.setTimeout(1000);

    QElapsedTimer clock;
    clock.start();
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done) << "no single completion";
    EXPECT_TRUE(proxy.hasCut());
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->number, static_cast<int>(GetParam().expected)) << done->description.toStdString();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
    // A broken retrieval must still clear the spool, close the session and leave the message on
    // the server.
    EXPECT_TRUE(spoolLeftovers().isEmpty());
    EXPECT_EQ(mailbox().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, PopBreakTest,
    ::testing::Values(BreakCase{"ConnectionClosed", CuttingProxy::Cut::Close, ComponentError::ConnectionLost},
                      BreakCase{"ServerSilent", CuttingProxy::Cut::Stall, ComponentError::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

struct TlsCase {
    const char* name;
    bool pop3s;  // else pop3:// (STLS)
    const char* security;
};
void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class PopTlsTest : public PopTest, public ::testing::WithParamInterface<TlsCase> {
protected:
    // pop3s selects the implicit-TLS address; otherwise the pop3 address that upgrades with STLS
    // is used.
    QString server() const { return GetParam().pop3s ? s_servers->pop3s() : s_servers->pop3StartTls(); }
};

TEST_P(PopTlsTest, SecuredSessionRetrievesWithTheTestCa)
{
    serverHolds(TwoAttachmentMessage());
    // The test CA added here lets the server certificate be verified. Without it,
    // UntrustedCertificateIsATlsError expects a Tls error.
    session.pop.setExtraCaFile(s_servers->caFile());
    loggedIn(server());
    EXPECT_EQ(session.pop.SessionSecurity(), QString::fromLatin1(GetParam().security));
    ASSERT_TRUE(session.retrieve(2));
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);
    EXPECT_EQ(session.pop.Messages()[0].subject, NonAsciiSubject());
    EXPECT_EQ(Contents(session.pop.Messages()[0].parts[1].fileName), BinaryBytes());
    ASSERT_TRUE(session.logout());
}

TEST_P(PopTlsTest, UntrustedCertificateIsATlsError)
{
    const auto done = session.login(server(), m_user);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->number, static_cast<int>(ComponentError::Tls)) << done->description.toStdString();
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
}

INSTANTIATE_TEST_SUITE_P(Security, PopTlsTest,
                         ::testing::Values(TlsCase{"Stls", false, "STLS"},
                                           TlsCase{"ImplicitTls", true, "implicit TLS"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LargeCase {
    const char* name;
    // Pointer to the MailServers member that yields the address for this case; the test calls it
    // on s_servers.
    QString (MailServers::*server)() const;
};
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class PopLargeMessageTest : public PopTest, public ::testing::WithParamInterface<LargeCase> {};

// The connection holds at most kReadBufferSize of what the server sends, so a
// larger message makes reading pause and resume many times, mostly in the
// middle of a line; the content must still arrive whole and in order.
TEST_P(PopLargeMessageTest, MessageOfManyReadBuffersArrivesWhole)
{
    // The size is derived from kReadBufferSize, so the message always spans several read buffers,
    // whatever that constant is.
    const QByteArray bytes = BinaryBytes(static_cast<int>(4 * MailConnection::kReadBufferSize / 256));
    serverHolds(MultipartMessage("large", "x", {{"filename=\"large.bin\"", bytes}}));
    session.pop.setExtraCaFile(s_servers->caFile());
    loggedIn((s_servers.get()->*GetParam().server)());
    ASSERT_TRUE(session.retrieve(2));
    const auto done = session.retrieve(0);
    ASSERT_TRUE(done) << session.refusal.toStdString();
    ASSERT_FALSE(done->error) << done->description.toStdString();
    ASSERT_EQ(done->status, mail_status::kOk);
    ASSERT_EQ(session.pop.Messages()[0].parts.size(), 2);
    EXPECT_TRUE(Contents(session.pop.Messages()[0].parts[1].fileName) == bytes);  // no 4 MiB dump on failure
    EXPECT_TRUE(spoolLeftovers().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Security, PopLargeMessageTest,
                         ::testing::Values(LargeCase{"Plaintext", &MailServers::pop3},
                                           LargeCase{"Stls", &MailServers::pop3StartTls},
                                           LargeCase{"ImplicitTls", &MailServers::pop3s}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo
