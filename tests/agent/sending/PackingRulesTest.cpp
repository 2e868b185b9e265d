// The pure rules of packaging, one named row per case: pack numbers, archive
// names, message files, folder texts and names, claim folder names.
#include "agent/sending/MessageFile.h"
#include "agent/sending/OutgoingFolders.h"
#include "agent/sending/PackNumber.h"
#include "agent/sending/PackingClaims.h"
#include "agent/sending/Packaging.h"
#include "support/QtPrinters.h"
#include "support/SiteFolder.h"

#include <gtest/gtest.h>

using namespace parcelo;

namespace {

// Uses each row's name field as its test name, so within one suite the names must be unique and
// made only of letters, digits and underscores.
template <typename T>
std::string RowName(const ::testing::TestParamInfo<T>& info)
{
    return info.param.name;
}

// One NextPackNumber row: the counter text as stored and the number expected after it.
struct NumberCase {
    const char* name;
    const char* stored;
    const char* next;
};

class PackNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PackNumbers, CountOnInBase36WithTheCharacterRules)
{
    // Counts in base 36 over 0-9 then A-Z, five places wide. For example, "0000Z" steps to "00010"
    // because Z carries into the next place, and "ZZZZZ" wraps round to "00001" rather than
    // "00000".
    EXPECT_EQ(NextPackNumber(QString::fromUtf8(GetParam().stored)), QString::fromUtf8(GetParam().next));
}

// The rows pin the edge cases. Empty or blank text starts at "00001". A short number is padded on
// the left, so "12" gives "00013". Small letters count as capitals, and only the first five
// characters are kept. A '/' in the last place steps to '0' and an '@' to 'A' without carrying. A
// ':', a '[' or a trailing blank carries into the next place, with the blank turning into 'A'.
// Text made only of unknown characters comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackNumbers,
    ::testing::Values(NumberCase{"First", "00000", "00001"}, NumberCase{"DigitToLetter", "00009", "0000A"},
                      NumberCase{"Letter", "0000A", "0000B"}, NumberCase{"ZCarries", "0000Z", "00010"},
                      NumberCase{"CarriesFar", "0ZZZZ", "10000"}, NumberCase{"WrapsPastZZZZZ", "ZZZZZ", "00001"},
                      NumberCase{"Empty", "", "00001"}, NumberCase{"Blank", "   ", "00001"},
                      NumberCase{"ShortNumber", "12", "00013"}, NumberCase{"ShortNumberWithBlanks", " 12 ", "00013"},
                      NumberCase{"SmallLetters", "0000z", "00010"}, NumberCase{"LongerKeepsFirstFive", "0000BXY", "0000C"},
                      NumberCase{"SlashStepsToZero", "0001/", "00010"}, NumberCase{"AtStepsToA", "0000@", "0000A"},
                      NumberCase{"ColonStaysAndCarries", "0000:", "0001:"},
                      NumberCase{"BlankBecomesAAndCarries", "0000 ", "0001A"},
                      NumberCase{"AboveZStaysAndCarries", "0000[", "0001["},
                      NumberCase{"OnlyOddCharacters", "?????", "?????"}),
    RowName<NumberCase>);

TEST(PackNumberStore, HandsOutTheNextNumberAndStoresIt)
{
    test::SiteFolder site;
    // The store reads OutMailCount from the settings row, hands out the number after it and writes
    // that number back. Two calls therefore go "0000Z", then "00010", then "00011".
    site.writeSettings({{"OutMailCount", "0000Z"}});
    const PackNumberStore counter(site.db());
    const PackNumberResult first = counter.NextPackNum();
    EXPECT_TRUE(first.status.ok());
    EXPECT_EQ(first.number, "00010");
    EXPECT_EQ(counter.NextPackNum().number, "00011");
    EXPECT_EQ(site.scalar("SELECT OutMailCount FROM MailSettings WHERE id = 1").toString(), "00011");

    // A null stored count starts again at "00001".
    site.writeSettings({{"OutMailCount", QVariant()}});
    EXPECT_EQ(counter.NextPackNum().number, "00001");

    // With no settings row there is nothing to count from: the number is empty and the status
    // fails.
    site.exec("DELETE FROM MailSettings");
    const PackNumberResult none = counter.NextPackNum();
    EXPECT_TRUE(none.number.isEmpty());
    EXPECT_FALSE(none.status.ok());
}

TEST(ArchiveName, PrefixNumberAndTheExtensionOrZ00)
{
    // The result is prefix, then number, then a dot and the extension. An empty or blank extension
    // falls back to "z00", and a prefix of any length is used whole.
    EXPECT_EQ(ArchiveName("ACM", "0000B", ""), "ACM0000B.z00");
    EXPECT_EQ(ArchiveName("ACM", "0000B", "   "), "ACM0000B.z00");
    EXPECT_EQ(ArchiveName("ACM", "0000B", "zip"), "ACM0000B.zip");
    EXPECT_EQ(ArchiveName("ACME", "0000B", "zip"), "ACME0000B.zip");
}

TEST(AttachedFileLine, NamesTheFileBetweenLineEndsAndEndsInABlank)
{
    // Only the file-name part of a path is named, between CR LF pairs, and the line ends with one
    // blank.
    EXPECT_EQ(AttachedFileLine("a.txt"), "\r\nAttached File: a.txt\r\n ");
    EXPECT_EQ(AttachedFileLine("/data/out/a.txt"), "\r\nAttached File: a.txt\r\n ");
}

// Raw message-file bytes and the fields they should parse into.
struct MessageFileCase {
    const char* name;
    QByteArray bytes;
    MessageFile expected;
};

// gtest prints a failing parameter through this, so only the row name shows instead of the raw
// bytes.
void PrintTo(const MessageFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageFiles : public ::testing::TestWithParam<MessageFileCase> {};

TEST_P(MessageFiles, ReadFiveTrimmedLinesThenTheText)
{
    // The first five non-blank lines, trimmed, give from, to, subject, attachment and the system
    // flag. The rest is the text, with blank lines dropped, leading blanks kept and every line
    // ended by CR LF.
    const MessageFile got = ParseMessageFile(GetParam().bytes);
    const MessageFile& want = GetParam().expected;
    EXPECT_EQ(got.from, want.from);
    EXPECT_EQ(got.to, want.to);
    EXPECT_EQ(got.subject, want.subject);
    EXPECT_EQ(got.attachment, want.attachment);
    EXPECT_EQ(got.system, want.system);
    EXPECT_EQ(got.text, want.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFiles,
    ::testing::Values(
        MessageFileCase{"Full",
                        " a@x.org \r\nb@y.org; c@z.org\r\n  PARTNRDATACM2026120515:42r.csv \r\nr.csv\r\nYes\r\n"
                        "  first line  \r\nsecond\r\n",
                        {"a@x.org", "b@y.org; c@z.org", "PARTNRDATACM2026120515:42r.csv", "r.csv", true,
                         "  first line  \r\nsecond\r\n"}},
        MessageFileCase{"BlankLinesDoNotCountAnywhere",
                        "\n  \na@x.org\n\nb@y.org\nsubject\n\t\nfile.txt\nN\n\nbody\n\n",
                        {"a@x.org", "b@y.org", "subject", "file.txt", false, "body\r\n"}},
        MessageFileCase{"FlagIsCaseSensitive", "a\nb\nc\nd\nyes\n", {"a", "b", "c", "d", false, ""}},
        MessageFileCase{"FewerLines", "a@x.org\nb@y.org\nsubject\n", {"a@x.org", "b@y.org", "subject", "", false, ""}},
        MessageFileCase{"Latin1", "a@x.org\nb@y.org\nGr\xfc\xdf" "e\nf\nY\n\xe4\n",
                        {"a@x.org", "b@y.org", "Grüße", "f", true, "ä\r\n"}},
        MessageFileCase{"Utf8", "a@x.org\nb@y.org\nGrüße\nf\nY\nä\n", {"a@x.org", "b@y.org", "Grüße", "f", true, "ä\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageTextRows, CutsEightyCharacterRowsFromTheFront)
{
    // 168 characters plus CR LF make 170, so the rows come out as 80, 80 and the 10 left over, and
    // joining them gives back the text.
    const QString text170 = QString(168, QLatin1Char('x')) + "\r\n";
    const QStringList rows = MessageTextRows(text170);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).size(), 80);
    EXPECT_EQ(rows.at(1).size(), 80);
    EXPECT_EQ(rows.at(2), "xxxxxxxx\r\n");
    EXPECT_EQ(rows.join(QString()), text170);

    // 160 characters leave an empty third row, yet exactly 80 give a single row, and empty text
    // gives one empty row.
    EXPECT_EQ(MessageTextRows(QString(160, QLatin1Char('y'))),
              QStringList({QString(80, QLatin1Char('y')), QString(80, QLatin1Char('y')), QString("")}));
    EXPECT_EQ(MessageTextRows(QString(80, QLatin1Char('z'))), QStringList{QString(80, QLatin1Char('z'))});
    EXPECT_EQ(MessageTextRows(QString()), QStringList{QString()});
}

struct FolderCase {
    const char* name;
    const char* filedir;
    // nullopt means the folder is not an FTP folder.
    std::optional<QString> remote;
};

class FolderTexts : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderTexts, FtpPrefixAfterBlanksInAnyCase)
{
    // Leading blanks are skipped and the prefix matches in any case. Everything after the colon,
    // trailing blanks included, is the remote folder. A prefix that does not come first makes the
    // folder local.
    EXPECT_EQ(FtpFolderOf(QString::fromUtf8(GetParam().filedir)), GetParam().remote);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderTexts,
                         ::testing::Values(FolderCase{"Local", "/data/out", std::nullopt},
                                           FolderCase{"Ftp", "FTP:/out", QString("/out")},
                                           FolderCase{"SmallLettersAndBlanks", "  ftp:/out ", QString("/out ")},
                                           FolderCase{"MixedCase", "Ftp:out", QString("out")},
                                           FolderCase{"PrefixLater", "/data/FTP:out", std::nullopt},
                                           FolderCase{"Empty", "", std::nullopt}),
                         RowName<FolderCase>);

struct NameCase {
    const char* name;
    const char* file;
    bool plain;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, OnlyPlainNamesStayInTheirFolder)
{
    // A name passes only when it is not empty, not "." or "..", and holds no slash, backslash or
    // line end. A leading dot alone is allowed.
    EXPECT_EQ(IsPlainFileName(QString::fromUtf8(GetParam().file)), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNames,
                         ::testing::Values(NameCase{"Plain", "report 1.csv", true}, NameCase{"Hidden", ".profile", true},
                                           NameCase{"Empty", "", false}, NameCase{"Dot", ".", false},
                                           NameCase{"DotDot", "..", false}, NameCase{"Up", "../etc/passwd", false},
                                           NameCase{"Absolute", "/etc/passwd", false},
                                           NameCase{"Backslash", "..\\win.ini", false},
                                           NameCase{"LineEnd", "a\nb", false}),
                         RowName<NameCase>);

TEST(ClaimTag, FolderNamesReadBack)
{
    // The folder name is the id alone, or the id, one blank and the archive name. Everything after
    // the first blank is read back as the archive, so archive names may contain blanks.
    EXPECT_EQ((ClaimTag{42, {}}).folderName(), "42");
    EXPECT_EQ((ClaimTag{42, "ACM 0000A.z00"}).folderName(), "42 ACM 0000A.z00");
    const std::optional<ClaimTag> tag = ClaimTag::fromFolderName("42 ACM 0000A.z00");
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->id, 42);
    EXPECT_EQ(tag->archive, "ACM 0000A.z00");
    // Rejected forms: empty text, zero, a negative id, leading zeros, non-digits, and a blank
    // before or after the id.
    for (const char* odd : {"", "0", "-1", "042", "x", "42 ", " 42"})
        EXPECT_FALSE(ClaimTag::fromFolderName(odd)) << odd;
}

}  // namespace
