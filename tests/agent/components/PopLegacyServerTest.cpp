// Paths of the POP3 client that dovecot never takes: a legacy server without
// CAPA or SASL, and answers out of protocol. The peer is scripted line by line;
// everything else is tested against dovecot (PopTest).
#include "agent/components/PopSession.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using namespace parcelo::test;

// Answers each command with the scripted reply (several lines allowed).
class ScriptedPop3Peer {
public:
    // Listens on a free loopback port, greets each client, and answers each complete command line
    // with its scripted reply, or -ERR if the command is not in the script. Every command is
    // logged so tests can check the exact sequence sent.
    explicit ScriptedPop3Peer(QMap<QByteArray, QByteArray> script) : m_script(std::move(script))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* client = m_server.nextPendingConnection();
            client->write("+OK legacy ready\r\n");
            QObject::connect(client, &QTcpSocket::readyRead, [this, client] {
                while (client->canReadLine()) {
                    // trimmed drops the CRLF, so the script keys and received hold bare commands.
                    const QByteArray command = client->readLine().trimmed();
                    received << command;
                    client->write(m_script.value(command, "-ERR unknown command\r\n"));
                }
            });
        });
    }
    [[nodiscard]] QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // Public so tests can read the sequence once the session has finished.
    QList<QByteArray> received;

private:
    QTcpServer m_server;
    QMap<QByteArray, QByteArray> m_script;
};

// A server that answers CAPA with -ERR gets USER and PASS. A -ERR to DELE is reported as status
// kBad with the server's text but no error, and the session stays idle and usable. The trace must
// show the password masked.
TEST(PopLegacyServer, WithoutCapaLogsInWithUserAndPassAndReportsRefusedDelete)
{
    ScriptedPop3Peer peer({{"USER bob", "+OK\r\n"},
                           {"PASS pa55", "+OK welcome\r\n"},
                           {"STAT", "+OK 1 10\r\n"},
                           {"DELE 1", "-ERR mailbox locked\r\n"},
                           {"QUIT", "+OK bye\r\n"}});
    QTemporaryDir dir;
    PopSession session;
    session.pop.Trace(dir.filePath("trace"), true, false, "---> \r\n", "<--- \r\n");

    auto done = session.login(peer.address(), "bob", "pa55");
    ASSERT_TRUE(done && !done->error);
    EXPECT_EQ(done->status, mail_status::kOk);
    EXPECT_EQ(done->reply, QStringLiteral("+OK welcome"));
    EXPECT_EQ(session.pop.MessageCount(), 1);

    done = session.deleteAt(1);
    ASSERT_TRUE(done && !done->error);
    EXPECT_EQ(done->status, mail_status::kBad);
    EXPECT_EQ(done->reply, QStringLiteral("-ERR mailbox locked"));
    EXPECT_EQ(session.pop.State(), Pop::kStateIdle);

    done = session.logout();
    ASSERT_TRUE(done && !done->error && done->status == mail_status::kOk);
    // CAPA comes first although the script lacks it; its -ERR answer is what leads the client on
    // to USER and PASS.
    EXPECT_EQ(peer.received, QList<QByteArray>({"CAPA", "USER bob", "PASS pa55", "STAT", "DELE 1", "QUIT"}));

    QFile trace(dir.filePath("trace"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray traced = trace.readAll();
    EXPECT_TRUE(traced.contains("PASS ****\r\n"));
    EXPECT_FALSE(traced.contains("pa55"));
}

// A UIDL line that is not a position and uid must end the session with a Protocol error quoting
// that line, leaving the state closed.
TEST(PopLegacyServer, AnswerOutOfProtocolDropsTheSessionWithAnError)
{
    ScriptedPop3Peer peer({{"USER bob", "+OK\r\n"},
                           {"PASS pa55", "+OK\r\n"},
                           {"STAT", "+OK 1 10\r\n"},
                           {"UIDL", "+OK\r\nnot a listing line\r\n.\r\n"}});
    PopSession session;
    ASSERT_TRUE(session.login(peer.address(), "bob", "pa55"));
    const auto done = session.retrieve(2);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->number, ErrorNumber(ComponentError::Protocol));
    EXPECT_TRUE(done->description.contains(QStringLiteral("not a listing line")));
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
}

// Message numbers stay 1..the STAT count for the whole session, so a listing
// that names a higher one is out of protocol; taken at its word, "1000000000 x"
// would make the client hold a billion message slots.
struct ListingRow {
    const char* name;
    // what: the message number passed to retrieve; command and listing: the request the peer
    // answers and its scripted reply.
    int what;
    QByteArray command;
    QByteArray listing;
};

class PopListingBeyondStat : public ::testing::TestWithParam<ListingRow> {};

// STAT reports two messages, so entry 1000 is out of range. retrieve must fail with a Protocol
// error naming 1000, and the client must hold no more than two message entries.
TEST_P(PopListingBeyondStat, IsAProtocolError)
{
    const ListingRow& row = GetParam();
    ScriptedPop3Peer peer({{"USER bob", "+OK\r\n"},
                           {"PASS pa55", "+OK\r\n"},
                           {"STAT", "+OK 2 20\r\n"},
                           {row.command, row.listing}});
    PopSession session;
    session.pop.setRetrieveOption(false);
    ASSERT_TRUE(session.login(peer.address(), "bob", "pa55"));
    const auto done = session.retrieve(row.what);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->number, ErrorNumber(ComponentError::Protocol));
    EXPECT_TRUE(done->description.contains(QStringLiteral("1000")));
    EXPECT_LE(session.pop.Messages().size(), 2);
}

// Each row pairs a retrieve argument with the listing command the client is expected to send for
// it.
INSTANTIATE_TEST_SUITE_P(Listings, PopListingBeyondStat,
                         ::testing::Values(ListingRow{"Uidl", 2, "UIDL", "+OK\r\n1 a\r\n1000 b\r\n.\r\n"},
                                           ListingRow{"List", 0, "LIST", "+OK\r\n1 10\r\n1000 10\r\n.\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// 5000 SASL lines with no terminating dot: login must end with a Protocol error and a closed
// session. The description is printed if a different error is reported.
TEST(PopLegacyServer, CapabilityListingWithoutEndIsAProtocolError)
{
    QByteArray listing = "+OK\r\n";
    for (int i = 0; i < 5000; ++i)
        listing += "SASL X" + QByteArray::number(i) + "\r\n";
    ScriptedPop3Peer peer({{"CAPA", listing}});
    PopSession session;
    session.pop.setTimeout(2000);
    const auto done = session.login(peer.address(), "bob", "pa55");
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);
    EXPECT_EQ(done->number, ErrorNumber(ComponentError::Protocol)) << done->description.toStdString();
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
}

// A CR or LF in the user or password would end the command early and start another. login must
// refuse before connecting, so the peer receives nothing.
TEST(PopLegacyServer, CredentialWithALineBreakIsRefusedBeforeConnecting)
{
    ScriptedPop3Peer peer({});
    PopSession session;
    EXPECT_FALSE(session.login(peer.address(), "bob\r\nDELE 1", "pa55"));
    EXPECT_FALSE(session.login(peer.address(), "bob", "pa55\nQUIT"));
    EXPECT_TRUE(peer.received.isEmpty());
    EXPECT_EQ(session.pop.State(), Pop::kStateClosed);
}

TEST(PopLegacyServer, Pop3UrlRefusedStlsIsATlsError)
{
    ScriptedPop3Peer peer({{"STLS", "-ERR not here\r\n"}});
    PopSession session;
    const auto done = session.login(QStringLiteral("pop3://") + peer.address(), "bob", "pa55");
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->error);  // never falls back to plaintext
    EXPECT_EQ(done->number, static_cast<int>(ComponentError::Tls));
    EXPECT_EQ(peer.received, QList<QByteArray>({"CAPA", "STLS"}));
}

}  // namespace
}  // namespace parcelo
