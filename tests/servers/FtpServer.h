#pragma once

#include "servers/ServerProcess.h"
#include "servers/TestCertificates.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace parcelo::test {

// An FTP server (pyftpdlib) on a free loopback port serving one account's
// home folder; explicit FTPS (AUTH TLS) is offered on that port, and implicit
// FTPS is served on a second one, both with the harness's test CA.
class FtpServer {
public:
    FtpServer();
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    [[nodiscard]] QString start();
    void stop();

    // Addresses in the forms of the ini file's HOSTNAME.
    [[nodiscard]] QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }  // plaintext
    [[nodiscard]] QString explicitTls() const { return QStringLiteral("ftp://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QString implicitTls() const { return QStringLiteral("ftps://127.0.0.1:%1").arg(m_implicitPort); }
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] quint16 implicitTlsPort() const { return m_implicitPort; }
    [[nodiscard]] QString user() const { return QStringLiteral("testuser"); }
    [[nodiscard]] QString password() const { return QStringLiteral("secret"); }
    // The account's home folder: what the server shows as "/".
    [[nodiscard]] QString home() const;
    [[nodiscard]] QString caFile() const { return m_certs.caFile; }

private:
    QTemporaryDir m_root;
    TestCertificates m_certs;
    quint16 m_port = 0;
    quint16 m_implicitPort = 0;
    std::unique_ptr<ServerProcess> m_process;
};

}  // namespace parcelo::test
