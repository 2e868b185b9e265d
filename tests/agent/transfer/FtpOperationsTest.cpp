// frmFtp's operations against a real server of each kind: plaintext FTP,
// FTP with AUTH TLS, implicit FTPS and SFTP.
#include "RemoteSite.h"
#include "agent/transfer/frmFtp.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo::test {
namespace {

// Every byte value, with line ends: a transfer in text mode would change it.
QByteArray binaryContent(int repeats)
{
    // Each block is the 256 byte values 0 to 255 plus four line-end bytes, so 260 bytes; with 2000
    // repeats that gives 520000 bytes.
    QByteArray block;
    for (int i = 0; i < 256; ++i)
        block.append(static_cast<char>(i));
    block.append("\r\n\n\r");
    return block.repeated(repeats);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing file fails any comparison
    // with non-empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    // A fatal assertion here only returns from this helper; the test still counts as failed but
    // runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
}

class FtpOperations : public ::testing::TestWithParam<FtpKind> {
protected:
    void SetUp() override
    {
        // The server must start before the frmFtp is built, because options() hands it the
        // server's CA or known-hosts file. Members are built in declaration order, so server
        // exists before host.
        const QString error = server.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        host = std::make_unique<frmFtp>(server.options());
    }

    // Returns an empty string on success and the error text otherwise, as the tests compare.
    QString logIn() { return ftp().LogIn(server.host(), server.user(), server.password()); }
    frmFtp& ftp() { return *host; }
    // Local paths lie under the fixture's temporary folder, which QTemporaryDir removes when the
    // fixture is destroyed.
    [[nodiscard]] QString local(const QString& relative) const { return QDir(site.path()).filePath(relative); }

    RemoteSite server{GetParam()};
    std::unique_ptr<frmFtp> host;  // made once the server's CA and key exist
    QTemporaryDir site;
};

TEST_P(FtpOperations, FetchesTheListedFilesAndArchivesThemOnTheServer)
{
    const QByteArray big = binaryContent(2000);  // about 0.5 MiB
    server.holds("out/a.txt", big);
    // The upper-case extension checks that "*.txt" ignores case, and c.dat checks that other
    // extensions are left out.
    server.holds("out/b.TXT", "second\r\n");
    server.holds("out/c.dat", "not matched");

    ASSERT_EQ(logIn(), "");
    EXPECT_TRUE(ftp().isConnected());
    // Indexed by the FtpKind value, so the order must stay Plain, ExplicitTls, ImplicitTls, Sftp.
    const char* security[] = {"plaintext", "AUTH TLS", "implicit TLS", "SSH"};
    EXPECT_EQ(ftp().securityName(), security[static_cast<int>(GetParam())]);

    // The folder is padded with spaces and has no trailing slash. getList writes back through the
    // reference a trimmed path ending in '/', as the next checks show.
    QString folder = "  " + server.remote("out") + "  ";
    // The list starts non-empty to show that getList appends to it rather than replacing it.
    // takeFirst drops that entry before sorting.
    QStringList files = {"kept"};
    ASSERT_EQ(ftp().getList(folder, "*.txt", files), "");
    EXPECT_EQ(folder, server.remote("out/"));
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files.takeFirst(), "kept");
    files.sort();
    EXPECT_EQ(files, QStringList({"a.txt", "b.TXT"}));

    // The Archive folder was never seeded, so the archiving step of getFile has to work when it is
    // absent. Each fetch also removes the source from out/.
    for (const QString& name : files)
        EXPECT_EQ(ftp().getFile(folder + name, local(name), folder + "Archive/" + name), "");
    EXPECT_EQ(ftp().LogOut(), "");
    EXPECT_FALSE(ftp().isConnected());

    EXPECT_EQ(readFile(local("a.txt")), big);
    EXPECT_EQ(readFile(local("b.TXT")), "second\r\n");
    EXPECT_EQ(server.content("out/Archive/a.txt"), big);
    EXPECT_TRUE(server.has("out/Archive/b.TXT"));
    EXPECT_FALSE(server.has("out/a.txt"));
    EXPECT_FALSE(server.has("out/b.TXT"));
    EXPECT_TRUE(server.has("out/c.dat"));
}

TEST_P(FtpOperations, AFileFetchedAgainReplacesItsArchivedCopy)
{
    // A copy already sits at the archive path, so the fetch must overwrite it, not fail on it.
    server.holds("out/daily.txt", "today");
    server.holds("out/Archive/daily.txt", "yesterday");
    ASSERT_EQ(logIn(), "");
    const QString from = server.remote("out/daily.txt");
    EXPECT_EQ(ftp().getFile(from, local("daily.txt"), server.remote("out/Archive/daily.txt")), "");
    EXPECT_EQ(readFile(local("daily.txt")), "today");
    EXPECT_EQ(server.content("out/Archive/daily.txt"), "today");
    EXPECT_FALSE(server.has("out/daily.txt"));
}

TEST_P(FtpOperations, StoresAFileAndMovesTheLocalCopyToItsArchive)
{
    // An empty remote folder is reported as not found (see the empty-folder checks below), so the
    // target folder gets one entry before the upload.
    server.holds("in/earlier.txt", "an entry, so the folder lists");
    const QByteArray content = binaryContent(50);
    writeFile(local("x.bin"), content);

    ASSERT_EQ(logIn(), "");
    // The local Archive folder does not exist yet. putFile moves the local file there after the
    // upload.
    EXPECT_EQ(ftp().putFile(local("x.bin"), server.remote("in/x.bin"), local("Archive/x.bin")), "");
    EXPECT_EQ(server.content("in/x.bin"), content);
    EXPECT_FALSE(QFileInfo::exists(local("x.bin")));
    EXPECT_EQ(readFile(local("Archive/x.bin")), content);
}

TEST_P(FtpOperations, AWrongPasswordFailsAtLogIn)
{
    const QString result = ftp().LogIn(server.host(), server.user(), "wrong");
    // The wrong password must give a single-line message that starts with this exact prefix.
    EXPECT_TRUE(result.startsWith("At LogIn Error #67: ")) << result.toStdString();
    EXPECT_FALSE(result.contains('\n'));
    EXPECT_FALSE(ftp().isConnected());
    // After a failed log-in, any transfer returns this fixed text instead of trying the server.
    EXPECT_EQ(ftp().getFile(server.remote("out/a.txt"), local("a.txt"), server.remote("out/Archive/a.txt")),
              "FTP Error: Not Connected to Host");
}

TEST_P(FtpOperations, MissingFilesAndFoldersGiveTheirTexts)
{
    server.holds("out/a.txt", "a");
    server.holdsFolder("empty");
    writeFile(local("x.bin"), "x");
    ASSERT_EQ(logIn(), "");

    const QString none = server.remote("out/none.txt");
    EXPECT_EQ(ftp().getFile(none, local("none.txt"), server.remote("out/Archive/none.txt")),
              "FTP Error: Function = 'getFile', File '" + none + "' not found");
    // A failed fetch leaves no partial or empty local file behind.
    EXPECT_FALSE(QFileInfo::exists(local("none.txt")));

    QStringList files = {"kept"};
    QString missing = server.remote("nowhere");
    EXPECT_EQ(ftp().getList(missing, "*.*", files),
              "FTP Error: Function = 'getList', Directory '" + server.remote("nowhere/") + "' not Found");
    QString empty = server.remote("empty/");
    EXPECT_EQ(ftp().getList(empty, "*.*", files),
              "FTP Error: Function = 'getList', Directory '" + server.remote("empty/") + "' not Found");
    QString out = server.remote("out");
    // No file matching is not an error: the result is empty and the list keeps its old entries.
    EXPECT_EQ(ftp().getList(out, "*.zip", files), "");
    EXPECT_EQ(files, QStringList({"kept"}));

    EXPECT_EQ(ftp().putFile(local("x.bin"), server.remote("nowhere/x.bin"), local("Archive/x.bin")),
              "FTP Error: Function = 'putFile', Directory '" + server.remote("nowhere/") + "' not Found");
    EXPECT_EQ(ftp().putFile(local("x.bin"), server.remote("empty/x.bin"), local("Archive/x.bin")),
              "FTP Error: Function = 'putFile', Directory '" + server.remote("empty/") + "' not Found");
    // A failed upload neither moves the local file to its archive nor leaves a copy on the server.
    EXPECT_TRUE(QFileInfo::exists(local("x.bin")));
    EXPECT_FALSE(server.has("empty/x.bin"));
}

// Tests are named by KindName, for example Kinds/FtpOperations.AWrongPasswordFailsAtLogIn/Sftp.
INSTANTIATE_TEST_SUITE_P(Kinds, FtpOperations,
                         ::testing::Values(FtpKind::Plain, FtpKind::ExplicitTls, FtpKind::ImplicitTls, FtpKind::Sftp),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace parcelo::test
