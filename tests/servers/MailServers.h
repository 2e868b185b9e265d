#pragma once

#include "servers/ServerProcess.h"
#include "servers/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace parcelo::test {

// A POP3 server (dovecot) and an SMTP server (aiosmtpd) on free loopback ports,
// sharing one set of maildirs: what is sent to user@anything over SMTP is
// fetched by that user over POP3.
class MailServers {
public:
    struct Options {
        QStringList users = {QStringLiteral("testuser:secret")};  // "name:password"
        bool requireAuth = false;                                // SMTP refuses MAIL FROM before AUTH
        qint64 smtpSizeLimit = -1;                               // largest SMTP message; 0 none, -1 aiosmtpd's 32 MiB
    };

    MailServers();
    explicit MailServers(Options options);
    ~MailServers();
    MailServers(const MailServers&) = delete;
    MailServers& operator=(const MailServers&) = delete;

    // Starts both servers; empty on success, else why not (with the server's output).
    [[nodiscard]] QString start();
    void stopPop3();
    void stopSmtp();

    // Addresses in the forms the agent's settings take.
    [[nodiscard]] QString pop3() const;          // "127.0.0.1:port", plaintext (STLS offered)
    [[nodiscard]] QString pop3StartTls() const;  // "pop3://127.0.0.1:port": STLS required
    [[nodiscard]] QString pop3s() const;         // "pop3s://127.0.0.1:port": implicit TLS
    [[nodiscard]] QString smtp() const;          // "127.0.0.1:port", plaintext (STARTTLS offered)
    [[nodiscard]] QString smtpStartTls() const;  // "smtp://127.0.0.1:port"
    [[nodiscard]] QString smtps() const;         // "smtps://127.0.0.1:port"
    [[nodiscard]] quint16 pop3Port() const { return m_pop3Port; }
    [[nodiscard]] quint16 pop3sPort() const { return m_pop3sPort; }
    [[nodiscard]] quint16 smtpPort() const { return m_smtpPort; }
    [[nodiscard]] quint16 smtpsPort() const { return m_smtpsPort; }
    // The CA that signed the servers' certificate (for "localhost" and 127.0.0.1).
    [[nodiscard]] QString caFile() const { return m_certs.caFile; }

    // Puts a raw message into the user's mailbox, as a delivery would.
    void deliver(const QString& user, const QByteArray& message);
    // The raw messages now in the user's mailbox, oldest first.
    [[nodiscard]] QList<QByteArray> mailbox(const QString& user) const;

private:
    [[nodiscard]] QString maildir(const QString& user) const;

    Options m_options;
    QTemporaryDir m_root;
    TestCertificates m_certs;
    quint16 m_pop3Port = 0;
    quint16 m_pop3sPort = 0;
    quint16 m_smtpPort = 0;
    quint16 m_smtpsPort = 0;
    int m_sequence = 0;
    std::unique_ptr<ServerProcess> m_dovecot;
    std::unique_ptr<ServerProcess> m_smtpServer;
};

// The folder holding the servers' scripts.
[[nodiscard]] QString TestServersDir();

}  // namespace parcelo::test
