#pragma once

#include "servers/ServerProcess.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace parcelo::test {

// An SFTP-only SSH server (openssh's sshd, run as root) on a free loopback port,
// with a host key of its own and one password account whose sessions start in
// home(). knownHostsFile() holds the server's key, as a client that trusts it has.
class SftpServer {
public:
    SftpServer();
    ~SftpServer();
    SftpServer(const SftpServer&) = delete;
    SftpServer& operator=(const SftpServer&) = delete;

    // Empty on success, else why not (with the server's output).
    [[nodiscard]] QString start();
    void stop();

    // "sftp://127.0.0.1:port", the form of the ini file's HOSTNAME.
    [[nodiscard]] QString host() const { return QStringLiteral("sftp://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString user() const { return QStringLiteral("parcelo-sftp"); }
    [[nodiscard]] QString password() const { return QStringLiteral("secret"); }
    // The account's starting folder: what "~/" names in a session.
    [[nodiscard]] QString home() const;
    [[nodiscard]] QString knownHostsFile() const;

    // Hands what the test made under home() (a file or a folder, with its
    // content) to the account, so a session may rename and replace it.
    void giveToUser(const QString& path) const;

private:
    QTemporaryDir m_root;
    quint16 m_port = 0;
    std::unique_ptr<ServerProcess> m_process;
};

}  // namespace parcelo::test
