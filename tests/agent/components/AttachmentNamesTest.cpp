/*
 * Checks the helpers that turn a received attachment name into a file inside one folder:
 * SafeAttachmentName keeps only the last path part, drops control characters, shortens long names
 * and falls back to "attachment"; NumberedName puts a counter before the last extension;
 * CreateUniqueFile and UniqueFiles pick the first free numbered name and never overwrite an
 * existing file.
 */
#include "agent/components/AttachmentNames.h"

#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace parcelo {
namespace {

struct NameCase {
    const char* name;
    const char* given;
    const char* stored;
};
// Makes gtest show the given name when a case fails.
void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.given << '"'; }

class SafeAttachmentNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeAttachmentNameTest, KeepsTheNameInsideItsFolder)
{
    EXPECT_EQ(SafeAttachmentName(QString::fromUtf8(GetParam().given)), QString::fromUtf8(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeAttachmentNameTest,
    ::testing::Values(NameCase{"Ordinary", "data.zip", "data.zip"},
                      NameCase{"NonAscii", "Größe €.txt", "Größe €.txt"},
                      NameCase{"ParentDirectories", "../../evil", "evil"},
                      NameCase{"AbsolutePath", "/etc/passwd", "passwd"},
                      NameCase{"WindowsPath", "C:\\temp\\..\\x.dat", "x.dat"},
                      NameCase{"OnlyDotDot", "..", "attachment"},
                      NameCase{"OnlyDot", ".", "attachment"},
                      NameCase{"TrailingSlash", "dir/", "attachment"},
                      NameCase{"Empty", "", "attachment"},
                      NameCase{"Blanks", "   ", "attachment"},
                      NameCase{"ControlCharacters", "a\tb\nc.txt", "abc.txt"},
                      NameCase{"HiddenFileStaysInside", ".profile", ".profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeAttachmentName, LongNameIsShortenedKeepingTheExtension)
{
    // 300 "é" take 600 UTF-8 bytes, so with ".zip" the name must be cut to at most 200 bytes while
    // keeping its extension.
    const QString name = SafeAttachmentName(QString(300, QChar(0x00e9)) + QStringLiteral(".zip"));
    EXPECT_LE(name.toUtf8().size(), 200);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".zip")));
}

TEST(NumberedName, NumberGoesBeforeTheLastExtension)
{
    EXPECT_EQ(NumberedName(QStringLiteral("same.zip"), 1), QStringLiteral("same(1).zip"));
    // Only the last extension moves after the number.
    EXPECT_EQ(NumberedName(QStringLiteral("a.tar.gz"), 2), QStringLiteral("a.tar(2).gz"));
    EXPECT_EQ(NumberedName(QStringLiteral("README"), 3), QStringLiteral("README(3)"));
    // A leading dot does not start an extension, so the number goes at the end.
    EXPECT_EQ(NumberedName(QStringLiteral(".profile"), 1), QStringLiteral(".profile(1)"));
}

TEST(CreateUniqueFile, NeverOverwritesAnExistingFile)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("same.zip")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    // same.zip exists, so the first call creates same(1).zip and the second, finding that taken,
    // creates same(2).zip; the existing file keeps its content.
    const auto first = CreateUniqueFile(dir.path(), QStringLiteral("same.zip"));
    const auto second = CreateUniqueFile(dir.path(), QStringLiteral("same.zip"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, dir.filePath(QStringLiteral("same(1).zip")));
    EXPECT_EQ(*second, dir.filePath(QStringLiteral("same(2).zip")));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "keep me");
}

TEST(CreateUniqueFile, MissingFolderGivesNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(CreateUniqueFile(dir.filePath(QStringLiteral("missing")), QStringLiteral("a.txt")).has_value());
}

TEST(UniqueFiles, ReservedNamesAreFreeAndNeverGivenTwice)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath(QStringLiteral("r.csv")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    UniqueFiles names(dir.path());
    // reserve gives free names without creating files and remembers them, so the next reserve and
    // the following create skip them; r(1).csv is therefore still absent.
    EXPECT_EQ(names.reserve(QStringLiteral("r.csv")), dir.filePath(QStringLiteral("r(1).csv")));
    EXPECT_EQ(names.reserve(QStringLiteral("r.csv")), dir.filePath(QStringLiteral("r(2).csv")));
    EXPECT_EQ(names.create(QStringLiteral("r.csv")), dir.filePath(QStringLiteral("r(3).csv")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("r(1).csv"))));
    EXPECT_FALSE(UniqueFiles(dir.filePath(QStringLiteral("missing"))).reserve(QStringLiteral("a")).has_value());
}

TEST(CreateUniqueFile, ALinkThatLeadsNowhereIsATakenName)
{
    QTemporaryDir dir;
    // a.csv is a link to a file that does not exist; it must still count as taken, and creating
    // a(1).csv must not create the link's target.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("a.csv"))));
    EXPECT_EQ(CreateUniqueFile(dir.path(), QStringLiteral("a.csv")), dir.filePath(QStringLiteral("a(1).csv")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
}

}  // namespace
}  // namespace parcelo
