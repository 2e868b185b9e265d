// The zip component against real archives: its own, 7-Zip's view of them,
// traditional PKWARE ones made by `zip -P`, and hostile ones made with libzip.
#include "agent/components/XZip.h"
#include "agent/components/ZipOperations.h"
#include "support/QtPrinters.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace parcelo {
namespace {

// Holds a blank and a non-ASCII character, so the password's encoding must agree between two sites
// and on the 7z command line.
const QString kPassword = QStringLiteral("S3cret pässword");

// exitCode stays -1 on timeout or crash, so these never pass as exit code 0.
struct ToolResult {
    int exitCode = -1;
    QString output;
};

// Runs an external tool with stderr merged into stdout, so the output carries its error text.
// After 60 s it is killed, given 5 s to end, and the default result {-1, ""} is returned. An
// abnormal exit also reports -1, since exitCode is only meaningful on a normal exit.
ToolResult RunTool(const QString& program, const QStringList& arguments, const QString& workDir = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// A site's zip component with the run log it writes to.
struct Site {
    // Members are built in declaration order, so zip and log exist before operations takes zip and
    // a callback that appends each line to log.
    explicit Site(const QString& password = kPassword)
        : operations(zip, password, [this](const QString& line) { log << line; })
    {
    }
    XZip zip;
    QStringList log;
    ZipOperations operations;
};

class ZipTest : public ::testing::Test {
public:
    [[nodiscard]] QString path(const QString& relative) const { return m_dir.filePath(relative); }

    QString writeFile(const QString& relative, const QByteArray& content)
    {
        const QString file = path(relative);
        // Creates the parent folders that relative paths such as "out/..." or "legacy/..." need.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return file;
    }

    // A file that cannot be opened reads as empty, so it compares equal to empty content.
    [[nodiscard]] static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    [[nodiscard]] QStringList filesIn(const QString& relative) const
    {
        // Sorted by name, so comparisons with fixed lists do not depend on the order the file
        // system returns.
        return QDir(path(relative)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Content with every byte value and no short period, so damage shows.
    [[nodiscard]] static QByteArray sampleContent()
    {
        // 300000 bytes. For example, i = 0 gives 0, i = 1 gives 7919 & 0xff = 239, and i = 256
        // gives 0 + 1 = 1. The i / 256 term shifts each block of 256, so no short pattern repeats.
        QByteArray data;
        for (int i = 0; i < 300000; ++i)
            data.append(static_cast<char>((i * 7919 + i / 256) & 0xff));
        return data;
    }

    // An archive holding `entries` (name, content) stored as given, unencrypted.
    QString makeArchive(const QString& relative, const QList<std::pair<QByteArray, QByteArray>>& entries)
    {
        const QString file = path(relative);
        int error = 0;
        // ZIP_TRUNCATE replaces any archive already at the path. encodeName converts the path to
        // the local file-name encoding that libzip's C API takes.
        zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        for (const auto& [name, content] : entries) {
            // The buffer is borrowed, not copied (freep 0). libzip reads it when zip_close writes
            // the archive, which happens while `entries` is still alive.
            zip_source_t* source = zip_source_buffer(archive, content.constData(), content.size(), 0);
            // ZIP_FL_ENC_RAW stores each name byte for byte, so names such as "..\\x" or "C:\\x"
            // reach the archive unchanged. zip_file_add returns the new index, or -1 on failure.
            EXPECT_GE(zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_RAW), 0) << name.constData();
        }
        // The archive is only written to disk here.
        EXPECT_EQ(zip_close(archive), 0);
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(ZipTest, AnotherSiteWithTheSamePasswordUnzipsWhatZipFileMade)
{
    const QByteArray content = sampleContent();
    // The name has a blank and an umlaut, so the stored entry name must survive the round trip.
    const QString source = writeFile(QStringLiteral("out/Daten Übersicht.csv"), content);
    const QString archive = path(QStringLiteral("out/Att00042.z00"));

    Site sender;
    EXPECT_TRUE(sender.operations.ZipFile(source, archive).ok());
    // A successful zip logs exactly these two lines and nothing else.
    EXPECT_EQ(sender.log, QStringList({QStringLiteral("File in to zip ") + source,
                                       QStringLiteral("File Out for zip ") + archive}));

    Site receiver;
    // "in" does not exist yet; the unzip creates it.
    receiver.operations.UnzipProcessMove(archive, path(QStringLiteral("in")));
    // A successful unzip logs only its opening line.
    EXPECT_EQ(receiver.log, QStringList{QStringLiteral("Unzipping File ...")});
    EXPECT_EQ(filesIn(QStringLiteral("in")), QStringList{QStringLiteral("Daten Übersicht.csv")});
    EXPECT_EQ(readFile(path(QStringLiteral("in/Daten Übersicht.csv"))), content);
}

TEST_F(ZipTest, SevenZipOpensTheArchiveWithThePasswordAndNotWithout)
{
    const QByteArray content = sampleContent();
    const QString source = writeFile(QStringLiteral("report.txt"), content);
    const QString archive = path(QStringLiteral("Att00001.z00"));
    Site sender;
    EXPECT_TRUE(sender.operations.ZipFile(source, archive).ok());

    // In the 7z technical listing (-slt), the Method line shows the encryption used.
    const ToolResult listing = RunTool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    EXPECT_TRUE(listing.output.contains(QStringLiteral("Method = AES-256"))) << listing.output.toStdString();

    // 7z takes the password and the output folder glued to the switch, with no blank.
    const ToolResult test = RunTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-p") + kPassword, archive});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString();
    const ToolResult wrong = RunTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-pwrong"), archive});
    EXPECT_NE(wrong.exitCode, 0);

    const ToolResult extract = RunTool(QStringLiteral("7z"),
        {QStringLiteral("x"), QStringLiteral("-p") + kPassword, QStringLiteral("-o") + path(QStringLiteral("x")), archive});
    ASSERT_EQ(extract.exitCode, 0) << extract.output.toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("x/report.txt"))), content);
}

TEST_F(ZipTest, AWrongPasswordFailsCleanlyAndLeavesNoFile)
{
    const QString archive = path(QStringLiteral("Att00002.z00"));
    Site sender;
    EXPECT_TRUE(sender.operations.ZipFile(writeFile(QStringLiteral("a.txt"), sampleContent()), archive).ok());

    // Same archive, different password.
    Site receiver(QStringLiteral("not the password"));
    receiver.operations.UnzipProcessMove(archive, path(QStringLiteral("in")));
    // The opening line, then one error line that names the failing entry.
    ASSERT_EQ(receiver.log.size(), 2);
    EXPECT_EQ(receiver.log.at(0), QStringLiteral("Unzipping File ..."));
    EXPECT_TRUE(receiver.log.at(1).startsWith(QStringLiteral("Error During Unzip Wrong password for the archive ("))) << receiver.log.at(1).toStdString();
    EXPECT_TRUE(receiver.log.at(1).contains(QStringLiteral("a.txt")));
    // Nothing, not even a partial file, is left in the destination.
    EXPECT_EQ(filesIn(QStringLiteral("in")), QStringList());
}

TEST_F(ZipTest, TraditionallyEncryptedArchivesOpen)
{
    const QByteArray content = sampleContent();
    writeFile(QStringLiteral("legacy/old.dat"), content);
    const QString archive = path(QStringLiteral("legacy.zip"));
    // Run inside "legacy", so the entry is stored as "old.dat" without its folder. -P encrypts it
    // with the traditional zip cipher.
    const ToolResult made = RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                                                            archive, QStringLiteral("old.dat")},
                                    path(QStringLiteral("legacy")));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    Site receiver(QStringLiteral("pw"));
    receiver.operations.UnzipProcessMove(archive, path(QStringLiteral("in")));
    EXPECT_EQ(receiver.log, QStringList{QStringLiteral("Unzipping File ...")});
    EXPECT_EQ(readFile(path(QStringLiteral("in/old.dat"))), content);

    Site stranger(QStringLiteral("wrong"));
    stranger.operations.UnzipProcessMove(archive, path(QStringLiteral("other")));
    ASSERT_EQ(stranger.log.size(), 2);
    // The wrong password is also refused for this cipher.
    EXPECT_TRUE(stranger.log.at(1).startsWith(QStringLiteral("Error During Unzip "))) << stranger.log.at(1).toStdString();
    EXPECT_EQ(filesIn(QStringLiteral("other")), QStringList());
}

TEST_F(ZipTest, AReceivedFileNeverReplacesAnotherAndTheRenameIsAWarning)
{
    Site sender;
    const QString archive = path(QStringLiteral("Att00003.z00"));
    EXPECT_TRUE(sender.operations.ZipFile(writeFile(QStringLiteral("data.csv"), "new"), archive).ok());
    // data.csv and data(1).csv are both taken, so the received data.csv must take the next free
    // suffix, (2).
    writeFile(QStringLiteral("in/data.csv"), "first");
    writeFile(QStringLiteral("in/data(1).csv"), "second");

    Site receiver;
    receiver.operations.UnzipProcessMove(archive, path(QStringLiteral("in")));
    // The rename is logged as a warning line carrying the count 1 and is not an error; both
    // earlier files keep their content.
    EXPECT_EQ(receiver.log, QStringList({QStringLiteral("Unzipping File ..."), QStringLiteral("XzIp Worning : 1")}));
    EXPECT_EQ(readFile(path(QStringLiteral("in/data.csv"))), QByteArray("first"));
    EXPECT_EQ(readFile(path(QStringLiteral("in/data(1).csv"))), QByteArray("second"));
    EXPECT_EQ(readFile(path(QStringLiteral("in/data(2).csv"))), QByteArray("new"));
}

TEST_F(ZipTest, MissingInputsAreLoggedAndNothingIsWritten)
{
    Site site;
    // A missing archive logs only the opening line and creates no destination folder.
    site.operations.UnzipProcessMove(path(QStringLiteral("gone.z00")), path(QStringLiteral("in")));
    EXPECT_EQ(site.log, QStringList{QStringLiteral("Unzipping File ...")});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("in"))));

    site.log.clear();
    const QString source = path(QStringLiteral("gone.txt"));
    const QString archive = path(QStringLiteral("Att00004.z00"));
    const Status zipped = site.operations.ZipFile(source, archive);
    EXPECT_EQ(zipped.number(), static_cast<int>(ZipResult::SourceMissing));
    // A failed zip also logs its error under the "Error During Unzip" prefix, with the source path
    // in parentheses.
    EXPECT_EQ(site.log, QStringList({QStringLiteral("File in to zip ") + source, QStringLiteral("File Out for zip ") + archive,
                                     QStringLiteral("Error During Unzip The file to zip cannot be read (") + source + QLatin1Char(')')}));
    EXPECT_FALSE(QFileInfo::exists(archive));
}

TEST_F(ZipTest, ResetClearsWhatTheLastOperationSet)
{
    // SetDefaultProperties sets the password and empties the three paths, so a following Unzip has
    // nothing to process.
    XZip zip;
    zip.setFileToProcess(QStringLiteral("/a"));
    zip.setArchiveName(QStringLiteral("/b"));
    zip.setDestinationFolder(QStringLiteral("/c"));
    zip.SetDefaultProperties(QStringLiteral("pw"));
    EXPECT_EQ(zip.password(), QStringLiteral("pw"));
    EXPECT_TRUE(zip.fileToProcess().isEmpty());
    EXPECT_TRUE(zip.archiveName().isEmpty());
    EXPECT_TRUE(zip.destinationFolder().isEmpty());
    EXPECT_EQ(zip.Unzip(), static_cast<int>(ZipResult::NothingToProcess));
}

// name becomes the test-name suffix; entryName is the raw name stored in the archive.
struct HostileEntry {
    const char* name;
    QByteArray entryName;
};
// Lets gtest print the entry name when a case fails.
void PrintTo(const HostileEntry& entry, std::ostream* os) { *os << entry.entryName.constData(); }

class HostileEntryTest : public ZipTest, public ::testing::WithParamInterface<HostileEntry> {};

TEST_P(HostileEntryTest, IsRefusedAndNothingIsWritten)
{
    // A harmless entry comes first, yet nothing is written, so every name is checked before any
    // entry is extracted.
    const QString archive = makeArchive(QStringLiteral("hostile.zip"),
                                        {{"harmless.txt", "ok"}, {GetParam().entryName, "owned"}});
    XZip zip;
    zip.SetDefaultProperties({});
    zip.setArchiveName(archive);
    zip.setDestinationFolder(path(QStringLiteral("site/in/")));
    const int result = zip.Unzip();
    EXPECT_EQ(result, static_cast<int>(ZipResult::UnsafeEntryName));
    // The description names the refused entry.
    EXPECT_TRUE(zip.GetErrorDescription(0, result).contains(QString::fromUtf8(GetParam().entryName)));
    EXPECT_EQ(filesIn(QStringLiteral("site/in")), QStringList());
    // A "../x" from site/in/ would land in site, and "a/../../x" would land one level higher, in
    // the temporary folder itself, where only hostile.zip may remain.
    EXPECT_EQ(filesIn(QStringLiteral("site")), QStringList());
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("hostile.zip")});
}

// Names each instance after param.name, for example
// HostileEntryTest.IsRefusedAndNothingIsWritten/ParentFolder.
INSTANTIATE_TEST_SUITE_P(Names, HostileEntryTest,
    ::testing::Values(HostileEntry{"ParentFolder", "../x"}, HostileEntry{"DeepParent", "a/../../x"},
                      HostileEntry{"Absolute", "/tmp/parcelo-zip-x"}, HostileEntry{"BackslashParent", "..\\x"},
                      HostileEntry{"DriveLetter", "C:\\x"}, HostileEntry{"ParentFolderEntry", "../"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZipTest, EntriesInFoldersLandAsPlainFilesInTheDestination)
{
    // A folder entry with no data, a "./" inside a path, and a backslash used as a separator. Each
    // must land as its base name, and the folder entry writes nothing.
    const QString archive = makeArchive(QStringLiteral("nested.zip"),
                                        {{"sub/", ""}, {"sub/./inner.txt", "inner"}, {"a\\b/deep.txt", "deep"}});
    // A link in the destination that points elsewhere is never a way out.
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    QDir().mkpath(path(QStringLiteral("linked")));
    // linked/sub points at elsewhere. An entry written under its folder path "sub/" would go
    // through the link and out of the destination.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("linked/sub"))));

    XZip zip;
    zip.SetDefaultProperties({});
    zip.setArchiveName(archive);
    zip.setDestinationFolder(path(QStringLiteral("in")));
    EXPECT_EQ(zip.Unzip(), 0);
    // Only the two base names are present; no "sub" or "a" folder was made.
    EXPECT_EQ(QDir(path(QStringLiteral("in"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("deep.txt"), QStringLiteral("inner.txt")}));
    EXPECT_EQ(readFile(path(QStringLiteral("in/inner.txt"))), QByteArray("inner"));
    EXPECT_EQ(readFile(path(QStringLiteral("in/deep.txt"))), QByteArray("deep"));

    // The same XZip keeps its archive name, so only the destination changes for the second run.
    zip.setDestinationFolder(path(QStringLiteral("linked")));
    EXPECT_EQ(zip.Unzip(), 0);
    EXPECT_EQ(readFile(path(QStringLiteral("linked/inner.txt"))), QByteArray("inner"));
    // Nothing went through the link into elsewhere.
    EXPECT_EQ(filesIn(QStringLiteral("elsewhere")), QStringList());
}

TEST_F(ZipTest, AnEmptyDestinationFolderIsRefusedNotTakenForTheRoot)
{
    Site sender;
    const QString archive = path(QStringLiteral("Att00005.z00"));
    ASSERT_TRUE(sender.operations.ZipFile(writeFile(QStringLiteral("root.txt"), "x"), archive).ok());
    Site site;
    // An empty destination is refused with NothingToProcess before anything is extracted.
    EXPECT_EQ(site.operations.UnzipProcessMove(archive, QString()), static_cast<int>(ZipResult::NothingToProcess));
    // value(1) gives an empty string if fewer than two lines were logged, so a missing line fails
    // the comparison instead of reading out of range.
    EXPECT_EQ(site.log.value(1), QStringLiteral("Error During Unzip Nothing to process (no archive name or no destination folder)"));
    // Nothing was written to the file system root.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/root.txt")));
}

TEST_F(ZipTest, AFolderWhereTheArchiveWasExpectedIsReportedAsSuch)
{
    // A folder, not a file, sits at the archive's path.
    QDir().mkpath(path(QStringLiteral("attach/Att00001.z00")));
    Site site;
    EXPECT_EQ(site.operations.UnzipProcessMove(path(QStringLiteral("attach/Att00001.z00")), path(QStringLiteral("in"))),
              static_cast<int>(ZipResult::CannotOpenArchive));
    EXPECT_EQ(site.log, QStringList({QStringLiteral("Unzipping File ..."),
                                     QStringLiteral("Error During Unzip The archive cannot be opened (") +
                                         path(QStringLiteral("attach/Att00001.z00")) +
                                         QStringLiteral(": a folder, not an archive)")}));
}

}  // namespace
// An archive past the unzip limits: refused before a byte is written, the
// archive left as it was.
struct Oversized {
    const char* name;
    // Builds the archive in the test's temporary folder and returns its path.
    std::function<QString(ZipTest&)> make;  // the archive
    // Passed to setUnzipLimits before the unzip.
    UnzipLimits limits;
    // The result Unzip must return.
    ZipResult result;
    const char* reason;  // part of the description
};
// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const Oversized& o, std::ostream* os) { *os << o.name; }

// Sets the sizes that the local and central headers of every entry declare,
// as a hostile archive can.
void Declare(const QString& archive, quint32 size)
{
    // Patches the uncompressed-size field of each local header (offset 22 after PK\3\4) and each
    // central directory header (offset 24 after PK\1\2), little-endian. For example, 1000 is
    // written as E8 03 00 00. The file keeps its length, so it is rewritten in place.
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const auto put = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // Each search resumes just past the signature it found.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
        put(at + 22, size);
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
        put(at + 24, size);
    // readAll left the position at the end, so it is reset to overwrite the file from the start.
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class OversizedArchive : public ZipTest, public ::testing::WithParamInterface<Oversized> {};

TEST_P(OversizedArchive, IsRefusedBeforeAnythingIsWritten)
{
    const Oversized& o = GetParam();
    const QString archive = o.make(*this);
    // Kept to show the archive is byte for byte unchanged after the refusal.
    const QByteArray before = readFile(archive);
    XZip zip;
    zip.setUnzipLimits(o.limits);
    zip.SetDefaultProperties({});
    zip.setArchiveName(archive);
    zip.setDestinationFolder(path(QStringLiteral("in")));
    const int result = zip.Unzip();
    EXPECT_EQ(result, static_cast<int>(o.result));
    EXPECT_TRUE(zip.GetErrorDescription(0, result).contains(QString::fromUtf8(o.reason)))
        << zip.GetErrorDescription(0, result).toStdString();
    // The destination holds no entries of any kind; a destination that was never created lists
    // none either.
    EXPECT_EQ(QDir(path(QStringLiteral("in"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(readFile(archive), before);
}

constexpr qint64 kMiB = 1024 * 1024;

// Fields in the order bytes, entries, margin. Leaving entries out keeps the default entry cap;
// leaving margin out asks for no free space beyond the data.
UnzipLimits Limits(qint64 bytes, qint64 entries = UnzipLimits{}.entries, qint64 margin = 0)
{
    return {bytes, entries, margin};
}

// Each case stays below one limit and passes another. 2 MiB of zeros compresses small but inflates
// past 1 MiB. Three entries of 400 KiB are each under 1 MiB, but together make 1228800 bytes, more
// than 1048576. Two entries declaring 3221225472 bytes each total 6 GiB, past the default
// 4294967296. Entries 0 to 10000 inclusive make 10001, one past 10000. 4 MiB declared as 1000
// bytes is a data error naming the entry. A margin of 2^60 bytes leaves the folder room for 0.
INSTANTIATE_TEST_SUITE_P(
    Limits, OversizedArchive,
    ::testing::Values(
        Oversized{"OneEntryInflatesPastTheLimit",
                  [](ZipTest& t) { return t.makeArchive(QStringLiteral("bomb.zip"), {{"zeros.bin", QByteArray(2 * kMiB, '\0')}}); },
                  Limits(kMiB), ZipResult::TooLarge, "The archive expands past the limit"},
        Oversized{"SeveralEntriesTogetherPastTheLimit",
                  [](ZipTest& t) {
                      return t.makeArchive(QStringLiteral("three.zip"), {{"a", QByteArray(400 * 1024, 'a')},
                                                                          {"b", QByteArray(400 * 1024, 'b')},
                                                                          {"c", QByteArray(400 * 1024, 'c')}});
                  },
                  Limits(kMiB), ZipResult::TooLarge, "more than the 1048576 bytes allowed"},
        Oversized{"DeclaresMoreThanTheDefaultCap",
                  [](ZipTest& t) {
                      const QString a = t.makeArchive(QStringLiteral("claims.zip"), {{"a", "x"}, {"b", "y"}});
                      Declare(a, 3u * 1024 * 1024 * 1024);  // 6 GiB in two entries
                      return a;
                  },
                  UnzipLimits{}, ZipResult::TooLarge, "more than the 4294967296 bytes allowed"},
        Oversized{"MoreEntriesThanTheDefaultLimit",
                  [](ZipTest& t) {
                      QList<std::pair<QByteArray, QByteArray>> entries;
                      for (int i = 0; i <= 10000; ++i)
                          entries.append({QByteArray::number(i), QByteArray()});
                      return t.makeArchive(QStringLiteral("many.zip"), entries);
                  },
                  UnzipLimits{}, ZipResult::TooLarge, "10001 entries, more than the 10000 allowed"},
        Oversized{"InflatesPastWhatItDeclares",
                  [](ZipTest& t) {
                      const QString a = t.makeArchive(QStringLiteral("liar.zip"), {{"zeros.bin", QByteArray(4 * kMiB, '\0')}});
                      Declare(a, 1000);
                      return a;
                  },
                  UnzipLimits{}, ZipResult::DataError, "zeros.bin"},
        Oversized{"MoreThanTheDestinationHasRoomFor",
                  [](ZipTest& t) { return t.makeArchive(QStringLiteral("fits.zip"), {{"a.csv", "small"}}); },
                  Limits(kMiB, 10, qint64(1) << 60), ZipResult::CannotCreateFile, "the folder has room for 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace parcelo
