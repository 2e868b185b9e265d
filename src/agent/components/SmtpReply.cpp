/*
 * Parses the server side of an SMTP dialogue. ParseSmtpReplyLine splits one received line into its
 * code, its continuation flag and its text. ParseEhloReply then reads the collected texts of a
 * whole EHLO reply into the few capabilities the session acts on.
 */
#include "agent/components/SmtpReply.h"

namespace parcelo {

std::optional<SmtpReplyLine> ParseSmtpReplyLine(const QByteArray& line)
{
    if (line.size() < 3)
        return std::nullopt;
    // The three digits are checked one by one before toInt, so a line such as "25x" is rejected
    // here rather than read as a number.
    for (int i = 0; i < 3; ++i)
        if (line.at(i) < '0' || line.at(i) > '9')
            return std::nullopt;
    const int code = line.left(3).toInt();
    if (code < 200 || code > 599)
        return std::nullopt;
    if (line.size() == 3)
        return SmtpReplyLine{code, true, {}};
    const char separator = line.at(3);
    if (separator != ' ' && separator != '-')
        return std::nullopt;
    // For example, "250-SIZE 1000" gives code 250, last false and text "SIZE 1000".
    return SmtpReplyLine{code, separator == ' ', line.mid(4)};
}

SmtpCapabilities ParseEhloReply(const QList<QByteArray>& texts)
{
    SmtpCapabilities capabilities;
    // Index 0 is skipped because the first text names the server. Upper-casing each line makes
    // "starttls" and "STARTTLS" count alike.
    for (qsizetype i = 1; i < texts.size(); ++i) {
        const QByteArray line = texts.at(i).trimmed().toUpper();
        QList<QByteArray> words = line.split(' ');
        QByteArray keyword = words.takeFirst();
        // An older-style line "AUTH=LOGIN PLAIN" becomes keyword "AUTH" with the words "LOGIN" and
        // "PLAIN", just as "AUTH LOGIN PLAIN" would.
        if (keyword.startsWith("AUTH=")) {
            words.prepend(keyword.mid(5));
            keyword = "AUTH";
        }
        if (keyword == "STARTTLS") {
            capabilities.startTls = true;
        } else if (keyword == "SIZE") {
            capabilities.size = true;
            bool ok = false;
            // Plain "SIZE", or a limit that is not a positive number, still sets size but leaves
            // sizeLimit at 0.
            const qint64 limit = words.value(0).toLongLong(&ok);
            capabilities.sizeLimit = ok && limit > 0 ? limit : 0;
        } else if (keyword == "AUTH") {
            capabilities.authPlain = capabilities.authPlain || words.contains("PLAIN");
            capabilities.authLogin = capabilities.authLogin || words.contains("LOGIN");
        }
    }
    return capabilities;
}

}  // namespace parcelo
