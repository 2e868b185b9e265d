#pragma once

#include <QString>

#include <optional>

namespace parcelo {

// How a mail session protects its connection.
enum class TransportSecurity {
    Plain,        // no TLS at all: legacy servers named by a bare host
    StartTls,     // plaintext connect, then STLS / STARTTLS, which must succeed
    ImplicitTls,  // TLS from the first byte (pop3s://, smtps://)
};

enum class MailProtocol { Pop3, Smtp };

// Where a mail session connects and how it secures the connection.
struct ServerAddress {
    QString host;
    quint16 port = 0;
    TransportSecurity security = TransportSecurity::Plain;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// The parse of a server setting: an address, or the reason there is none.
struct [[nodiscard]] ServerAddressParse {
    std::optional<ServerAddress> address;
    QString error;
};

// Reads a server setting: "host", "host:port", "[v6addr]:port", or a URL
// "pop3://", "pop3s://" (POP3) / "smtp://", "smtps://" (SMTP) with an optional
// port and trailing "/". A bare host keeps the legacy plaintext session; the
// plain URL scheme demands STLS / STARTTLS. Default ports: 110, 995, 25, 465.
// `defaultPort`, when not 0, is the port for a text that names none (the SMTP
// login's port argument). A scheme of the other protocol is refused.
[[nodiscard]] ServerAddressParse ParseServerAddress(const QString& text, MailProtocol protocol,
                                                    quint16 defaultPort = 0);

// "plaintext", "STARTTLS" / "STLS" (by protocol), "implicit TLS": for the run log.
[[nodiscard]] QString SecurityName(TransportSecurity security, MailProtocol protocol);

}  // namespace parcelo
