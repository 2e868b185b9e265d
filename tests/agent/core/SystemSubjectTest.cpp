// Subject layouts and local path helpers: pure functions, one row per case.
#include "agent/core/LocalFiles.h"
#include "agent/core/SystemSubject.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parcelo;

namespace {

// A fixed packing time, so the date and time fields of the expected subjects are known: 20261205
// and 15:42, with the seconds not shown.
const QDateTime kPacked(QDate(2026, 12, 5), QTime(15, 42, 30));

TEST(SystemSubject, DataAndAcknowledgementSubjectsKeepTheirPositions)
{
    // The prefix is cut to 6 characters, then come DAT, the partner cut to 3, the date as
    // yyyyMMdd, the time as hh:mm and the file name. The reference is the 8 characters after the
    // kind: the partner plus the start of the date.
    const QString data = DataSubject("PARTNRX", "ACME", kPacked, "a.txt");
    EXPECT_EQ(data, "PARTNRDATACM2026120515:42a.txt");
    EXPECT_EQ(SubjectKind(data), "DAT");
    EXPECT_EQ(SubjectReference(data), "ACM20261");

    const QDateTime answered(QDate(2026, 12, 6), QTime(8, 5));
    // An acknowledgement keeps the prefix and the 8-character reference, puts FA_ as its kind and
    // adds the answer's date and time. When a packing time is given, that time is appended too,
    // and kind and reference still read from the same positions.
    EXPECT_EQ(AckSubject(data, answered, {}), "PARTNRFA_ACM2026120261206" "08:05");
    EXPECT_EQ(AckSubject(data, answered, kPacked), "PARTNRFA_ACM202612026120608:05" "2026120515:42");
    EXPECT_EQ(SubjectKind(AckSubject(data, answered, {})), "FA_");
    EXPECT_EQ(SubjectReference(AckSubject(data, answered, {})), "ACM20261");
}

TEST(SystemSubject, ShortPrefixesMoveTheLaterFieldsLeft)
{
    // Nothing is padded: a 3-character prefix and a 2-character partner shift every later field
    // left.
    EXPECT_EQ(DataSubject("PRT", "AC", kPacked, "x"), "PRTDATAC2026120515:42x");
}

struct PathCase {
    const char* name;
    const char* path;
    const char* withSlash;
    const char* fileName;
};

class LocalPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(LocalPaths, TrailingSlashAndFileName)
{
    EXPECT_EQ(AddTrailingSlash(GetParam().path), GetParam().withSlash);
    EXPECT_EQ(AddTrailingBackslash(GetParam().path), GetParam().withSlash);
    EXPECT_EQ(FileNameFromLocalPath(GetParam().path), GetParam().fileName);
}

// In every row AddTrailingSlash and AddTrailingBackslash agree. Both trim blanks, leave an empty
// path empty and treat a path ending in a backslash as already ended. FileNameFromLocalPath does
// not trim and splits only on '/', so a backslash path comes back whole.
INSTANTIATE_TEST_SUITE_P(Cases, LocalPaths,
                         ::testing::Values(PathCase{"Folder", "/data/out", "/data/out/", "out"},
                                           PathCase{"EndsInSlash", "/data/out/", "/data/out/", ""},
                                           PathCase{"Blanks", "  /data/out  ", "/data/out/", "out  "},
                                           PathCase{"Empty", "", "", ""},
                                           PathCase{"BareName", "a.txt", "a.txt/", "a.txt"},
                                           PathCase{"Backslash", "C:\\in\\", "C:\\in\\", "C:\\in\\"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteFileIfExists, SaysWhetherThereWasAFileAndWhyItStays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    EXPECT_FALSE(DeleteFileIfExists(path).existed);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const DeleteResult deleted = DeleteFileIfExists(path);
    EXPECT_TRUE(deleted.existed);
    EXPECT_TRUE(deleted.status.ok());
    EXPECT_FALSE(QFile::exists(path));

    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // A folder at the path counts as existing, but it is not removed and the status is not ok.
    const DeleteResult folder = DeleteFileIfExists(dir.filePath("sub"));
    EXPECT_TRUE(folder.existed);
    EXPECT_FALSE(folder.status.ok());
    EXPECT_TRUE(QFileInfo(dir.filePath("sub")).isDir());
}

}  // namespace
