// The ini reader: the site's ini file is written by hand for the Windows profile
// reader, so values are read as that reader reads them.
#include "common/app/IniFile.h"
#include "common/app/IniWriter.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The value is optional so that a missing key (nullopt) can be told apart from a key present with
// an empty value (EmptyValue).
struct IniCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    std::optional<const char*> value;  // nothing: the key is absent
};

// gtest prints a parameter through PrintTo, so failures show the case name rather than the raw
// content.
void PrintTo(const IniCase& c, std::ostream* os)
{
    *os << c.name;
}

class FindIniValueTest : public ::testing::TestWithParam<IniCase> {};

TEST_P(FindIniValueTest, ReadsTheValueAsTheProfileReaderDoes)
{
    const IniCase& c = GetParam();
    const std::optional<QString> value =
        parcelo::FindIniValue(QByteArray(c.content), QString::fromUtf8(c.section), QString::fromUtf8(c.key));
    // Presence is compared first; on a mismatch the value that was found, if any, is streamed.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << value.value_or(QString()).toStdString();
    // Reached only when both sides have a value, since the ASSERT above has already returned
    // otherwise.
    if (c.value) {
        EXPECT_EQ(*value, QString::fromUtf8(*c.value));
    }
}

// Taken together, these cases pin down the reader's rules: section and key names ignore case and
// surrounding blanks, the value starts after the first '=', ';' and '#' inside a value are kept, a
// matching pair of quotes is stripped, the first key of a name wins, only keys under the asked
// section count, and bytes that are not valid UTF-8 are read as Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindIniValueTest,
    ::testing::Values(
        IniCase{"PlainKey", "[FTP]\nHOSTNAME=ftp.example.test\n", "FTP", "HOSTNAME", "ftp.example.test"},
        IniCase{"NamesIgnoreCase", "[ftp]\nHostName=h\n", "FTP", "HOSTNAME", "h"},
        IniCase{"BlanksAroundNamesAndValue", "[ FTP ]\n  HOSTNAME \t=  h  \t\n", "FTP", "HOSTNAME", "h"},
        IniCase{"SemicolonInValueIsKept", "[FTP]\nPASSWORD=pa ;ss#1\n", "FTP", "PASSWORD", "pa ;ss#1"},
        IniCase{"HashInValueIsKept", "[FTP]\nPASSWORD=a #b\n", "FTP", "PASSWORD", "a #b"},
        IniCase{"IndentedLineIsAKeyOfItsOwn", "[FTP]\nHOSTNAME=h\n  PASSWORD=pw\n", "FTP", "PASSWORD", "pw"},
        IniCase{"IndentedLineDoesNotContinueTheValueAbove", "[FTP]\nHOSTNAME=h\n  more\n", "FTP", "HOSTNAME",
                "h"},
        IniCase{"CrLfLineEnds", "[FTP]\r\nUSERNAME=bob\r\nPASSWORD=pw\r\n", "FTP", "USERNAME", "bob"},
        IniCase{"SplitAtTheFirstEquals", "[FTP]\nPASSWORD=a=b\n", "FTP", "PASSWORD", "a=b"},
        IniCase{"EmptyValue", "[FTP]\nPASSWORD=\n", "FTP", "PASSWORD", ""},
        IniCase{"KeyWithoutEqualsReadsEmpty", "[FTP]\nPASSWORD\n", "FTP", "PASSWORD", ""},
        IniCase{"DoubleQuotesAroundValueRemoved", "[FTP]\nPASSWORD=\" pw ;x\"\n", "FTP", "PASSWORD", " pw ;x"},
        IniCase{"SingleQuotesAroundValueRemoved", "[FTP]\nPASSWORD='pw'\n", "FTP", "PASSWORD", "pw"},
        IniCase{"UnmatchedQuoteKept", "[FTP]\nPASSWORD=\"pw\n", "FTP", "PASSWORD", "\"pw"},
        IniCase{"CommentLineIgnored", "[FTP]\n;HOSTNAME=old\nHOSTNAME=new\n", "FTP", "HOSTNAME", "new"},
        IniCase{"FirstKeyOfANameHolds", "[FTP]\nHOSTNAME=first\nhostname=second\n", "FTP", "HOSTNAME", "first"},
        IniCase{"KeyOfAnotherSectionNotSeen", "[TLS]\nHOSTNAME=h\n[FTP]\nUSERNAME=u\n", "FTP", "HOSTNAME",
                std::nullopt},
        IniCase{"KeyBeforeAnySectionNotSeen", "HOSTNAME=h\n[FTP]\n", "FTP", "HOSTNAME", std::nullopt},
        IniCase{"MissingSection", "[TLS]\nCAFILE=x\n", "FTP", "HOSTNAME", std::nullopt},
        IniCase{"SecondSectionFound", "[FTP]\nHOSTNAME=h\n[TLS]\nCAFILE=/ca.pem\n", "TLS", "CAFILE", "/ca.pem"},
        IniCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF[FTP]\nHOSTNAME=h\n", "FTP", "HOSTNAME", "h"},
        IniCase{"Utf8Value", "[FTP]\nPASSWORD=gr\xC3\xBC\xC3\x9F\n", "FTP", "PASSWORD", "gr\xC3\xBC\xC3\x9F"},
        IniCase{"Latin1ValueWhenNotUtf8", "[FTP]\nPASSWORD=gr\xFC\xDF\n", "FTP", "PASSWORD", "gr\xC3\xBC\xC3\x9F"},
        IniCase{"NoFinalLineEnd", "[FTP]\nHOSTNAME=h", "FTP", "HOSTNAME", "h"},
        IniCase{"EmptyContent", "", "FTP", "HOSTNAME", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadIniString, AValueWithBlankSemicolonIsReadWholeFromTheFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Parcelo.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CRLF line ends and indented keys as written by hand; the PASSWORD value has blanks on both
    // sides.
    f.write("[FTP]\r\nHOSTNAME = ftp.example.test\r\n  PASSWORD = se ;cret \r\n  ALLOWFTP = 1\r\n");
    f.close();
    // The surrounding blanks are trimmed (" se ;cret " gives "se ;cret") while the inner " ;"
    // stays.
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "PASSWORD", " "), "se ;cret");
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", " "), "ftp.example.test");
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "ALLOWFTP", 0), 1);
    // A missing key returns the default, and the default " " itself comes back trimmed to "".
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "ACCOUNT", " "), "");
}

// Files no one should have written, read as the agent and the editor read
// them: whatever the bytes, no crash, and every key that cannot be found
// gives its default.
struct GarbageCase {
    // The expected results of two reads: HOSTNAME with default "dflt" and ALLOWFTP with default 7,
    // so a default shows up clearly when nothing is found.
    const char* name;
    QByteArray content;
    QString hostname;      // ReadIniString(FTP, HOSTNAME, "dflt")
    int allowFtp;          // ReadIniInt(FTP, ALLOWFTP, 7)
};
void PrintTo(const GarbageCase& c, std::ostream* os)
{
    *os << c.name;
}

// 64 rounds of 256 bytes give 16384 bytes; because 31 is odd, (b * 31 + round) & 0xff takes every
// byte value once in each round.
QByteArray AllByteValues()
{
    QByteArray bytes;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(static_cast<char>((b * 31 + round) & 0xff));
    return bytes;
}

class GarbageIniTest : public ::testing::TestWithParam<GarbageCase> {};

TEST_P(GarbageIniTest, GivesTheDefaultsOrWhatCanBeReadAndTheWriterKeepsEveryByte)
{
    const GarbageCase& c = GetParam();
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Parcelo.ini"));
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.content);
    f.close();
    // Whatever the bytes, both reads must return normally with either the default or the value
    // that can be read.
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", "dflt"), c.hostname);
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "ALLOWFTP", 7), c.allowFtp);
    // The editor saves its FTP keys into the same file: what it does not own stays byte for byte.
    const QByteArray written = parcelo::WithIniValues(c.content, "FTP", {{"USERNAME", "bob"}});
    QByteArray back = written;
    EXPECT_EQ(back.count("USERNAME=bob\n"), 1);
    back.replace("USERNAME=bob\n", "");
    // "[FTP" without the bracket counts as an existing section, as in the unclosed-section case;
    // otherwise the writer appended "[FTP]\n" too, and that is taken out here.
    if (!c.content.contains("[FTP"))
        back.replace("[FTP]\n", "");
    // chopped(1) allows for one line end that the writer adds when the content lacked a final one;
    // apart from that the bytes must match exactly.
    EXPECT_TRUE(back == c.content || back.chopped(1) == c.content) << "bytes changed";
}

INSTANTIATE_TEST_SUITE_P(
    Garbage, GarbageIniTest,
    ::testing::Values(
        GarbageCase{"BinaryBytes", AllByteValues(), "dflt", 7},
        GarbageCase{"NoSections", "HOSTNAME=h\nALLOWFTP=1\n", "dflt", 7},
        GarbageCase{"HugeLineBeforeTheKeys",
                    "[FTP]\nNOTE=" + QByteArray(16 * 1024 * 1024, 'x') + "\nHOSTNAME=h\nALLOWFTP=1\n", "h", 1},
        GarbageCase{"HugeValueIsCutAt127",
                    "[FTP]\nHOSTNAME=" + QByteArray(1024 * 1024, 'y') + "\n", QString(127, 'y'), 7},
        GarbageCase{"NulBytesInTheValues", QByteArray("[FTP]\nHOSTNAME=h\0ost\nALLOWFTP=\0" "1\n", 33), "h", 0},
        GarbageCase{"NulBytesEverywhere", QByteArray(4096, '\0'), "dflt", 7},
        GarbageCase{"UnclosedSectionAndHugeNumber", "[FTP\nHOSTNAME=h\nALLOWFTP=99999999999999999999999\n", "h", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
