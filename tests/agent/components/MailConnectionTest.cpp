/*
 * Drives MailConnection against a loopback peer that each test scripts by hand. The tests check
 * which failure it reports and with what text, when its reply timeout fires, how it hands out
 * whole lines and oversized pieces, how a STARTTLS upgrade treats bytes sent before the handshake,
 * and what its trace file records. Most tests connect through connectPeer, take the accepted
 * server-side socket, write to it or close it, and then wait on QSignalSpy objects for ready,
 * readyRead or failed. One TLS test swaps in a server that hands out QSslSockets, so server-side
 * encryption can start on the same socket that spoke plaintext. Every wait is bounded, so a
 * missing signal fails a test instead of hanging it.
 */
#include "agent/components/MailConnection.h"

#include "servers/TestCertificates.h"
#include "support/QtPrinters.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <utility>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

// Upper bound in milliseconds for each wait on a signal or a connection. The shorter literal waits
// in the tests are the ones expected to run out with nothing emitted.
constexpr int kWaitMs = 5000;

// A peer on 127.0.0.1 that the test scripts by hand: it accepts one client and
// the test writes to it or closes it.
class MailConnectionTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose a free port, which serverPort() then reports, so tests never
    // clash over a fixed port.
    void SetUp() override { ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, 0)); }

    // Target for the connection under test: loopback, the port the fixture server got, and plain
    // transport unless a test asks for TLS.
    ServerAddress address(TransportSecurity security = TransportSecurity::Plain) const
    {
        return {QStringLiteral("127.0.0.1"), m_server.serverPort(), security};
    }

    // Connects `connection` and returns the server side of it.
    QTcpSocket* connectPeer(MailConnection& connection)
    {
        // The spy is created before connectTo so that a ready signal emitted quickly is still
        // caught.
        QSignalSpy ready(&connection, &MailConnection::ready);
        connection.connectTo(address());
        // A null return lets the caller stop at ASSERT_NE instead of dereferencing a missing
        // socket.
        if (!ready.wait(kWaitMs))
            return nullptr;
        // The client can report ready before the server has queued the accepted socket, so the
        // queue is checked first and waited on only if it is empty.
        if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(kWaitMs))
            return nullptr;
        return m_server.nextPendingConnection();
    }

    // failed carries the error code as its first argument and the message as its second. This
    // reads the code of the first emission, so the spy must already hold one.
    static ComponentError errorOf(const QSignalSpy& failed)
    {
        return failed.at(0).at(0).value<ComponentError>();
    }

    // Listens from SetUp for the whole test; the socket it hands out is the peer the test scripts,
    // and Qt makes that socket a child of the server.
    QTcpServer m_server;
};

// The server is closed after its port is read, so connecting to that loopback port is refused. The
// expected error is CouldNotConnect, with text that names the host and port.
TEST_F(MailConnectionTest, RefusedConnectionIsCouldNotConnect)
{
    const quint16 port = m_server.serverPort();
    m_server.close();
    MailConnection connection;
    QSignalSpy failed(&connection, &MailConnection::failed);
    connection.connectTo({QStringLiteral("127.0.0.1"), port, TransportSecurity::Plain});
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(errorOf(failed), ComponentError::CouldNotConnect);
    EXPECT_TRUE(failed.at(0).at(1).toString().startsWith(QStringLiteral("Could not connect to 127.0.0.1:")));
}

// With a 200 ms timeout and a peer that never answers NOOP, the test expects one TimedOut failure
// and a closed connection. No second failure may follow in the next 400 ms.
TEST_F(MailConnectionTest, SilenceAfterACommandTimesOutOnce)
{
    MailConnection connection;
    connection.setTimeout(200);
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    QSignalSpy failed(&connection, &MailConnection::failed);
    connection.sendLine("NOOP");
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(errorOf(failed), ComponentError::TimedOut);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_FALSE(failed.wait(400));  // nothing more once failed
}

// After idle(), 400 ms of silence must raise no failure even though the timeout is 100 ms, so
// waiting idle is not treated like waiting for a reply.
TEST_F(MailConnectionTest, IdleConnectionDoesNotTimeOut)
{
    MailConnection connection;
    connection.setTimeout(100);
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    connection.idle();
    QSignalSpy failed(&connection, &MailConnection::failed);
    EXPECT_FALSE(failed.wait(400));
}

// Both replies and the close are sent together, so the close can arrive in the same read as the
// data. Every buffered line must still reach readyRead before failed reports ConnectionLost.
TEST_F(MailConnectionTest, ReplyBeforeCloseIsReadThenLossReported)
{
    MailConnection connection;
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    QSignalSpy failed(&connection, &MailConnection::failed);
    QStringList lines;
    // One readyRead can cover several lines, so the handler drains until readLine returns nothing.
    QObject::connect(&connection, &MailConnection::readyRead, [&] {
        while (auto line = connection.readLine())
            lines << QString::fromLatin1(*line);
    });
    peer->write("+OK one\r\n+OK two\r\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(lines, QStringList({"+OK one", "+OK two"}));
    EXPECT_EQ(errorOf(failed), ComponentError::ConnectionLost);
}

// A client that closes the connection itself after reading the final reply must not then get a
// failure for the peer's close that follows.
TEST_F(MailConnectionTest, CloseOnTheFinalReplyRaisesNothing)
{
    MailConnection connection;
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    QSignalSpy failed(&connection, &MailConnection::failed);
    QSignalSpy readable(&connection, &MailConnection::readyRead);
    QObject::connect(&connection, &MailConnection::readyRead, [&] {
        if (connection.readLine())
            connection.close();
    });
    peer->write("+OK bye\r\n");
    peer->disconnectFromHost();
    // Waiting for readyRead first ensures the handler's close has run; after that, 300 ms must
    // pass with no failed signal.
    ASSERT_TRUE(readable.wait(kWaitMs));
    EXPECT_FALSE(failed.wait(300));
}

// Readlines called with false and a completion flag must hand out a line longer than
// kMaxLineLength as bounded pieces. Complete is true only on the last piece of each line.
TEST_F(MailConnectionTest, OverlongLineComesInBoundedPieces)
{
    MailConnection connection;
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    // With N as kMaxLineLength, 2N+10 bytes need three pieces of at most N. The first piece must
    // be exactly N bytes, and the three together must rebuild the line without its CRLF.
    const QByteArray longLine(MailConnection::kMaxLineLength * 2 + 10, 'x');
    peer->write(longLine + "\r\nend\r\n");
    QList<QByteArray> pieces;
    QList<bool> completes;
    QSignalSpy readable(&connection, &MailConnection::readyRead);
    // Data can arrive over several reads, so each round drains what is there and then waits for
    // readyRead. The 50-round cap ends the loop if four pieces never arrive.
    for (int round = 0; round < 50 && pieces.size() < 4; ++round) {
        bool complete = false;
        while (auto piece = connection.readLine(false, &complete)) {
            pieces << *piece;
            completes << complete;
        }
        if (pieces.size() < 4)
            readable.wait(kWaitMs);
    }
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(completes, QList<bool>({false, false, true, true}));
    EXPECT_EQ(pieces[0].size(), MailConnection::kMaxLineLength);
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], longLine);
    EXPECT_EQ(pieces[3], "end");
}

// A line whose CR falls at the end of a piece: the CR belongs to the line end,
// so the pieces must add up to the line, not to the line and a stray CR. The
// LF is held back until the first piece is out, so the piece must be cut
// without seeing it; then lines of every length around the limit arrive whole.
TEST_F(MailConnectionTest, LineEndSplitAtAPieceBoundaryAddsNoCarriageReturn)
{
    MailConnection connection;
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    const qsizetype max = MailConnection::kMaxLineLength;
    QList<QByteArray> expected;
    QList<QByteArray> got;
    QByteArray pending;
    QSignalSpy readable(&connection, &MailConnection::readyRead);
    // Joins pieces in pending until a piece marked complete ends the line, then moves the line
    // into got. It returns on the first wait that times out, leaving got short for the ASSERT that
    // follows.
    const auto readUntil = [&](qsizetype lines) {
        for (int round = 0; round < 50 && got.size() < lines; ++round) {
            bool complete = false;
            while (auto piece = connection.readLine(false, &complete)) {
                pending += *piece;
                // std::exchange hands over the joined line and leaves pending empty for the next
                // one.
                if (complete)
                    got << std::exchange(pending, {});
            }
            if (got.size() < lines && !readable.wait(kWaitMs))
                return;
        }
    };

    // max-1 bytes plus the CR make exactly max bytes, so the CR is the last byte of a full piece.
    // The LF is sent only after that piece has been read.
    expected << QByteArray(max - 1, 'a');
    peer->write(expected.last() + "\r");
    // Reads until the first piece of this line is out. The line is not complete yet, so the piece
    // stays in pending and got stays empty.
    for (int round = 0; round < 50 && pending.isEmpty(); ++round) {
        bool complete = false;
        if (auto piece = connection.readLine(false, &complete))
            pending += *piece;
        else if (!readable.wait(kWaitMs))
            break;
    }
    peer->write("\n");
    readUntil(1);

    // These lengths place the CRLF just before, at, and just after the point where a piece is cut.
    // Each line must come back exactly, with no CR left at its end.
    for (const qsizetype length : {max - 1, max, max + 1, max + 2}) {
        expected << QByteArray(length, 'b');
        peer->write(expected.last() + "\r\n");
    }
    expected << "end";
    peer->write("end\r\n");
    readUntil(expected.size());
    // ASSERT before the loop so a short got stops the test before indexing past its end.
    ASSERT_EQ(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "line " << i << " of " << expected[i].size() << " bytes came out as "
                                       << got[i].size() << " bytes";
}

// What arrives in plaintext after the server's go-ahead for TLS is nobody's
// word: a man in the middle can append it. Read after the handshake it would
// pass for the TLS server's reply, so the upgrade must fail instead.
// Hands out its connections as QSslSockets, plaintext until the test starts TLS.
class SslCapableServer : public QTcpServer {
protected:
    // A plain QTcpServer hands out QTcpSockets. Wrapping the accepted descriptor in a QSslSocket
    // lets the test call startServerEncryption later on the socket that spoke plaintext.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // This makes the socket what nextPendingConnection returns, which is why the test may
        // static_cast it back to QSslSocket.
        addPendingConnection(socket);
    }
};

// The server sends its go-ahead and an injected line in one flush, then starts its handshake,
// while the client calls startTls on seeing the go-ahead. The injected line is then already
// waiting as plaintext. The test expects exactly one Tls failure, the injected line never read,
// and no encrypted signal.
TEST(MailConnectionTls, PlaintextAfterTheTlsGoAheadFailsTheUpgrade)
{
    QTemporaryDir dir;
    test::TestCertificates certs;
    ASSERT_EQ(test::MakeTestCertificates(dir.path(), certs), QString());
    SslCapableServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    MailConnection connection;
    connection.setTimeout(kWaitMs);
    // The client trusts the test CA so the certificate made here would pass verification, leaving
    // the buffered plaintext as the cause of failure.
    connection.setExtraCaFile(certs.caFile);
    QSignalSpy ready(&connection, &MailConnection::ready);
    connection.connectTo({QStringLiteral("127.0.0.1"), server.serverPort(), TransportSecurity::StartTls});
    ASSERT_TRUE(ready.wait(kWaitMs));
    ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(kWaitMs));
    auto& peer = *static_cast<QSslSocket*>(server.nextPendingConnection());
    QFile key(certs.keyFile);
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // The key and certificate must be on the server socket before its handshake starts.
    peer.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    peer.setLocalCertificate(QSslCertificate::fromPath(certs.certFile).value(0));

    QSignalSpy failed(&connection, &MailConnection::failed);
    QSignalSpy encrypted(&connection, &MailConnection::encrypted);
    QList<QByteArray> lines;
    QObject::connect(&connection, &MailConnection::readyRead, [&] {
        while (auto line = connection.readLine()) {
            lines << *line;
            if (*line == "+OK begin TLS")
                connection.startTls();
        }
    });
    // Were the upgrade to succeed, the server would answer over TLS. Reading that line ends the
    // loop below, and the expectations that follow then fail.
    QObject::connect(&connection, &MailConnection::encrypted, [&] { peer.write("+OK after TLS\r\n"); });
    peer.write("+OK begin TLS\r\n+OK injected\r\n");
    peer.flush();
    peer.startServerEncryption();
    // Each round runs a fresh event loop that quits on failed, readyRead or the timeout. Rounds
    // stop at 20, at the first failure, or once the post-TLS reply is read.
    for (int round = 0; round < 20 && failed.isEmpty() && !lines.contains("+OK after TLS"); ++round) {
        QEventLoop loop;
        QObject::connect(&connection, &MailConnection::failed, &loop, &QEventLoop::quit);
        QObject::connect(&connection, &MailConnection::readyRead, &loop, &QEventLoop::quit);
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_FALSE(lines.contains("+OK injected"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<ComponentError>(), ComponentError::Tls);
    EXPECT_TRUE(encrypted.isEmpty());
}

// ImplicitTls starts a handshake at once, and a plaintext greeting is no TLS record. A Tls failure
// naming the host is expected.
TEST_F(MailConnectionTest, TlsAgainstAPlaintextPeerIsATlsFailure)
{
    MailConnection connection;
    QSignalSpy failed(&connection, &MailConnection::failed);
    connection.connectTo(address(TransportSecurity::ImplicitTls));
    // There is no ready spy here because the connection may never become ready, so the accept is
    // waited on directly.
    ASSERT_TRUE(m_server.waitForNewConnection(kWaitMs));
    QTcpSocket* peer = m_server.nextPendingConnection();
    peer->write("+OK plaintext greeting that is no TLS record\r\n");
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(errorOf(failed), ComponentError::Tls);
    EXPECT_TRUE(failed.at(0).at(1).toString().startsWith(QStringLiteral("TLS with 127.0.0.1:")));
}

// A CA file that cannot be read must fail a StartTls connection with a Tls error whose text
// contains the path.
TEST_F(MailConnectionTest, UnreadableExtraCaFileIsATlsFailure)
{
    MailConnection connection;
    connection.setExtraCaFile(QStringLiteral("/nonexistent/ca.pem"));
    QSignalSpy failed(&connection, &MailConnection::failed);
    connection.connectTo(address(TransportSecurity::StartTls));
    ASSERT_TRUE(failed.wait(kWaitMs));
    EXPECT_EQ(errorOf(failed), ComponentError::Tls);
    EXPECT_TRUE(failed.at(0).at(1).toString().contains(QStringLiteral("/nonexistent/ca.pem")));
}

// The connection's trace and a second TraceWriter open one file with the same sent and received
// prefixes. The expected bytes show four things: a prefix only where the direction changes, the
// masked text instead of the password, the replies under the received prefix, and the second
// writer appending after the first.
TEST_F(MailConnectionTest, TraceShowsDialogueUnderPrefixesWithSecretsMasked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.00"));
    MailConnection connection;
    connection.trace().open(path, true, false, QStringLiteral("---> \r\n"), QStringLiteral("<--- \r\n"));
    QTcpSocket* peer = connectPeer(connection);
    ASSERT_NE(peer, nullptr);
    connection.sendLine("USER bob");
    // The second argument is what the trace records instead of the line sent, so the password
    // never reaches the file.
    connection.sendLine("PASS s3cret", "PASS ****");
    QSignalSpy readable(&connection, &MailConnection::readyRead);
    peer->write("+OK a\r\n+OK b\r\n");
    QStringList got;
    for (int round = 0; round < 10 && got.size() < 2; ++round) {
        while (auto line = connection.readLine())
            got << QString::fromLatin1(*line);
        if (got.size() < 2)
            readable.wait(kWaitMs);
    }
    ASSERT_EQ(got.size(), 2);

    // A second writer (the other component) appends to the same file.
    TraceWriter other;
    other.open(path, true, false, QStringLiteral("---> \r\n"), QStringLiteral("<--- \r\n"));
    other.sent("EHLO site");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("---> \r\nUSER bob\r\nPASS ****\r\n<--- \r\n+OK a\r\n+OK b\r\n"
                                         "---> \r\nEHLO site\r\n"));
}

}  // namespace
}  // namespace parcelo
