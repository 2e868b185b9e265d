// The pure parts of the SMTP session: reply lines, EHLO offers, DATA encoding.
#include "agent/components/SmtpDataEncoder.h"
#include "agent/components/SmtpReply.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

struct ReplyRow {
    const char* name;
    QByteArray line;
    std::optional<SmtpReplyLine> expected;
};
void PrintTo(const ReplyRow& row, std::ostream* os) { *os << row.line.constData(); }

class SmtpReplyLineTest : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(SmtpReplyLineTest, Parses)
{
    EXPECT_EQ(ParseSmtpReplyLine(GetParam().line), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, SmtpReplyLineTest,
    ::testing::Values(
        ReplyRow{"Last", "250 2.0.0 Ok", SmtpReplyLine{250, true, "2.0.0 Ok"}},
        ReplyRow{"Continued", "250-SIZE 1000", SmtpReplyLine{250, false, "SIZE 1000"}},
        ReplyRow{"BareCode", "354", SmtpReplyLine{354, true, ""}},
        ReplyRow{"Refusal", "535 5.7.8 Authentication credentials invalid", SmtpReplyLine{535, true, "5.7.8 Authentication credentials invalid"}},
        ReplyRow{"NoCode", "hello", std::nullopt},
        ReplyRow{"CodeTooLow", "150 ok", std::nullopt},
        ReplyRow{"WrongSeparator", "250:ok", std::nullopt},
        ReplyRow{"Short", "25", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EhloReply, ReadsTheOffersThatMatter)
{
    EXPECT_EQ(ParseEhloReply({"mail.example.org", "SIZE 33554432", "8BITMIME", "starttls", "AUTH LOGIN PLAIN"}),
              (SmtpCapabilities{true, true, true, true, 33554432}));
    EXPECT_EQ(ParseEhloReply({"old.example.org", "AUTH=LOGIN"}), (SmtpCapabilities{false, false, true, false}));
    // SIZE without a number, or 0, announces no limit.
    EXPECT_EQ(ParseEhloReply({"mx", "SIZE"}), (SmtpCapabilities{false, false, false, true, 0}));
    EXPECT_EQ(ParseEhloReply({"mx", "SIZE 0"}), (SmtpCapabilities{false, false, false, true, 0}));
    // The greeting line names the server; a server called STARTTLS offers nothing.
    EXPECT_EQ(ParseEhloReply({"STARTTLS"}), SmtpCapabilities{});
}

struct EncodeRow {
    const char* name;
    QByteArray content;
    QByteArray wire;
};
void PrintTo(const EncodeRow& row, std::ostream* os) { *os << row.name; }

class SmtpDataEncoderTest : public ::testing::TestWithParam<EncodeRow> {};

// The same bytes come out whether the content arrives whole or byte by byte,
// so a piece boundary between CR and LF or before a dot changes nothing.
TEST_P(SmtpDataEncoderTest, EncodesWholeAndInPieces)
{
    SmtpDataEncoder whole;
    QByteArray once = whole.Encode(GetParam().content);
    once += whole.Finish();
    EXPECT_EQ(once, GetParam().wire);
    SmtpDataEncoder pieces;
    QByteArray out;
    for (const char c : GetParam().content)
        out += pieces.Encode(QByteArrayView(&c, 1));
    out += pieces.Finish();
    EXPECT_EQ(out, GetParam().wire);
}

// The encoder copies runs between line ends: a boundary anywhere inside a run,
// at a CR, between CR and LF or before a dot gives the same bytes.
TEST_P(SmtpDataEncoderTest, EncodesSplitAnywhere)
{
    const QByteArray content = GetParam().content;
    for (qsizetype cut = 0; cut <= content.size(); ++cut) {
        SmtpDataEncoder encoder;
        QByteArray out = encoder.Encode(QByteArrayView(content).first(cut));
        out += encoder.Encode(QByteArrayView(content).sliced(cut));
        out += encoder.Finish();
        EXPECT_EQ(out, GetParam().wire) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Content, SmtpDataEncoderTest,
    ::testing::Values(
        EncodeRow{"CrlfKept", "a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        EncodeRow{"LastLineClosed", "a\r\nb", "a\r\nb\r\n.\r\n"},
        EncodeRow{"BareLineEndsMended", "a\nb\rc\r\n", "a\r\nb\r\nc\r\n.\r\n"},
        EncodeRow{"DotsDoubledAtLineStart", ".a\r\n..\r\n.\r\nx.y\r\n", "..a\r\n...\r\n..\r\nx.y\r\n.\r\n"},
        EncodeRow{"DotAfterBareLf", "a\n.\n", "a\r\n..\r\n.\r\n"},
        EncodeRow{"TrailingCr", "a\r", "a\r\n.\r\n"},
        EncodeRow{"BareCrsInARow", "a\r\r.b\r\n\r\n", "a\r\n\r\n..b\r\n\r\n.\r\n"},
        EncodeRow{"LongRunsBetweenLineEnds", "0123456789abcdef0123456789\r\n.0123456789\nend",
                  "0123456789abcdef0123456789\r\n..0123456789\r\nend\r\n.\r\n"},
        EncodeRow{"Empty", "", ".\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo
