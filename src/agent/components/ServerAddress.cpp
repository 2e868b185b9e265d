/*
 * Turns a user's server text into a host, a port and a transport security, and names that security
 * for the run log. An optional scheme is looked up in kSchemes, must belong to the caller's
 * protocol, and fixes the security; without a scheme the connection is plaintext. The port comes
 * from the text, else from the caller's default, else from the protocol and security. Any
 * rejection yields no address and a message quoting the text.
 */
#include "agent/components/ServerAddress.h"

namespace parcelo {

namespace {

struct Scheme {
    const char* name;
    ServerProtocol protocol;
    TransportSecurity security;
};

constexpr Scheme kSchemes[] = {
    {"pop3", ServerProtocol::Pop3, TransportSecurity::StartTls},
    {"pop3s", ServerProtocol::Pop3, TransportSecurity::ImplicitTls},
    {"smtp", ServerProtocol::Smtp, TransportSecurity::StartTls},
    {"smtps", ServerProtocol::Smtp, TransportSecurity::ImplicitTls},
    {"ftp", ServerProtocol::Ftp, TransportSecurity::StartTls},
    {"ftps", ServerProtocol::Ftp, TransportSecurity::ImplicitTls},
    {"sftp", ServerProtocol::Ftp, TransportSecurity::Ssh},
};

quint16 DefaultPort(ServerProtocol protocol, TransportSecurity security)
{
    const bool implicit = security == TransportSecurity::ImplicitTls;
    switch (protocol) {
    case ServerProtocol::Pop3:
        return implicit ? 995 : 110;
    case ServerProtocol::Smtp:
        return implicit ? 465 : 25;
    case ServerProtocol::Ftp:
        return security == TransportSecurity::Ssh ? 22 : implicit ? 990 : 21;
    }
    return 0;
}

ServerAddressParse Failure(const QString& text, const QString& why)
{
    return {std::nullopt, QStringLiteral("Invalid server \"%1\": %2").arg(text, why)};
}

}  // namespace

ServerAddressParse ParseServerAddress(const QString& text, ServerProtocol protocol, quint16 defaultPort)
{
    QString rest = text.trimmed();
    TransportSecurity security = TransportSecurity::Plain;

    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        const QString scheme = rest.left(schemeEnd).toLower();
        const Scheme* found = nullptr;
        for (const Scheme& s : kSchemes)
            if (scheme == QLatin1String(s.name))
                found = &s;
        if (!found)
            return Failure(text, QStringLiteral("unknown scheme \"%1\"").arg(scheme));
        if (found->protocol != protocol)
            return Failure(text, QStringLiteral("scheme \"%1\" is for another protocol").arg(scheme));
        security = found->security;
        rest = rest.mid(schemeEnd + 3);
        if (rest.endsWith(QLatin1Char('/')))
            rest.chop(1);
    }

    QString host;
    QString portText;
    // Bracketed form for IPv6: "[::1]:995" gives host "::1" and port text "995", while "[::1]"
    // alone keeps the default port.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return Failure(text, QStringLiteral("unclosed \"[\""));
        host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return Failure(text, QStringLiteral("unexpected text after \"]\""));
            portText = after.mid(1);
            if (portText.isEmpty())
                return Failure(text, QStringLiteral("empty port"));
        }
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // A second colon means an unbracketed IPv6 address, whose last group cannot be told apart
        // from a port, so it is refused.
        if (colon >= 0 && rest.indexOf(QLatin1Char(':'), colon + 1) >= 0)
            return Failure(text, QStringLiteral("an IPv6 address needs brackets"));
        host = colon >= 0 ? rest.left(colon) : rest;
        if (colon >= 0) {
            portText = rest.mid(colon + 1);
            if (portText.isEmpty())
                return Failure(text, QStringLiteral("empty port"));
        }
    }
    if (host.isEmpty())
        return Failure(text, QStringLiteral("no host"));
    // Blanks, slashes and "@" are refused, so leftover path or user@host text never reaches the
    // connection as a host name.
    for (const QChar c : host)
        if (c.isSpace() || c == QLatin1Char('/') || c == QLatin1Char('@'))
            return Failure(text, QStringLiteral("bad character in the host"));

    quint16 port = 0;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        // toUInt fails on text that is not a number; port 0 and values past 16 bits are refused as
        // well.
        if (!ok || value == 0 || value > 65535)
            return Failure(text, QStringLiteral("bad port \"%1\"").arg(portText));
        port = static_cast<quint16>(value);
    } else {
        port = defaultPort != 0 ? defaultPort : DefaultPort(protocol, security);
    }
    return {ServerAddress{host, port, security}, {}};
}

QString SecurityName(TransportSecurity security, ServerProtocol protocol)
{
    // STLS, STARTTLS and AUTH TLS are each protocol's own upgrade command; an enum value outside
    // these cases falls through to empty text.
    switch (security) {
    case TransportSecurity::Plain:
        return QStringLiteral("plaintext");
    case TransportSecurity::StartTls:
        switch (protocol) {
        case ServerProtocol::Pop3:
            return QStringLiteral("STLS");
        case ServerProtocol::Smtp:
            return QStringLiteral("STARTTLS");
        case ServerProtocol::Ftp:
            return QStringLiteral("AUTH TLS");
        }
        break;
    case TransportSecurity::ImplicitTls:
        return QStringLiteral("implicit TLS");
    case TransportSecurity::Ssh:
        return QStringLiteral("SSH");
    }
    return {};
}

}  // namespace parcelo
