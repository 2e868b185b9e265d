#pragma once

#include "agent/transfer/FtpOptions.h"
#include "servers/FtpServer.h"
#include "servers/SftpServer.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

namespace parcelo::test {

// How the site reaches its FTP server.
enum class FtpKind { Plain, ExplicitTls, ImplicitTls, Sftp };

void PrintTo(FtpKind kind, std::ostream* os);
[[nodiscard]] const char* KindName(FtpKind kind);

// A real server of one kind, seen from both sides: the address, account and
// options a site logs in with, the remote paths the site names, and the server's
// own files behind them.
class RemoteSite {
public:
    explicit RemoteSite(FtpKind kind);

    // Starts the server; empty on success, else why not.
    [[nodiscard]] QString start();

    [[nodiscard]] QString host() const;
    [[nodiscard]] QString user() const;
    [[nodiscard]] QString password() const;
    // The CA file for FTPS and the known-hosts file for SFTP.
    [[nodiscard]] FtpOptions options() const;

    // The remote path of `relative` below the account's folder: "/out/a.txt"
    // under FTP, the absolute path on the server under SFTP.
    [[nodiscard]] QString remote(const QString& relative) const;

    // The server's own file system behind the account's folder.
    void holds(const QString& relative, const QByteArray& content) const;
    void holdsFolder(const QString& relative) const;
    [[nodiscard]] bool has(const QString& relative) const;
    [[nodiscard]] QByteArray content(const QString& relative) const;

    [[nodiscard]] FtpServer* ftp() const { return m_ftp.get(); }
    [[nodiscard]] SftpServer* sftp() const { return m_sftp.get(); }

private:
    [[nodiscard]] QString root() const;

    FtpKind m_kind;
    std::unique_ptr<FtpServer> m_ftp;
    std::unique_ptr<SftpServer> m_sftp;
};

}  // namespace parcelo::test
