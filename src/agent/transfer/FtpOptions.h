#pragma once

#include <QString>

#include <chrono>

namespace parcelo {

// The time limit of every FTP request: how long the connection and login may
// take, how long the server may leave a command unanswered, how long a transfer
// may move no data (in any phase), and how long a request without file data (a
// login, a listing, a rename) may take in all. A request past it fails with
// libcurl's number 28, so no session hangs.
inline constexpr std::chrono::milliseconds kFtpTimeLimit{30000};

// What an FTP session needs besides the server address and the account.
struct FtpOptions {
    // A PEM file of CA certificates trusted besides the system's for FTPS
    // (the ini file's [TLS] CAFILE, shared with the mail servers); empty: none.
    QString caFile;
    // The known-hosts file that holds the SFTP server's host key (the ini
    // file's [FTP] KNOWNHOSTS). An SFTP login is refused without one, and when
    // the server's key is missing from it or differs from it.
    QString knownHostsFile;
    std::chrono::milliseconds timeLimit = kFtpTimeLimit;
};

// The options as the site's ini file sets them. A relative path is taken
// relative to the folder of the ini file (the site folder).
[[nodiscard]] FtpOptions ReadFtpOptions(const QString& iniPath);

}  // namespace parcelo
