#pragma once

#include <QString>

#include <optional>

namespace parcelo {

// How a session protects its connection.
enum class TransportSecurity {
    Plain,        // no TLS at all: legacy servers named by a bare host
    StartTls,     // plaintext connect, then STLS / STARTTLS / AUTH TLS, which must succeed
    ImplicitTls,  // TLS from the first byte (pop3s://, smtps://, ftps://)
    Ssh,          // SFTP over SSH, the server's host key checked (sftp://)
};

// What a server setting names a server for.
enum class ServerProtocol { Pop3, Smtp, Ftp };

// Where a session connects and how it secures the connection.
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
// "pop3://", "pop3s://" (POP3) / "smtp://", "smtps://" (SMTP) / "ftp://",
// "ftps://", "sftp://" (FTP) with an optional port and trailing "/". A bare host
// keeps the legacy plaintext session; the plain URL scheme demands STLS /
// STARTTLS / AUTH TLS. Default ports: 110, 995, 25, 465; 21, 990, 22.
// `defaultPort`, when not 0, is the port for a text that names none (the SMTP
// login's port argument). A scheme of the other protocol is refused.
[[nodiscard]] ServerAddressParse ParseServerAddress(const QString& text, ServerProtocol protocol,
                                                    quint16 defaultPort = 0);

// "plaintext", "STARTTLS" / "STLS" / "AUTH TLS" (by protocol), "implicit TLS",
// "SSH": for the run log.
[[nodiscard]] QString SecurityName(TransportSecurity security, ServerProtocol protocol);

}  // namespace parcelo
