#pragma once

#include "common/status/Status.h"
#include "agent/components/ServerAddress.h"
#include "agent/transfer/CurlHandles.h"
#include "agent/transfer/FtpCertificate.h"
#include "agent/transfer/FtpOptions.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

namespace parcelo {

// One session with an FTP, FTPS or SFTP server on libcurl: the requests that
// frmFtp's operations are made of. Every call blocks until its request is done
// or has run past the options' time limit, and never throws. A failure comes
// back as the Status's number (libcurl's error code, or the file error of
// our side of a transfer) and a description that says what failed; a server's
// refusal carries its reply ("550 ...") where the protocol has one.
//
// Remote paths are the server's: under FTP a path that starts with "/" is
// absolute and any other is relative to the folder the login lands in; under
// SFTP a path that starts with "/" is absolute on the server, and "~/..." or
// a relative path names the account's home folder. A path holding a control
// character (a line break, say) is refused before anything is sent.
class FtpSession {
public:
    // Nothing is sent before login().
    FtpSession(ServerAddress address, QString user, QString password, FtpOptions options);
    // Ends the session: libcurl sends QUIT (FTP) or closes the SSH session and
    // drops the connection. What the server says to that is not observable.
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects and logs in: with TLS, the server's certificate checked against
    // the system's CAs and the options' CA file; with SSH, the server's host
    // key checked against the options' known-hosts file. A wrong password, an
    // unknown key or certificate and an unreachable server all fail here.
    [[nodiscard]] Status login();

    // The entries of a folder's plain name listing (NLST; the SFTP directory
    // read), in the server's order, without "." and "..". A folder the server
    // says does not exist (FTP 550, SFTP "no such file") is `missing`, with no
    // entries and a successful result. An entry may carry a path.
    struct Listing {
        Status result;
        bool missing = false;
        QStringList entries;
    };
    [[nodiscard]] Listing listFolder(const QString& folder);

    // Whether a file exists on the server (FTP SIZE, SFTP open): a file the
    // server does not know is not `found`, with a successful result.
    struct Lookup {
        Status result;
        bool found = false;
    };
    [[nodiscard]] Lookup lookUpFile(const QString& path);

    [[nodiscard]] Status makeDirectory(const QString& path);

    // Moves a remote file. An existing file at `to` is replaced, as FTP
    // servers' rename replaces it (SFTP's plain rename would refuse).
    [[nodiscard]] Status rename(const QString& from, const QString& to);

    // Streams a remote file into `sink` (binary): nothing is held in memory
    // beyond libcurl's buffer. A write that fails ends the transfer.
    [[nodiscard]] Status download(const QString& remote, QIODevice& sink);
    // Streams `source` (open for reading, binary) into a remote file, which is
    // created or replaced. A read that fails ends the transfer.
    [[nodiscard]] Status upload(QIODevice& source, const QString& remote);

    // How the session is secured, for the run log: "plaintext", "AUTH TLS",
    // "implicit TLS" or "SSH".
    [[nodiscard]] QString securityName() const;
    // The certificate the server showed at login (FTPS only; empty otherwise).
    [[nodiscard]] const FtpCertificate& certificate() const { return m_certificate; }

private:
    struct Request;

    [[nodiscard]] Status checkPath(const QString& path) const;
    [[nodiscard]] QByteArray urlOf(const QString& path, bool folder) const;
    [[nodiscard]] QByteArray quotePath(const QString& path) const;
    [[nodiscard]] bool isSftp() const { return m_address.security == TransportSecurity::Ssh; }
    [[nodiscard]] Status prepareTrust();
    [[nodiscard]] Status perform(Request& request);
    [[nodiscard]] static FtpCertificate readServerCertificate(CURL* handle);

    ServerAddress m_address;
    QString m_user;
    QString m_password;
    FtpOptions m_options;
    QByteArray m_caBundle;  // the system's CAs and the options' CA file, PEM
    curl_handle::Easy m_easy;
    FtpCertificate m_certificate;
};

}  // namespace parcelo
