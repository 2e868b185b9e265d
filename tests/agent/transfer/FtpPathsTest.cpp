// The FTP operations' pure helpers: folder and name parts of a path, file
// patterns, and where the ini file's options point.
#include "agent/transfer/FtpOptions.h"
#include "agent/transfer/FtpPaths.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// name becomes the test's suffix, and directory and fileName are the expected results for path.
struct PathCase {
    const char* name;
    const char* path;
    const char* directory;
    const char* fileName;
};

class FtpPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(FtpPaths, SplitIntoFolderAndName)
{
    const PathCase& c = GetParam();
    // The two helpers treat backslashes differently. getDirectory splits after the last '/' and
    // uses a backslash only when no '/' is present. FileNameFromPath splits after '/' alone, so
    // "C:\in\x.zip" comes back whole as its name.
    EXPECT_EQ(parcelo::getDirectory(QString::fromUtf8(c.path)), QString::fromUtf8(c.directory));
    EXPECT_EQ(parcelo::FileNameFromPath(QString::fromUtf8(c.path)), QString::fromUtf8(c.fileName));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FtpPaths,
    ::testing::Values(PathCase{"RemoteFile", "/out/x.zip", "/out/", "x.zip"},
                      PathCase{"NestedRelative", "a/b/c.zip", "a/b/", "c.zip"},
                      PathCase{"NameAlone", "c.zip", "", "c.zip"},
                      PathCase{"FolderOnly", "a/", "a/", ""},
                      PathCase{"Root", "/", "/", ""},
                      PathCase{"BackslashFolder", "C:\\in\\x.zip", "C:\\in\\", "C:\\in\\x.zip"},
                      PathCase{"SlashWinsOverLaterBackslash", "C:\\a/b\\c", "C:\\a/", "b\\c"},
                      PathCase{"TrailingBackslash", "/out\\", "/", "out\\"},
                      PathCase{"Empty", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// matches is the expected result of testing fileName against pattern.
struct PatternCase {
    const char* name;
    const char* fileName;
    const char* pattern;
    bool matches;
};

class FilePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FilePattern, MatchesAsAWindowsListing)
{
    const PatternCase& c = GetParam();
    // Matching is case-insensitive and must cover the whole name, so "a.txt.bak" fails "*.txt".
    // "*.*" and "name.*" also accept names without a dot, and an empty pattern accepts everything.
    // '?' takes exactly one character, and brackets are plain characters.
    EXPECT_EQ(parcelo::MatchesFilePattern(QString::fromUtf8(c.fileName), QString::fromUtf8(c.pattern)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FilePattern,
    ::testing::Values(PatternCase{"Extension", "a.txt", "*.txt", true},
                      PatternCase{"ExtensionIgnoresCase", "B.TXT", "*.txt", true},
                      PatternCase{"OtherExtension", "a.dat", "*.txt", false},
                      PatternCase{"ExtensionMustEnd", "a.txt.bak", "*.txt", false},
                      PatternCase{"StarDotStarMatchesNoExtension", "README", "*.*", true},
                      PatternCase{"StarDotStarMatchesAll", "a.b.c", "*.*", true},
                      PatternCase{"NameDotStarMatchesBareName", "data", "data.*", true},
                      PatternCase{"StarAlone", "anything", "*", true},
                      PatternCase{"EmptyPatternMatchesAll", "a.txt", "", true},
                      PatternCase{"QuestionMarkIsOneCharacter", "a1.txt", "a?.txt", true},
                      PatternCase{"QuestionMarkNeedsACharacter", "a.txt", "a?.txt", false},
                      PatternCase{"StarsBacktrack", "abcbcd.zip", "a*bcd*.zip", true},
                      PatternCase{"Prefix", "ACM0001.z00", "ACM*", true},
                      PatternCase{"PrefixMismatch", "XCM0001.z00", "ACM*", false},
                      PatternCase{"BracketsAreLiteral", "[a].txt", "[a].txt", true},
                      PatternCase{"BracketsAreNoClass", "a.txt", "[a].txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FtpOptions, IniPathsAreTakenRelativeToTheSiteFolder)
{
    QTemporaryDir site;
    const QString ini = QDir(site.path()).filePath(QStringLiteral("Parcelo.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // KNOWNHOSTS is relative and CAFILE is absolute, and no time limit is set, so the default has
    // to apply.
    f.write("[FTP]\nHOSTNAME=sftp://h\nKNOWNHOSTS=keys/known_hosts\n[TLS]\nCAFILE=/etc/site/ca.pem\n");
    // Closing flushes the write before ReadFtpOptions opens the file.
    f.close();
    const parcelo::FtpOptions options = parcelo::ReadFtpOptions(ini);
    // The relative path is resolved against the folder holding the ini file. The absolute one is
    // kept as written.
    EXPECT_EQ(options.knownHostsFile, QDir(site.path()).filePath(QStringLiteral("keys/known_hosts")));
    EXPECT_EQ(options.caFile, "/etc/site/ca.pem");
    EXPECT_EQ(options.timeLimit, parcelo::kFtpTimeLimit);

    // A missing ini file is no error: it gives options with empty paths.
    const parcelo::FtpOptions none = parcelo::ReadFtpOptions(QDir(site.path()).filePath(QStringLiteral("none.ini")));
    EXPECT_TRUE(none.knownHostsFile.isEmpty());
    EXPECT_TRUE(none.caFile.isEmpty());
}

}  // namespace
