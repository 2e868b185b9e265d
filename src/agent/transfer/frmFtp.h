#pragma once

#include "agent/transfer/FtpOptions.h"
#include "agent/transfer/FtpCertificate.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace parcelo {

class FtpSession;

// The agent's FTP host: LogIn, getFile, putFile, LogOut and getList, each a
// synchronous call that returns the empty text on success and one line of error
// text otherwise. They never throw and never write the run log: the caller logs
// a non-empty result and decides what to skip. Callers log in, transfer and log
// out within one step of the run.
//
// The server is the ini file's HOSTNAME: a bare host or host:port for plaintext
// FTP (legacy), ftp:// for FTP whose AUTH TLS must succeed, ftps:// for TLS from
// the first byte, sftp:// for SFTP over SSH. Remote paths use "/" and are the
// server's (see FtpSession); local paths use "/".
//
// A failed call's text carries "Error #" with the number and description of what
// failed: libcurl's error code and text (the server's reply appended) for the
// server's side, Qt's file error for ours, and 5 for a path the call cannot use.
class frmFtp {
public:
    explicit frmFtp(FtpOptions options = {});
    ~frmFtp();
    frmFtp(const frmFtp&) = delete;
    frmFtp& operator=(const frmFtp&) = delete;

    // Connects and logs in (a wrong password fails here), or returns
    // "At LogIn Error #n: d". A session still open is ended first.
    [[nodiscard]] QString LogIn(const QString& strHost, const QString& strUser, const QString& strPass);

    // Fetches the remote file `strFileFrom` to the local file `strFileTo`, then
    // moves the remote file to `strArchiveTo`, making the archive folder when the
    // server has none. The local folder must exist. The file arrives whole or not
    // at all: it is written beside its place and renamed there when complete,
    // so a failed fetch leaves no partial file (and an older file of that name
    // as it was).
    [[nodiscard]] QString getFile(const QString& strFileFrom, const QString& strFileTo, const QString& strArchiveTo);

    // Stores the local file `strFileFrom` as the remote file `strFileTo`, whose
    // folder must exist and list at least one entry, then moves the local file to
    // `strArchiveTo` (its folder made when missing, one level), replacing a file
    // there unless that file is read-only (no write permission for its owner).
    [[nodiscard]] QString putFile(const QString& strFileFrom, const QString& strFileTo, const QString& strArchiveTo);

    // Ends the session; the empty text, also when there was none.
    [[nodiscard]] QString LogOut();

    // Appends to `colFiles` the plain names in the remote folder `strPath` that
    // match the pattern `strExtention` (see MatchesFilePattern), in the server's
    // order. `strPath` is trimmed of blanks and given a trailing "/" unless it
    // ends in "/" or "\", in the caller's variable: the caller builds the remote
    // paths for getFile from it. A folder that lists no entries is not found.
    [[nodiscard]] QString getList(QString& strPath, const QString& strExtention, QStringList& colFiles);

    // Logged in: what the connection state 2 meant.
    [[nodiscard]] bool isConnected() const { return m_session != nullptr; }
    // How the open session is secured, for the run log ("plaintext", "AUTH TLS",
    // "implicit TLS", "SSH"); empty when there is none.
    [[nodiscard]] QString securityName() const;
    // The certificate an FTPS server showed at the last successful LogIn; empty otherwise.
    [[nodiscard]] FtpCertificate serverCertificate() const;

private:
    FtpOptions m_options;
    std::unique_ptr<FtpSession> m_session;
};

}  // namespace parcelo
