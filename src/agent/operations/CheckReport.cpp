/*
 * Turns the connection check's per-server results into a verdict and a readable text, and words
 * component errors and certificate expiry as the one-line reasons those results carry.
 * CheckReportText writes one block per server, listing only the fields that were filled, then a
 * closing line that counts checked and failed servers; skipped servers count in neither.
 */
#include "agent/operations/CheckReport.h"

namespace parcelo {
namespace {

void field(QStringList& lines, const char* name, const QString& value)
{
    // Empty values are left out, so a server that failed before its handshake shows no certificate
    // lines; the name is left-aligned in 15 columns.
    if (!value.isEmpty())
        lines << QStringLiteral("  %1 %2").arg(QString::fromLatin1(name), -15).arg(value);
}

}  // namespace

bool CheckReport::passed() const
{
    // Skipped servers are ignored, so a report whose servers were all skipped, or that has none,
    // passes.
    for (const ServerCheck& s : servers)
        if (s.skipped.isEmpty() && !s.passed)
            return false;
    return true;
}

QString FailureReason(ComponentError error, bool certificateSeen, const QString& description)
{
    switch (error) {
    case ComponentError::CouldNotConnect:
        return QStringLiteral("could not connect: ") + description;
    case ComponentError::ConnectionLost:
        return QStringLiteral("the server closed the connection: ") + description;
    case ComponentError::TimedOut:
        return QStringLiteral("the server did not answer in time: ") + description;
    case ComponentError::Tls:
        return certificateSeen ? QStringLiteral("the server's certificate is not trusted: ") + description
                               : QStringLiteral("no TLS with the server (a plaintext server or port?): ") + description;
    case ComponentError::Protocol:
        return QStringLiteral("the server's answer makes no sense: ") + description;
    // These errors get no prefix: the description is returned as it is.
    case ComponentError::Local:
    case ComponentError::Refused:
    case ComponentError::Message:
    case ComponentError::TooLarge:
        break;
    }
    return description;
}

QString ExpiryText(const QDateTime& expiry, const QDateTime& now)
{
    if (!expiry.isValid())
        return {};
    const QString when = expiry.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    // Whole days truncated toward zero: an expiry 36 hours away gives 1 day left, and one 36 hours
    // past gives -1, shown as 1 day ago.
    const qint64 days = now.secsTo(expiry) / 86400;
    if (expiry < now)
        return when + QStringLiteral(" (EXPIRED %1 days ago)").arg(-days);
    return when + QStringLiteral(" (%1 days left)").arg(days);
}

QString CheckReportText(const CheckReport& report)
{
    QStringList lines;
    lines << QStringLiteral("Connection check of the site %1").arg(report.siteDir);
    int checked = 0;
    int failed = 0;
    for (const ServerCheck& s : report.servers) {
        lines << QString();
        if (!s.skipped.isEmpty()) {
            lines << QStringLiteral("%1 not checked: %2").arg(s.protocol, s.skipped);
            continue;
        }
        ++checked;
        lines << QStringLiteral("%1 %2").arg(s.protocol, -5).arg(s.setting);
        field(lines, "address", s.address);
        field(lines, "security", s.security);
        field(lines, "certificate", s.certificate);
        field(lines, "expires", s.certificateExpiry);
        field(lines, "authentication", s.authentication);
        field(lines, "mailbox", s.mailbox);
        if (s.passed) {
            lines << QStringLiteral("  %1 passed").arg(QStringLiteral("result"), -15);
        } else {
            ++failed;
            lines << QStringLiteral("  %1 FAILED").arg(QStringLiteral("result"), -15);
            // A failed server also gets an unindented line naming the protocol and its reason,
            // below its indented block.
            lines << QStringLiteral("%1 FAILED: %2").arg(s.protocol, s.failure);
        }
    }
    lines << QString();
    // `checked` leaves skipped servers out, so with every server skipped the line reads "All 0
    // servers passed."
    lines << (failed == 0 ? QStringLiteral("All %1 servers passed.").arg(checked)
                          : QStringLiteral("%1 of %2 servers FAILED.").arg(failed).arg(checked));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace parcelo
