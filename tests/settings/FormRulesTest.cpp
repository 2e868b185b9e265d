/*
 * Table-driven checks of the form rules. The attachment-extension rule runs over eight texts, and
 * each case is named so that a failure names its input. The report-mode list is checked with its
 * mapping from stored values and item texts to indexes.
 */
#include "settings/FormRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

struct ExtensionCase {
    const char* name;
    const char* text;
    bool accepted;
};

// Prints only the quoted text, so inputs made of blanks stay visible in failure messages.
void PrintTo(const ExtensionCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class AttExtentionTest : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(AttExtentionTest, IsAcceptedUpToThreeCharactersButNotEmptyOrOneBlank)
{
    EXPECT_EQ(IsAcceptedAttExtention(QString::fromUtf8(GetParam().text)), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AttExtentionTest,
    ::testing::Values(ExtensionCase{"ThreeCharacters", "z00", true},
                      ExtensionCase{"OneCharacter", "z", true},
                      ExtensionCase{"FourCharacters", "zip4", false},
                      ExtensionCase{"ThreeWithBlanksAround", "  zip ", true},
                      ExtensionCase{"Empty", "", false},
                      ExtensionCase{"OneBlank", " ", false},
                      ExtensionCase{"TwoBlanksPass", "  ", true},
                      ExtensionCase{"InnerBlankCounts", "z 0 0", false}),
    [](const ::testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

TEST(ReportMode, StoredValuesSelectTheirItemAndOthersNone)
{
    EXPECT_EQ(ReportModes(), QStringList({"Standard", "Full report", "Unattended"}));
    EXPECT_EQ(ReportModeIndex(0), 0);
    EXPECT_EQ(ReportModeIndex(1), 1);
    // A stored value may arrive as a 64-bit integer or as a text, and both map by value. Anything
    // outside 0–2, or an empty variant, gives -1, which selects no item.
    EXPECT_EQ(ReportModeIndex(QVariant(qlonglong(2))), 2);
    EXPECT_EQ(ReportModeIndex(QString("1")), 1);
    EXPECT_EQ(ReportModeIndex(3), -1);
    EXPECT_EQ(ReportModeIndex(-1), -1);
    EXPECT_EQ(ReportModeIndex(QVariant()), -1);
}

TEST(ReportMode, OnlyAnItemsExactTextSetsAMode)
{
    EXPECT_EQ(ReportModeOf("Standard"), 0);
    EXPECT_EQ(ReportModeOf("Full report"), 1);
    EXPECT_EQ(ReportModeOf("Unattended"), 2);
    EXPECT_EQ(ReportModeOf("full report"), std::nullopt);
    EXPECT_EQ(ReportModeOf("Verbose"), std::nullopt);
    EXPECT_EQ(ReportModeOf(""), std::nullopt);
}

}  // namespace
}  // namespace parcelo
