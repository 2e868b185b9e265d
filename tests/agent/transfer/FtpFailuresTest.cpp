// How frmFtp's operations fail: each fixed text a real server or the local side
// provokes, the server checks of TLS and SSH, the time limit, and broken transfers.
#include "RemoteSite.h"
#include "agent/transfer/frmFtp.h"
#include "servers/CuttingProxy.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace parcelo::test {
namespace {

using namespace std::chrono_literals;

// Checks the error texts frmFtp returns when its operations fail. The failures come from
// RemoteSite servers for plain FTP, explicit TLS and SFTP, from a silent socket, and from a
// CuttingProxy that closes or stalls a connection partway. Each operation returns a string, empty
// on success and an error text otherwise, and the tests check that text together with the remote
// and local files left behind. A proxy runs on a ProxyThread because the FTP calls block the
// test's thread, and begin() must return its port before the client dials it. For SFTP through a
// proxy, knownHostsFor() writes a known-hosts line for the proxy's port so that the host-key check
// still passes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // These ASSERTs return from this helper only, not from the calling test, though they still
    // mark the test failed.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
}

// A CuttingProxy on a thread of its own: the FTP operations block the test's thread.
class ProxyThread : public QThread {
public:
    ProxyThread(quint16 target, CuttingProxy::Direction direction, QByteArray marker, qint64 extraBytes,
                CuttingProxy::Cut how)
        : m_target(target), m_direction(direction), m_marker(std::move(marker)), m_extra(extraBytes), m_how(how)
    {
    }
    // Ends the proxy's event loop and waits for the thread, so the proxy is gone before the
    // members it used.
    ~ProxyThread() override
    {
        quit();
        wait();
    }

    // Starts the proxy; its port, or 0 when it cannot listen.
    quint16 begin()
    {
        // run() releases the semaphore once it has listened or failed, so m_port is set before it
        // is read; it stays 0 on failure.
        start();
        m_ready.acquire();
        return m_port;
    }

protected:
    void run() override
    {
        // Built inside run() so the proxy lives on this thread's event loop and is destroyed there
        // when exec returns.
        CuttingProxy proxy(m_target);
        if (proxy.listen()) {
            // The cut is armed only when listening worked.
            proxy.cutAfter(m_direction, m_marker, m_extra, m_how);
            m_port = proxy.port();
        }
        m_ready.release();
        // Serves the proxy until the destructor calls quit.
        exec();
    }

private:
    quint16 m_target;
    CuttingProxy::Direction m_direction;
    QByteArray m_marker;
    qint64 m_extra;
    CuttingProxy::Cut m_how;
    quint16 m_port = 0;
    // Starts with no permits, so acquire in begin() blocks until run releases one.
    QSemaphore m_ready;
};

class FtpFailures : public ::testing::Test {
protected:
    // Starts a server of `kind`; a failed start fails the test.
    RemoteSite& serve(FtpKind kind)
    {
        m_server = std::make_unique<RemoteSite>(kind);
        const QString error = m_server->start();
        // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function that
        // returns a reference.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return *m_server;
    }
    // Logs in with the running server's host and credentials.
    QString logIn(frmFtp& ftp) { return ftp.LogIn(m_server->host(), m_server->user(), m_server->password()); }
    // A known-hosts file that holds the SFTP server's key for a proxy's port in front of it.
    QString knownHostsFor(const RemoteSite& server, quint16 proxyPort) const
    {
        QByteArray line = readFile(server.sftp()->knownHostsFile());
        // The server's port in the line becomes the proxy's, so 2222 becomes 40000, because the
        // host key is looked up by the address the client dials.
        line.replace(QByteArray::number(server.sftp()->port()), QByteArray::number(proxyPort));
        writeFile(local("known_hosts"), line);
        return local("known_hosts");
    }
    [[nodiscard]] QString local(const QString& relative) const { return QDir(m_site.path()).filePath(relative); }

    QTemporaryDir m_site;
    std::unique_ptr<RemoteSite> m_server;
};

TEST_F(FtpFailures, CallsBeforeLogInReportNotConnected)
{
    frmFtp ftp;
    QStringList files;
    // Folders are passed by reference and come back trimmed: three blanks become empty and are
    // rejected, while ' /out' becomes '/out' and fails only because there is no connection.
    QString blank = "   ";
    EXPECT_EQ(ftp.getList(blank, "*.*", files), "FTP Error: Function = 'getList', Directory'' Invalid");
    EXPECT_EQ(blank, "");
    QString folder = " /out";
    EXPECT_EQ(ftp.getList(folder, "*.*", files), "FTP Error: Function = 'getList', Not Connected to Host");
    EXPECT_EQ(folder, "/out");
    EXPECT_EQ(ftp.getFile("/out/a.txt", local("a.txt"), "/out/Archive/a.txt"), "FTP Error: Not Connected to Host");
    EXPECT_EQ(ftp.putFile(local("a.txt"), "/in/a.txt", local("Archive/a.txt")),
              "FTP Error: Function = 'putFile', Not Connected to Host");
    // Logging out with no connection is not an error.
    EXPECT_EQ(ftp.LogOut(), "");
    EXPECT_TRUE(files.isEmpty());
}

TEST_F(FtpFailures, AnUnreadableServerSettingFailsAtLogIn)
{
    frmFtp ftp;
    // A scheme other than the FTP kinds is refused before any connection is made.
    const QString result = ftp.LogIn("imap://127.0.0.1", "u", "p");
    EXPECT_TRUE(result.startsWith("At LogIn Error #3: Invalid server \"imap://127.0.0.1\"")) << result.toStdString();
    EXPECT_FALSE(ftp.isConnected());
}

TEST_F(FtpFailures, GetFileChecksTheLocalFolderAndTheArchivePathBeforeFetching)
{
    RemoteSite& server = serve(FtpKind::Plain);
    server.holds("out/a.txt", "a");
    frmFtp ftp;
    ASSERT_EQ(logIn(ftp), "");

    // A local folder that does not exist is refused before anything is fetched.
    EXPECT_EQ(ftp.getFile("/out/a.txt", local("nowhere/a.txt"), "/out/Archive/a.txt"),
              "FTP Error: Function = 'getFile', Directory '" + local("nowhere/") + "' not Found");
    // A relative archive path is refused.
    EXPECT_EQ(ftp.getFile("/out/a.txt", local("a.txt"), "a.txt"),
              "FTP Error: Function = 'getFile', Archive Path 'a.txt' Invalid");
    // A local name with no folder gets as far as checking the remote file and fails there.
    const QString noFolder = ftp.getFile("/out/a.txt", "a.txt", "/out/Archive/a.txt");
    EXPECT_TRUE(noFolder.startsWith("When Checking for File '/out/a.txt' Error #5: ")) << noFolder.toStdString();

    // None of the three attempts moved, archived or fetched anything.
    EXPECT_TRUE(server.has("out/a.txt"));
    EXPECT_FALSE(server.has("out/Archive"));
    EXPECT_FALSE(QFileInfo::exists(local("a.txt")));
}

TEST_F(FtpFailures, AnEmptyArchiveFolderIsUsedAsItIs)
{
    RemoteSite& server = serve(FtpKind::Plain);
    server.holds("out/a.txt", "a");
    // The archive folder already exists and is empty, and getFile moves the file into it.
    server.holdsFolder("out/Archive");
    frmFtp ftp;
    ASSERT_EQ(logIn(ftp), "");
    EXPECT_EQ(ftp.getFile("/out/a.txt", local("a.txt"), "/out/Archive/a.txt"), "");
    EXPECT_TRUE(server.has("out/Archive/a.txt"));
}

TEST_F(FtpFailures, PutFileChecksItsPathsAndReplacesOnlyAWritableArchiveFile)
{
    RemoteSite& server = serve(FtpKind::Plain);
    server.holds("in/earlier.txt", "e");
    writeFile(local("x.txt"), "new");
    QDir().mkpath(local("Archive"));
    frmFtp ftp;
    ASSERT_EQ(logIn(ftp), "");

    // A missing local file and a relative remote path are each refused.
    EXPECT_EQ(ftp.putFile(local("none.txt"), "/in/none.txt", local("Archive/none.txt")),
              "FTP Error: Function = 'putFile', File '" + local("none.txt") + "' not found");
    EXPECT_EQ(ftp.putFile(local("x.txt"), "x.txt", local("Archive/x.txt")),
              "FTP Error: Function = 'putFile', Directory'x.txt' Invalid");

    // An existing writable archive file is replaced by the new one.
    writeFile(local("Archive/x.txt"), "old");
    EXPECT_EQ(ftp.putFile(local("x.txt"), "/in/x.txt", local("Archive/x.txt")), "");
    EXPECT_EQ(readFile(local("Archive/x.txt")), "new");

    writeFile(local("y.txt"), "newer");
    writeFile(local("Archive/y.txt"), "kept");
    // Read-only for owner and group, so the archive copy cannot be replaced.
    QFile::setPermissions(local("Archive/y.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    const QString result = ftp.putFile(local("y.txt"), "/in/y.txt", local("Archive/y.txt"));
    // The call reports an error, yet the file did reach the server, the local file stays and the
    // archive copy keeps its old content.
    EXPECT_TRUE(result.startsWith("FTP Error: Function = 'putFile', When Storeing file from '" + local("y.txt") +
                                  "' To '/in/y.txt' Error #"))
        << result.toStdString();
    EXPECT_EQ(server.content("in/y.txt"), "newer");
    EXPECT_EQ(readFile(local("y.txt")), "newer");
    EXPECT_EQ(readFile(local("Archive/y.txt")), "kept");
}

TEST_F(FtpFailures, ALineBreakInARemotePathSendsNoCommand)
{
    RemoteSite& server = serve(FtpKind::Plain);
    server.holds("in/keep.txt", "k");
    writeFile(local("x.txt"), "x");
    frmFtp ftp;
    ASSERT_EQ(logIn(ftp), "");
    // Sent as is, the CR LF would start a second command, a DELE of keep.txt.
    const QString result = ftp.putFile(local("x.txt"), "/in/x.txt\r\nDELE /in/keep.txt", local("Archive/x.txt"));
    // The path is rejected before sending: the kept file is still on the server and the local file
    // stays in place.
    EXPECT_TRUE(result.contains(" Error #3: the remote path ")) << result.toStdString();
    EXPECT_TRUE(server.has("in/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(local("x.txt")));
}

TEST_F(FtpFailures, AFetchCutOffMidwayLeavesNoPartialFile)
{
    RemoteSite& server = serve(FtpKind::Sftp);
    const QByteArray big(3 * 1024 * 1024, 'z');
    server.holds("out/big.dat", big);
    writeFile(local("big.dat"), "the older file");
    // The proxy closes the connection once 1 MiB of the 3 MiB file has come from the server.
    ProxyThread proxy(server.sftp()->port(), CuttingProxy::Direction::FromServer, {}, 1024 * 1024,
                      CuttingProxy::Cut::Close);
    const quint16 port = proxy.begin();
    ASSERT_NE(port, 0);

    FtpOptions options;
    options.knownHostsFile = knownHostsFor(server, port);
    frmFtp viaProxy(options);
    ASSERT_EQ(viaProxy.LogIn(QStringLiteral("sftp://127.0.0.1:%1").arg(port), server.user(), server.password()), "");

    const QString from = server.remote("out/big.dat");
    const QString result = viaProxy.getFile(from, local("big.dat"), server.remote("out/Archive/big.dat"));
    EXPECT_TRUE(result.startsWith("FTP Error: Function = 'getFile', When Retrieving file from '" + from + "' To '" +
                                  local("big.dat") + "' Error #"))
        << result.toStdString();
    // The older local file survives, and the folder holds no partial or temporary file beside
    // known_hosts.
    EXPECT_EQ(readFile(local("big.dat")), "the older file");
    EXPECT_EQ(QDir(m_site.path()).entryList(QDir::Files), QStringList({"big.dat", "known_hosts"}));
    EXPECT_TRUE(server.has("out/big.dat"));
    // The failed fetch does not move the file into the archive on the server.
    EXPECT_FALSE(server.has("out/Archive/big.dat"));
}

TEST_F(FtpFailures, AServerThatFallsSilentRunsIntoTheTimeLimit)
{
    FtpOptions quick;
    quick.timeLimit = 1s;

    QTcpServer silent;  // the system accepts the connection; nobody ever greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    frmFtp greeted(quick);
    const QString login = greeted.LogIn(QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()), "u", "p");
    // With a one-second limit the greeting never arrives, and login fails with the time-limit
    // error.
    EXPECT_TRUE(login.startsWith("At LogIn Error #28: ")) << login.toStdString();

    RemoteSite& server = serve(FtpKind::Plain);
    server.holds("out/a.txt", "a");
    // This proxy passes everything until the client sends a SIZE command and then stalls, so login
    // succeeds and the file check hangs.
    ProxyThread proxy(server.ftp()->port(), CuttingProxy::Direction::FromClient, "SIZE ", 0,
                      CuttingProxy::Cut::Stall);
    const quint16 port = proxy.begin();
    ASSERT_NE(port, 0);
    frmFtp ftp(quick);
    ASSERT_EQ(ftp.LogIn(QStringLiteral("127.0.0.1:%1").arg(port), server.user(), server.password()), "");
    const QString result = ftp.getFile("/out/a.txt", local("a.txt"), "/out/Archive/a.txt");
    // The stall surfaces in the file check, with the same error number as the missing greeting.
    EXPECT_TRUE(result.startsWith("When Checking for File '/out/a.txt' Error #28: ")) << result.toStdString();
}

TEST_F(FtpFailures, AnSftpTransferThatStopsMovingRunsIntoTheTimeLimit)
{
    RemoteSite& server = serve(FtpKind::Sftp);
    server.holds("out/big.dat", QByteArray(3 * 1024 * 1024, 'z'));
    // After 1 MiB from the server the proxy stops forwarding without closing, so only the time
    // limit ends the transfer.
    ProxyThread proxy(server.sftp()->port(), CuttingProxy::Direction::FromServer, {}, 1024 * 1024,
                      CuttingProxy::Cut::Stall);
    const quint16 port = proxy.begin();
    ASSERT_NE(port, 0);
    FtpOptions options;
    options.knownHostsFile = knownHostsFor(server, port);
    options.timeLimit = 1s;
    frmFtp ftp(options);
    ASSERT_EQ(ftp.LogIn(QStringLiteral("sftp://127.0.0.1:%1").arg(port), server.user(), server.password()), "");
    const QString from = server.remote("out/big.dat");
    const QString result = ftp.getFile(from, local("big.dat"), server.remote("out/Archive/big.dat"));
    EXPECT_TRUE(result.startsWith("FTP Error: Function = 'getFile', When Retrieving file from '" + from + "' To '" +
                                  local("big.dat") + "' Error #28: "))
        << result.toStdString();
    // No local file is left, as none existed before.
    EXPECT_FALSE(QFileInfo::exists(local("big.dat")));
}

TEST_F(FtpFailures, SftpLogInChecksTheServersHostKey)
{
    RemoteSite& server = serve(FtpKind::Sftp);
    const auto logInWith = [&](const QString& knownHosts) {
        FtpOptions options;
        options.knownHostsFile = knownHosts;
        frmFtp ftp(options);
        return ftp.LogIn(server.host(), server.user(), server.password());
    };

    // The server's own known-hosts file lets the login through.
    EXPECT_EQ(logInWith(server.sftp()->knownHostsFile()), "");
    // No known-hosts file at all, and one that does not exist, each fail with their own text.
    EXPECT_EQ(logInWith({}),
              "At LogIn Error #60: no known-hosts file holds the SFTP server's key "
              "(the ini file's [FTP] KNOWNHOSTS names it)");
    EXPECT_EQ(logInWith(local("absent")),
              "At LogIn Error #60: the server's host key is not in the known-hosts file '" + local("absent") + "'");

    // The same address with another key: the server changed, or is not who it says.
    const QByteArray line = readFile(server.sftp()->knownHostsFile()).trimmed();
    // The last eight characters are replaced by a run that differs from them, so the key changes
    // whatever it ended with.
    const QByteArray keyEnd = line.right(8) == "AAAAAAAA" ? "BBBBBBBB" : "AAAAAAAA";
    writeFile(local("changed"), line.chopped(8) + keyEnd + "\n");
    EXPECT_EQ(logInWith(local("changed")),
              "At LogIn Error #60: the server's host key differs from the one in the known-hosts file '" +
                  local("changed") + "'");
}

TEST_F(FtpFailures, TlsLogInChecksTheServersCertificate)
{
    RemoteSite& server = serve(FtpKind::ExplicitTls);
    frmFtp untrusting;  // the test CA is not among the system's
    const QString explicitTls = untrusting.LogIn(server.host(), server.user(), server.password());
    EXPECT_TRUE(explicitTls.startsWith("At LogIn Error #60: ")) << explicitTls.toStdString();
    // The implicit-TLS address fails the same certificate check.
    const QString implicitTls = untrusting.LogIn(server.ftp()->implicitTls(), server.user(), server.password());
    EXPECT_TRUE(implicitTls.startsWith("At LogIn Error #60: ")) << implicitTls.toStdString();

    FtpOptions badCa;
    // A CA file that does not exist fails with its own error rather than a certificate one.
    badCa.caFile = local("none.pem");
    frmFtp misconfigured(badCa);
    const QString noCa = misconfigured.LogIn(server.host(), server.user(), server.password());
    EXPECT_TRUE(noCa.startsWith("At LogIn Error #77: cannot read the CA file '" + local("none.pem") + "'"))
        << noCa.toStdString();
}

TEST_F(FtpFailures, SftpPathsMayNameTheHomeFolder)
{
    RemoteSite& server = serve(FtpKind::Sftp);
    server.holds("out/a.txt", "a");
    frmFtp ftp(server.options());
    ASSERT_EQ(logIn(ftp), "");
    // The folder starts with ~, the SFTP user's home.
    QString folder = "~/out";
    QStringList files;
    ASSERT_EQ(ftp.getList(folder, "*.txt", files), "");
    EXPECT_EQ(files, QStringList({"a.txt"}));
    // getList takes the folder by reference, and these paths are built by appending to what it
    // left there.
    EXPECT_EQ(ftp.getFile(folder + "a.txt", local("a.txt"), folder + "Archive/a.txt"), "");
    EXPECT_TRUE(server.has("out/Archive/a.txt"));
    EXPECT_EQ(readFile(local("a.txt")), "a");
}

}  // namespace
}  // namespace parcelo::test
