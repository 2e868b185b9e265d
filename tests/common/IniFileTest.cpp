// The ini reader: the site's ini file is written by hand for the Windows profile
// reader, so values are read as that reader reads them.
#include "common/app/IniFile.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct IniCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    std::optional<const char*> value;  // nothing: the key is absent
};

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
    ASSERT_EQ(value.has_value(), c.value.has_value()) << value.value_or(QString()).toStdString();
    if (c.value) {
        EXPECT_EQ(*value, QString::fromUtf8(*c.value));
    }
}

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
    f.write("[FTP]\r\nHOSTNAME = ftp.example.test\r\n  PASSWORD = se ;cret \r\n  ALLOWFTP = 1\r\n");
    f.close();
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "PASSWORD", " "), "se ;cret");
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "HOSTNAME", " "), "ftp.example.test");
    EXPECT_EQ(parcelo::ReadIniInt(ini, "FTP", "ALLOWFTP", 0), 1);
    EXPECT_EQ(parcelo::ReadIniString(ini, "FTP", "ACCOUNT", " "), "");
}

}  // namespace
