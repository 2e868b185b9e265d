/*
 * Tests the ini writer: WithIniValues takes a file's bytes, sets the given keys in one section and
 * returns the new bytes, and WriteIniValues does the same to a file on disk. The byte cases
 * require exact output, so every line, line end and byte order mark the writer does not own must
 * come out as it went in. The file tests read the result back through the same reader the
 * application uses and check the file's permissions and the error for a folder that does not
 * exist.
 */
#include "common/app/IniFile.h"
#include "common/app/IniWriter.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace parcelo {
namespace {

// before is the file's content, entries are set in the FTP section, and after is the exact
// expected output.
struct WriterCase {
    const char* name;
    const char* before;
    QList<IniEntry> entries;
    const char* after;
};

void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

class WithIniValuesTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WithIniValuesTest, SetsTheKeysAndKeepsEveryOtherByte)
{
    const WriterCase& c = GetParam();
    // Compared as bytes, so a changed line end or blank fails the case.
    EXPECT_EQ(WithIniValues(QByteArray(c.before), QStringLiteral("FTP"), c.entries), QByteArray(c.after));
}

// Rules shown by these cases: only the value of a matched key is replaced, keeping the name's
// spelling and its separator ("HostName = ", "password: ") and dropping a trailing comment; a
// missing key goes after the section's last line; a missing section goes at the end with the
// file's own line end; later copies of the key and indented lines after it are dropped;
// "h\r\n[Evil]" becomes "h  [Evil]", one blank per break, so a value cannot start a new section.
INSTANTIATE_TEST_SUITE_P(
    Files, WithIniValuesTest,
    ::testing::Values(
        WriterCase{"ReplacesOnlyTheValue",
                   "; written by hand\r\n[General]\r\nX=1\r\n\r\n[FTP]\r\nHostName = old.example ; main\r\n"
                   "USERNAME=bob\r\n\r\n[TLS]\r\nCAFILE=/etc/ca.pem\r\n",
                   {{"HOSTNAME", "ftp.example.org"}},
                   "; written by hand\r\n[General]\r\nX=1\r\n\r\n[FTP]\r\nHostName = ftp.example.org\r\n"
                   "USERNAME=bob\r\n\r\n[TLS]\r\nCAFILE=/etc/ca.pem\r\n"},
        WriterCase{"AddsAMissingKeyAfterTheSectionsLastLine", "[FTP]\nHOSTNAME=h\n\n[TLS]\nCAFILE=/ca\n",
                   {{"ALLOWFTP", "1"}}, "[FTP]\nHOSTNAME=h\nALLOWFTP=1\n\n[TLS]\nCAFILE=/ca\n"},
        WriterCase{"AddsTheSectionAtTheEnd", "[TLS]\r\nCAFILE=/ca", {{"HOSTNAME", "h"}, {"ACCOUNT", "acc"}},
                   "[TLS]\r\nCAFILE=/ca\r\n[FTP]\r\nHOSTNAME=h\r\nACCOUNT=acc\r\n"},
        WriterCase{"CreatesAFileFromNothing", "", {{"USERNAME", "bob"}}, "[FTP]\nUSERNAME=bob\n"},
        WriterCase{"MatchesNamesIgnoringCase", "[ ftp ]\npassword: old\n", {{"PASSWORD", "new"}},
                   "[ ftp ]\npassword: new\n"},
        WriterCase{"LeavesTheSameKeyOfOtherSectionsAlone", "[Other]\nHOSTNAME=x\n[FTP]\nHOSTNAME=y\n",
                   {{"HOSTNAME", "z"}}, "[Other]\nHOSTNAME=x\n[FTP]\nHOSTNAME=z\n"},
        WriterCase{"DropsLaterLinesAReaderWouldJoin",
                   "[FTP]\nHOSTNAME=a\n  continued\nUSERNAME=u\n[FTP]\nhostname=b\n; note\n",
                   {{"HOSTNAME", "c"}}, "[FTP]\nHOSTNAME=c\nUSERNAME=u\n[FTP]\n; note\n"},
        WriterCase{"KeepsAByteOrderMark", "\xEF\xBB\xBF[FTP]\nHOSTNAME=a\n", {{"HOSTNAME", "b"}},
                   "\xEF\xBB\xBF[FTP]\nHOSTNAME=b\n"},
        WriterCase{"EmptyValueStaysAKey", "[FTP]\nACCOUNT=acc\n", {{"ACCOUNT", ""}}, "[FTP]\nACCOUNT=\n"},
        WriterCase{"ASectionLineWithoutItsBracketIsTheSectionAsTheReaderTakesIt", "[FTP\nHOSTNAME=h\n",
                   {{"USERNAME", "bob"}}, "[FTP\nHOSTNAME=h\nUSERNAME=bob\n"},
        WriterCase{"LineBreaksInAValueBecomeBlanks", "", {{"HOSTNAME", "h\r\n[Evil]"}},
                   "[FTP]\nHOSTNAME=h  [Evil]\n"}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

TEST(WriteIniValues, WhatItWritesReadsBackAndThePermissionsStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(kIniFileName));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FTP]\nHOSTNAME=old\n[TLS]\nCAFILE=/ca.pem\n");
    }
    // Owner-only permissions set beforehand must be the same after the file is rewritten.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // The blanks around the hostname are written, and the reader trims them, as the next check
    // shows.
    const Status r = WriteIniValues(path, "FTP", {{"HOSTNAME", " ftp.example.org "}, {"PASSWORD", "s3cret"}});
    ASSERT_TRUE(r.ok()) << r.description().toStdString();
    EXPECT_EQ(ReadIniString(path, "FTP", "HOSTNAME", " "), "ftp.example.org");
    EXPECT_EQ(ReadIniString(path, "FTP", "PASSWORD", " "), "s3cret");
    // The TLS section, which the write does not touch, must still read back unchanged.
    EXPECT_EQ(ReadIniValue(path, "TLS", "CAFILE"), "/ca.pem");
    // Qt reports ReadUser and WriteUser as well because the test process owns the file, so these
    // four flags mean owner read and write only.
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
}

TEST(WriteIniValues, ANewFileIsReadableByItsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(kIniFileName));
    // With umask 0 a new file would take whatever mode the writer asks for, so this shows the
    // writer itself restricts it; the mask is restored before the ASSERT.
    const mode_t before = ::umask(0);
    const Status r = WriteIniValues(path, "FTP", {{"PASSWORD", "s3cret"}});
    ::umask(before);
    ASSERT_TRUE(r.ok()) << r.description().toStdString();
    EXPECT_EQ(QFile::permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                            QFileDevice::WriteUser);
}

TEST(WriteIniValues, AFolderThatCannotHoldTheFileIsNamedInTheError)
{
    QTemporaryDir dir;
    // The folder "missing" is never created, so the write cannot create the file, and the error
    // must name the full path.
    const QString path = dir.filePath("missing/Parcelo.ini");
    const Status r = WriteIniValues(path, "FTP", {{"HOSTNAME", "h"}});
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.description().contains(path)) << r.description().toStdString();
}

}  // namespace
}  // namespace parcelo
