/*
 * Table tests for the POP3 reply parsers: status lines, UIDL and LIST entries, the STAT reply and
 * capability lines. Each parameterized case gives a line, whether it must parse, and the fields
 * expected when it does. PrintTo prints only the line, and the name lambdas turn each case's name
 * field into its test name.
 */
#include "agent/components/PopReplies.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

// ok is checked only when parses is true.
struct ReplyCase {
    const char* name;
    const char* line;
    bool parses;
    bool ok = false;
};
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class PopReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(PopReplyTest, TellsOkFromErr)
{
    const ReplyCase& c = GetParam();
    // The parsed reply must keep the whole line unchanged beside its ok flag.
    const auto reply = ParsePopReply(c.line);
    ASSERT_EQ(reply.has_value(), c.parses);
    if (c.parses) {
        EXPECT_EQ(reply->ok, c.ok);
        EXPECT_EQ(reply->line, QString::fromUtf8(c.line));
    }
}

// The status must be exactly +OK or -ERR, at the end of the line or followed by text. +OKAY,
// lowercase, a bare continuation and an empty line are all refused.
INSTANTIATE_TEST_SUITE_P(Lines, PopReplyTest,
                         ::testing::Values(ReplyCase{"OkWithText", "+OK Dovecot ready.", true, true},
                                           ReplyCase{"BareOk", "+OK", true, true},
                                           ReplyCase{"ErrWithText", "-ERR [AUTH] Authentication failed.", true, false},
                                           ReplyCase{"BareErr", "-ERR", true, false},
                                           ReplyCase{"OkGluedToText", "+OKAY", false},
                                           ReplyCase{"LowerCase", "+ok fine", false},
                                           ReplyCase{"Continuation", "+ ", false},
                                           ReplyCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ListingCase {
    const char* name;
    const char* line;
    bool parses;
    int position = 0;
    const char* value = "";  // uid, or size in decimal
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class UidlLineTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(UidlLineTest, ReadsPositionAndUid)
{
    const ListingCase& c = GetParam();
    const auto entry = ParseUidlLine(c.line);
    ASSERT_EQ(entry.has_value(), c.parses);
    if (c.parses) {
        EXPECT_EQ(entry->position, c.position);
        EXPECT_EQ(entry->uid, QString::fromLatin1(c.value));
    }
}

// The uid may hold printable punctuation up to 70 characters. A 71-character uid, a control
// character, a missing uid, or a position that is zero, negative or not a number refuses the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, UidlLineTest,
    ::testing::Values(ListingCase{"Dovecot", "1 000000015d8f3a2b", true, 1, "000000015d8f3a2b"},
                      ListingCase{"PunctuationInUid", "12 <a.b@c>!~", true, 12, "<a.b@c>!~"},
                      ListingCase{"SeventyCharacterUid",
                                  "3 0123456789012345678901234567890123456789012345678901234567890123456789", true, 3,
                                  "0123456789012345678901234567890123456789012345678901234567890123456789"},
                      ListingCase{"SeventyOneCharacterUid",
                                  "3 01234567890123456789012345678901234567890123456789012345678901234567890", false},
                      ListingCase{"NoUid", "1", false},
                      ListingCase{"PositionZero", "0 abc", false},
                      ListingCase{"NegativePosition", "-1 abc", false},
                      ListingCase{"PositionNotANumber", "x abc", false},
                      ListingCase{"ControlCharacterInUid", "1 ab\x01" "c", false}),
    [](const auto& info) { return std::string(info.param.name); });

class ListLineTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListLineTest, ReadsPositionAndSize)
{
    const ListingCase& c = GetParam();
    const auto entry = ParseListLine(c.line);
    ASSERT_EQ(entry.has_value(), c.parses);
    if (c.parses) {
        EXPECT_EQ(entry->position, c.position);
        EXPECT_EQ(entry->size, QByteArray(c.value).toLongLong());
    }
}

// A size beyond four gigabytes must be kept whole, so the expected value is compared as long long.
// Fields after the size are ignored, and a non-numeric or negative size is refused.
INSTANTIATE_TEST_SUITE_P(Lines, ListLineTest,
                         ::testing::Values(ListingCase{"Plain", "2 4711", true, 2, "4711"},
                                           ListingCase{"BeyondFourGigabytes", "1 5000000000", true, 1, "5000000000"},
                                           ListingCase{"ExtraFieldIgnored", "1 120 extra", true, 1, "120"},
                                           ListingCase{"SizeNotANumber", "1 big", false},
                                           ListingCase{"NegativeSize", "1 -5", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only +OK followed by two numbers parses. A bare +OK, a -ERR line or a word in place of the count
// gives no value.
TEST(StatReply, ReadsCountAndSizeAndRefusesOthers)
{
    const auto stat = ParseStatReply("+OK 3 1024");
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->count, 3);
    EXPECT_EQ(stat->size, 1024);
    EXPECT_FALSE(ParseStatReply("+OK").has_value());
    EXPECT_FALSE(ParseStatReply("-ERR 3 1024").has_value());
    EXPECT_FALSE(ParseStatReply("+OK three 1024").has_value());
}

// Mechanisms are matched regardless of case, as lowercase plain still offers PLAIN. A server
// listing only USER has no STLS and no SASL mechanisms.
TEST(Capabilities, ReadsStlsAndSaslMechanisms)
{
    PopCapabilities caps;
    for (const char* line : {"TOP", "UIDL", "RESP-CODES", "SASL plain LOGIN", "STLS", "USER"})
        AddCapabilityLine(caps, line);
    EXPECT_TRUE(caps.stls);
    EXPECT_TRUE(caps.offersSasl(QStringLiteral("PLAIN")));
    EXPECT_TRUE(caps.offersSasl(QStringLiteral("LOGIN")));
    EXPECT_FALSE(caps.offersSasl(QStringLiteral("CRAM-MD5")));

    PopCapabilities legacy;
    AddCapabilityLine(legacy, "USER");
    EXPECT_FALSE(legacy.stls);
    EXPECT_TRUE(legacy.sasl.isEmpty());
}

}  // namespace
}  // namespace parcelo
