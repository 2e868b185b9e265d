/*
 * Table-driven test of ParseServerAddress. Each AddressCase gives the text, the protocol and a
 * default-port argument, and either the expected host, port and security or a refusal. The single
 * test checks that an address exists exactly when ok is set. A refusal must carry a nonempty
 * error, and an accepted parse must match all three fields. The rows cover bare hosts, schemes
 * with their security and ports, case-insensitive schemes, bracketed IPv6, and rejected ports,
 * schemes and user info.
 */
#include "agent/components/ServerAddress.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace parcelo {
namespace {

using S = TransportSecurity;
using P = ServerProtocol;

struct AddressCase {
    const char* name;
    const char* text;
    P protocol;
    quint16 defaultPort;
    bool ok;
    // Refusal rows stop after ok, so these defaults fill the fields the test never reads for them.
    const char* host = "";
    quint16 port = 0;
    S security = S::Plain;
};

// Prints the input text in quotes so the failing address shows in the output. The test names come
// from name through the last argument of INSTANTIATE_TEST_SUITE_P.
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ParseServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseServerAddressTest, ReadsHostPortAndSecurity)
{
    const AddressCase& c = GetParam();
    const ServerAddressParse parse = ParseServerAddress(QString::fromUtf8(c.text), c.protocol, c.defaultPort);
    // Streaming parse.error shows why a case that should succeed was refused.
    ASSERT_EQ(parse.address.has_value(), c.ok) << parse.error.toStdString();
    if (!c.ok) {
        EXPECT_FALSE(parse.error.isEmpty());
        return;
    }
    EXPECT_EQ(parse.address->host, QString::fromUtf8(c.host));
    EXPECT_EQ(parse.address->port, c.port);
    EXPECT_EQ(parse.address->security, c.security);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseServerAddressTest,
    ::testing::Values(
        AddressCase{"BareHostIsLegacyPlaintext", "mail.example.org", P::Pop3, 0, true, "mail.example.org", 110},
        AddressCase{"BlanksAroundAreIgnored", "  mail.example.org ", P::Pop3, 0, true, "mail.example.org", 110},
        AddressCase{"HostWithPort", "127.0.0.1:11110", P::Pop3, 0, true, "127.0.0.1", 11110},
        AddressCase{"Pop3UrlDemandsStls", "pop3://mail.example.org", P::Pop3, 0, true, "mail.example.org", 110,
                    S::StartTls},
        AddressCase{"Pop3sUrlIsImplicitTls", "pop3s://mail.example.org", P::Pop3, 0, true, "mail.example.org", 995,
                    S::ImplicitTls},
        AddressCase{"UrlWithPortAndSlash", "POP3S://h:1995/", P::Pop3, 0, true, "h", 1995, S::ImplicitTls},
        AddressCase{"SmtpBareHost", "relay", P::Smtp, 0, true, "relay", 25},
        AddressCase{"SmtpUrlDemandsStartTls", "smtp://relay", P::Smtp, 0, true, "relay", 25, S::StartTls},
        AddressCase{"SmtpsUrl", "smtps://relay", P::Smtp, 0, true, "relay", 465, S::ImplicitTls},
        AddressCase{"DefaultPortArgumentFillsAMissingPort", "relay", P::Smtp, 587, true, "relay", 587},
        AddressCase{"PortInTextBeatsDefaultArgument", "relay:2525", P::Smtp, 587, true, "relay", 2525},
        AddressCase{"BracketedIpv6", "pop3://[::1]:2110", P::Pop3, 0, true, "::1", 2110, S::StartTls},
        AddressCase{"BracketedIpv6WithoutPort", "[::1]", P::Pop3, 0, true, "::1", 110},
        AddressCase{"FtpBareHostIsLegacyPlaintext", "ftp.example.org", P::Ftp, 0, true, "ftp.example.org", 21},
        AddressCase{"FtpUrlDemandsAuthTls", "ftp://h", P::Ftp, 0, true, "h", 21, S::StartTls},
        AddressCase{"FtpsUrlIsImplicitTls", "ftps://h", P::Ftp, 0, true, "h", 990, S::ImplicitTls},
        AddressCase{"SftpUrlIsSsh", "sftp://h:2222/", P::Ftp, 0, true, "h", 2222, S::Ssh},
        AddressCase{"SftpDefaultPort", "SFTP://h", P::Ftp, 0, true, "h", 22, S::Ssh},
        AddressCase{"SftpIsNotAMailScheme", "sftp://h", P::Smtp, 0, false},
        AddressCase{"MailSchemeIsNotAnFtpScheme", "pop3s://h", P::Ftp, 0, false},
        AddressCase{"Empty", "", P::Pop3, 0, false},
        AddressCase{"OnlyScheme", "pop3://", P::Pop3, 0, false},
        AddressCase{"UnknownScheme", "imap://h", P::Pop3, 0, false},
        AddressCase{"SchemeOfTheOtherProtocol", "smtp://h", P::Pop3, 0, false},
        AddressCase{"PortNotANumber", "h:abc", P::Pop3, 0, false},
        AddressCase{"PortZero", "h:0", P::Pop3, 0, false},
        AddressCase{"PortTooLarge", "h:65536", P::Pop3, 0, false},
        AddressCase{"EmptyPort", "h:", P::Pop3, 0, false},
        AddressCase{"UnbracketedIpv6", "::1", P::Pop3, 0, false},
        AddressCase{"UserInfoIsNotAccepted", "pop3://bob@h", P::Pop3, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo
