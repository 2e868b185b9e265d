#pragma once

#include "agent/components/ComponentError.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace parcelo {

// What the connection check found out about one server.
struct ServerCheck {
    QString protocol;          // "POP3", "SMTP", "FTP"
    QString setting;           // the server setting as the site has it
    QString address;           // "host:port"; empty when the setting names none
    QString security;          // "implicit TLS", "STARTTLS", "plaintext", ...
    QString certificate;       // the server certificate's subject; empty without TLS or before the handshake
    QString certificateExpiry; // when that certificate expires, with the days left
    QString authentication;    // "accepted for USER", "refused: ...", ...
    QString mailbox;           // POP3: "N messages, M bytes"
    QString skipped;           // why the server was not checked (FTP without ALLOWFTP 1); empty: checked
    bool passed = false;
    QString failure;           // why it failed, one line: "could not connect: ..."
};

// The check of a site's servers.
struct CheckReport {
    QString siteDir;
    std::vector<ServerCheck> servers;

    // True when every server that was checked passed.
    [[nodiscard]] bool passed() const;
};

// The report as people read it: a block per server, and a last line with the verdict.
[[nodiscard]] QString CheckReportText(const CheckReport& report);

// The reason a component's error gives, for a failed server's line. A TLS
// failure with a certificate seen is the certificate's refusal; without one
// the server did not speak TLS at all (a plaintext port, say).
[[nodiscard]] QString FailureReason(ComponentError error, bool certificateSeen, const QString& description);

// "2036-12-10 18:00:00 UTC (3650 days left)", "... (expired 3 days ago)".
[[nodiscard]] QString ExpiryText(const QDateTime& expiry, const QDateTime& now);

}  // namespace parcelo
