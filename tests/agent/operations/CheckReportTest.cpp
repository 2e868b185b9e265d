// How the connection check tells one failure from another, and its verdict.
#include "agent/operations/CheckReport.h"

#include <gtest/gtest.h>

using namespace parcelo;

namespace {

// One row: the component's error, whether a server certificate had been received, and the text
// FailureReason must put before the details.
struct ReasonCase {
    const char* name;
    ComponentError error;
    bool certificateSeen;
    const char* reason;
};

class FailureReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasonTest, SaysWhatKindOfFailureItWas)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(FailureReason(c.error, c.certificateSeen, "details"), QString::fromLatin1(c.reason) + "details");
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailureReasonTest,
    ::testing::Values(ReasonCase{"ClosedPort", ComponentError::CouldNotConnect, false, "could not connect: "},
                      ReasonCase{"UntrustedCertificate", ComponentError::Tls, true,
                                 "the server's certificate is not trusted: "},
                      ReasonCase{"PlaintextServer", ComponentError::Tls, false,
                                 "no TLS with the server (a plaintext server or port?): "},
                      ReasonCase{"Silence", ComponentError::TimedOut, false, "the server did not answer in time: "},
                      ReasonCase{"Dropped", ComponentError::ConnectionLost, false,
                                 "the server closed the connection: "},
                      ReasonCase{"Nonsense", ComponentError::Protocol, false, "the server's answer makes no sense: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckReport, PassesWhenEveryCheckedServerPassedAndSkippedOnesDoNotCount)
{
    CheckReport report;
    report.siteDir = "/site";
    ServerCheck pop;
    pop.protocol = "POP3";
    pop.passed = true;
    ServerCheck ftp;
    ftp.protocol = "FTP";
    // A non-empty skipped text marks the server as not checked, and passed() then leaves it out.
    ftp.skipped = "ALLOWFTP is not 1 in Parcelo.ini";
    report.servers = {pop, ftp};
    EXPECT_TRUE(report.passed());
    // The count covers checked servers only, so POP3 alone gives "All 1 servers".
    EXPECT_TRUE(CheckReportText(report).endsWith("FTP not checked: ALLOWFTP is not 1 in Parcelo.ini\n\nAll 1 servers passed.\n"));

    ServerCheck smtp;
    smtp.protocol = "SMTP";
    smtp.failure = "could not connect: refused";
    report.servers.push_back(smtp);
    EXPECT_FALSE(report.passed());
    const QString text = CheckReportText(report);
    EXPECT_TRUE(text.contains("\nSMTP FAILED: could not connect: refused\n")) << text.toStdString();
    // One of the two checked servers failed; the skipped FTP still does not count.
    EXPECT_TRUE(text.endsWith("1 of 2 servers FAILED.\n"));
}

TEST(CheckReport, ExpiryTellsTheDaysLeftOrThatItHasExpired)
{
    const QDateTime now(QDate(2026, 12, 5), QTime(12, 0), Qt::UTC);
    // The expiry is printed in UTC with the whole days still to go; a past date says how many days
    // ago it expired.
    EXPECT_EQ(ExpiryText(now.addDays(30), now), "2027-01-04 12:00:00 UTC (30 days left)");
    EXPECT_EQ(ExpiryText(now.addDays(-3), now), "2026-12-02 12:00:00 UTC (EXPIRED 3 days ago)");
}

}  // namespace
