#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace parcelo {

// One line of an SMTP reply: "250-text" continues the reply, "250 text" (or a
// bare "250") ends it.
struct SmtpReplyLine {
    int code = 0;
    bool last = true;
    QByteArray text;  // after the code and its separator

    friend bool operator==(const SmtpReplyLine&, const SmtpReplyLine&) = default;
};

// No value when the line is no reply line (no three-digit code 200-599 or a
// wrong separator).
[[nodiscard]] std::optional<SmtpReplyLine> ParseSmtpReplyLine(const QByteArray& line);

// What an EHLO reply offers that the session uses.
struct SmtpCapabilities {
    bool startTls = false;
    bool authPlain = false;
    bool authLogin = false;
    bool size = false;  // the SIZE parameter of MAIL FROM is understood
    qint64 sizeLimit = 0;  // the largest message the SIZE keyword announces; 0: none announced

    friend bool operator==(const SmtpCapabilities&, const SmtpCapabilities&) = default;
};

// Reads the texts of an EHLO reply's lines (the first names the server);
// keywords are case-insensitive, "AUTH=" lines of older servers count too.
[[nodiscard]] SmtpCapabilities ParseEhloReply(const QList<QByteArray>& texts);

}  // namespace parcelo
