/*
 * Wraps one libcurl easy handle into blocking FTP, FTPS and SFTP operations. Each public operation
 * first checks its paths, then fills a Request with the URL and options it needs and hands it to
 * perform. perform resets the handle, points the callbacks at that Request, runs it and turns the
 * outcome into a Status. The Request's static callbacks gather listing text, the last numbered
 * server reply, the host-key verdict and the stall state, and perform reads these to describe a
 * failure. prepareTrust runs only from login, so the combined CA bundle that later FTPS requests
 * hand to libcurl exists only after a login.
 */
#include "agent/transfer/FtpSession.h"

#include <QFile>
#include <QLoggingCategory>
#include <QUrl>

#include <algorithm>
#include <chrono>

// Warnings only by default; enabling debug for this category makes perform turn on libcurl's
// verbose output through Request::trace.
Q_LOGGING_CATEGORY(lcFtp, "parcelo.transfer.ftp", QtWarningMsg)

namespace parcelo {
namespace {

// A listing larger than this is refused rather than held in memory.
constexpr qsizetype kMaxListingBytes = 16 * 1024 * 1024;

// Rounds a millisecond limit up to whole seconds, at least one, for the options libcurl takes in
// seconds: 1500 ms gives 2, 3000 gives 3, and 0 gives (0 + 999) / 1000 = 0, raised to 1.
long wholeSeconds(std::chrono::milliseconds limit)
{
    return static_cast<long>(std::max<qint64>(1, (limit.count() + 999) / 1000));
}

// MISSING and the LAST marker both fall through to the "not in the file" text, so any verdict
// other than OK and MISMATCH reads as an unknown key.
QString hostKeyProblem(curl_khmatch match, const QString& knownHosts)
{
    switch (match) {
    case CURLKHMATCH_OK:
        return {};
    case CURLKHMATCH_MISMATCH:
        return QStringLiteral("the server's host key differs from the one in the known-hosts file '%1'")
            .arg(knownHosts);
    case CURLKHMATCH_MISSING:
    case CURLKHMATCH_LAST:
        break;
    }
    return QStringLiteral("the server's host key is not in the known-hosts file '%1'").arg(knownHosts);
}

}  // namespace

// One request on the session's handle, and what its callbacks gather.
struct FtpSession::Request {
    QByteArray url;
    bool noBody = false;
    bool listOnly = false;
    bool timedAsAWhole = true;  // no file data: the time limit bounds the whole request
    QList<QByteArray> quote;    // commands sent before the transfer, if any
    // At most one of sink and source is set per request; with neither set, write gathers the body
    // into listing instead.
    QIODevice* sink = nullptr;
    QIODevice* source = nullptr;

    QByteArray listing;
    QString localError;     // what failed on our side of the transfer
    QByteArray lastReply;   // the server's last reply line (FTP)
    long replyCode = 0;     // the number of that reply
    // Only meaningful when hostKeyChecked is set, since libcurl calls hostKeyFunction only on SSH
    // connections.
    curl_khmatch hostKey = CURLKHMATCH_OK;
    bool hostKeyChecked = false;
    bool wantsCertificate = false;  // keep the server's certificate for certificate()

    // With a sink, a short write returns 0, which libcurl takes as a write error that ends the
    // transfer. Without a sink, data is appended to listing, and a chunk that would pass 16 MiB is
    // refused the same way. localError keeps our side's reason so that perform reports it ahead of
    // libcurl's generic text.
    static size_t write(char* data, size_t size, size_t count, void* self)
    {
        auto* r = static_cast<Request*>(self);
        const qsizetype bytes = static_cast<qsizetype>(size * count);
        if (r->sink) {
            if (r->sink->write(data, bytes) != bytes) {
                r->localError = r->sink->errorString();
                return 0;
            }
            return size * count;
        }
        if (r->listing.size() + bytes > kMaxListingBytes) {
            r->localError = QStringLiteral("the listing is larger than %1 bytes").arg(kMaxListingBytes);
            return 0;
        }
        r->listing.append(data, bytes);
        return size * count;
    }

    // A read of 0 bytes tells libcurl the file has ended; a negative result aborts the upload and
    // keeps the device's error text.
    static size_t read(char* buffer, size_t size, size_t count, void* self)
    {
        auto* r = static_cast<Request*>(self);
        const qint64 got = r->source->read(buffer, static_cast<qint64>(size * count));
        if (got < 0) {
            r->localError = r->source->errorString();
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(got);
    }

    // Always returns the full size, so no header line ever fails the request. The reply kept here
    // feeds perform's " (server: ...)" suffix: "550 No such file" is kept, "Content-Length: 12" is
    // not.
    static size_t header(char* data, size_t size, size_t count, void* self)
    {
        auto* r = static_cast<Request*>(self);
        // Trimmed so that the closing CR LF does not count toward the shape test below.
        const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
        // Server replies ("550 No such file"), not the headers libcurl makes up for a file's size.
        if (line.size() >= 4 && std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) &&
            (line[3] == ' ' || line[3] == '-'))
            r->lastReply = line;
        return size * count;
    }

    // Accepts only an exact match against the known-hosts file; a missing or different key rejects
    // the connection, and perform later names the reason.
    static int hostKeyFunction(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* self)
    {
        auto* r = static_cast<Request*>(self);
        r->hostKeyChecked = true;
        r->hostKey = match;
        return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    }

    // Transfers have no bound as a whole (a large file takes its time): this
    // ends one in which nothing has moved for the time limit, in whatever phase
    // (libssh2 before 1.11 has no reply time-out for opening a remote file).
    std::chrono::milliseconds stallLimit{0};
    // Set when the Request is made, so the first stall period also covers the connect and login
    // phase.
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    curl_off_t moved = 0;

    // libcurl calls this repeatedly during a transfer. Any change in the combined downloaded plus
    // uploaded count restarts the clock. If the count stays unchanged for stallLimit, the request
    // is marked stalled and a nonzero return aborts it. For example, with a 30000 ms limit, a
    // count stuck at 4096 for 30 s ends the transfer.
    static int progress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* r = static_cast<Request*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (downloaded + uploaded != r->moved) {
            r->moved = downloaded + uploaded;
            r->lastMove = now;
            return 0;
        }
        if (now - r->lastMove < r->stallLimit)
            return 0;
        r->stalled = true;
        return 1;
    }
    // Lets perform report its own timeout text instead of libcurl's abort message.
    bool stalled = false;

    // Logs only informational text and protocol lines in and out, marked "<", ">" or "*"; body
    // data is skipped. An outgoing PASS line is logged as "PASS ****" so the password stays out of
    // the log.
    static int trace(CURL*, curl_infotype type, char* data, size_t size, void*)
    {
        if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
            return 0;
        QByteArray text = QByteArray(data, static_cast<qsizetype>(size)).trimmed();
        if (type == CURLINFO_HEADER_OUT && text.startsWith("PASS "))
            text = "PASS ****";
        const char* direction = type == CURLINFO_HEADER_IN ? "< " : type == CURLINFO_HEADER_OUT ? "> " : "* ";
        qCDebug(lcFtp).noquote() << direction << QString::fromUtf8(text);
        return 0;
    }
};

// Only creates the easy handle; m_easy may be null if that failed, which login and perform check
// before any use.
FtpSession::FtpSession(ServerAddress address, QString user, QString password, FtpOptions options)
    : m_address(std::move(address)),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_options(std::move(options)),
      m_easy(curl_handle::MakeEasy())
{
}

FtpSession::~FtpSession() = default;

QString FtpSession::securityName() const
{
    return SecurityName(m_address.security, ServerProtocol::Ftp);
}

// For SFTP this only requires a known-hosts file name; libcurl reads the file on each request. For
// plain FTP, or when no CA file is set, libcurl's default trust applies and the bundle stays
// empty. Otherwise the CA file must hold a PEM certificate, and libcurl's default bundle file is
// appended when libcurl reports one and it opens. If it does not open, only the site's CA is
// trusted.
Status FtpSession::prepareTrust()
{
    if (isSftp()) {
        if (m_options.knownHostsFile.isEmpty())
            return Status::failure(CURLE_PEER_FAILED_VERIFICATION,
                                       QStringLiteral("no known-hosts file holds the SFTP server's key "
                                                      "(the ini file's [FTP] KNOWNHOSTS names it)"));
        return Status::success();
    }
    if (m_address.security == TransportSecurity::Plain || m_options.caFile.isEmpty())
        return Status::success();
    // libcurl trusts one CA bundle: the system's and the site's CA go in together.
    QFile extra(m_options.caFile);
    if (!extra.open(QIODevice::ReadOnly))
        return Status::failure(CURLE_SSL_CACERT_BADFILE, QStringLiteral("cannot read the CA file '%1': %2")
                                                                 .arg(m_options.caFile, extra.errorString()));
    m_caBundle = extra.readAll();
    if (!m_caBundle.contains("-----BEGIN CERTIFICATE-----"))
        return Status::failure(CURLE_SSL_CACERT_BADFILE,
                                   QStringLiteral("no PEM certificate in the CA file '%1'").arg(m_options.caFile));
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    if (version && version->cainfo) {
        QFile system(QFile::decodeName(version->cainfo));
        if (system.open(QIODevice::ReadOnly))
            m_caBundle.append('\n').append(system.readAll());
    }
    return Status::success();
}

// A request with no body for the starting folder ("~/" under SFTP, the empty path under FTP,
// giving ".../") makes libcurl connect, authenticate and verify the server, then stop.
// wantsCertificate makes perform keep the FTPS certificate.
Status FtpSession::login()
{
    if (!m_easy)
        return Status::failure(CURLE_OUT_OF_MEMORY, QStringLiteral("no memory for a transfer handle"));
    if (Status trust = prepareTrust(); !trust.ok())
        return trust;
    Request request;
    request.url = urlOf(isSftp() ? QStringLiteral("~/") : QString(), true);
    request.noBody = true;
    request.wantsCertificate = true;
    return perform(request);
}

// FTP commands are single text lines, so a CR or LF inside a path would end the command early; DEL
// and every character below U+0020 are refused.
Status FtpSession::checkPath(const QString& path) const
{
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return Status::failure(CURLE_URL_MALFORMAT,
                                       QStringLiteral("the remote path '%1' holds a control character").arg(path));
    return Status::success();
}

QByteArray FtpSession::urlOf(const QString& path, bool folder) const
{
    const char* scheme = isSftp() ? "sftp" : m_address.security == TransportSecurity::ImplicitTls ? "ftps" : "ftp";
    const QByteArray host = m_address.host.contains(QLatin1Char(':')) ? '[' + m_address.host.toLatin1() + ']'
                                                                       : QUrl::toAce(m_address.host);
    const auto encode = [](const QString& text) { return QUrl::toPercentEncoding(text, "/"); };
    QByteArray urlPath;
    if (isSftp()) {
        // libcurl reads "/~/" at the start of an SFTP URL's path as the home folder.
        if (path.startsWith(QLatin1Char('/')))
            urlPath = encode(path);
        else if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            urlPath = "/~/" + encode(path.mid(2));
        else
            urlPath = "/~/" + encode(path);
    } else {
        // Without CWD, libcurl sends the URL's path as it stands; "%2F" keeps a leading "/".
        urlPath = path.startsWith(QLatin1Char('/')) ? "/%2F" + encode(path.mid(1)) : "/" + encode(path);
    }
    // libcurl lists a folder only when the URL ends in "/".
    if (folder && !urlPath.endsWith('/'))
        urlPath += '/';
    return QByteArray(scheme) + "://" + host + ':' + QByteArray::number(m_address.port) + urlPath;
}

// Under SFTP, "~/a \"b\"" becomes "\"a \\\"b\\\"\"": the "~/" is dropped, and backslashes are
// escaped before quotes so that the escapes added for quotes are not doubled.
QByteArray FtpSession::quotePath(const QString& path) const
{
    if (!isSftp())
        return path.toUtf8();
    // SFTP quote commands take a quoted path; a relative one is resolved in the home folder.
    QString p = path;
    if (p == QLatin1String("~"))
        p = QStringLiteral(".");
    else if (p.startsWith(QLatin1String("~/")))
        p = p.mid(2);
    QByteArray quoted = p.toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// Reply 550 is read from CURLINFO_RESPONSE_CODE after the request. Lines are split on LF, with a
// trailing CR dropped and empty lines skipped. An entry whose last segment is "." or ".." is
// dropped even when it carries a folder, so "dir/." goes too.
FtpSession::Listing FtpSession::listFolder(const QString& folder)
{
    Listing listing;
    if (listing.result = checkPath(folder); !listing.result.ok())
        return listing;
    Request request;
    request.url = urlOf(folder, true);
    request.listOnly = true;
    listing.result = perform(request);
    if (!listing.result.ok()) {
        const bool missing =
            isSftp() ? listing.result.number() == CURLE_REMOTE_FILE_NOT_FOUND : request.replyCode == 550;
        if (missing) {
            listing.missing = true;
            listing.result = Status::success();
        }
        return listing;
    }
    for (QByteArray line : request.listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString entry = QString::fromUtf8(line);
        const QString name = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            listing.entries << entry;
    }
    return listing;
}

// A request with no body checks the file without moving data. Not-found becomes success with found
// false; any other failure stays a failure, also with found false.
FtpSession::Lookup FtpSession::lookUpFile(const QString& path)
{
    Lookup lookup;
    if (lookup.result = checkPath(path); !lookup.result.ok())
        return lookup;
    Request request;
    request.url = urlOf(path, false);
    request.noBody = true;
    lookup.result = perform(request);
    if (lookup.result.number() == CURLE_REMOTE_FILE_NOT_FOUND)
        lookup.result = Status::success();
    else
        lookup.found = lookup.result.ok();
    return lookup;
}

// libcurl runs quote commands only as part of a request, so the mkdir rides on a bodiless request
// for the starting folder; a refused command fails the whole request.
Status FtpSession::makeDirectory(const QString& path)
{
    if (Status r = checkPath(path); !r.ok())
        return r;
    Request request;
    request.url = urlOf(isSftp() ? QStringLiteral("~/") : QString(), true);
    request.noBody = true;
    request.quote = {(isSftp() ? "mkdir " : "MKD ") + quotePath(path)};
    return perform(request);
}

// A leading "*" makes libcurl ignore the failure of that quote command, so a target that does not
// exist does not stop the rename that follows.
Status FtpSession::rename(const QString& from, const QString& to)
{
    for (const QString& path : {from, to})
        if (Status r = checkPath(path); !r.ok())
            return r;
    Request request;
    request.url = urlOf(isSftp() ? QStringLiteral("~/") : QString(), true);
    request.noBody = true;
    if (isSftp())
        request.quote = {"*rm " + quotePath(to), "rename " + quotePath(from) + ' ' + quotePath(to)};
    else
        request.quote = {"RNFR " + quotePath(from), "RNTO " + quotePath(to)};
    return perform(request);
}

Status FtpSession::download(const QString& remote, QIODevice& sink)
{
    if (Status r = checkPath(remote); !r.ok())
        return r;
    Request request;
    request.url = urlOf(remote, false);
    request.sink = &sink;
    // Only stall detection bounds the transfer, so a large but moving file is never cut off by the
    // time limit.
    request.timedAsAWhole = false;
    return perform(request);
}

Status FtpSession::upload(QIODevice& source, const QString& remote)
{
    if (Status r = checkPath(remote); !r.ok())
        return r;
    Request request;
    request.url = urlOf(remote, false);
    request.source = &source;
    request.timedAsAWhole = false;
    return perform(request);
}

// Reads only the first certificate in the chain; the field prefixes are 8 and 12 characters long.
// A field libcurl does not report leaves its member empty.
FtpCertificate FtpSession::readServerCertificate(CURL* h)
{
    // The chain as libcurl describes it: "Name:value" texts, the server's own certificate first.
    curl_certinfo* chain = nullptr;
    FtpCertificate certificate;
    if (curl_easy_getinfo(h, CURLINFO_CERTINFO, &chain) != CURLE_OK || !chain || chain->num_of_certs < 1)
        return certificate;
    for (curl_slist* field = chain->certinfo[0]; field; field = field->next) {
        const QString text = QString::fromUtf8(field->data);
        if (text.startsWith(QLatin1String("Subject:")))
            certificate.subject = text.mid(8).trimmed();
        else if (text.startsWith(QLatin1String("Expire date:")))
            certificate.expiry = text.mid(12).trimmed();
    }
    return certificate;
}

Status FtpSession::perform(Request& request)
{
    CURL* h = m_easy.get();
    if (!h)
        return Status::failure(CURLE_OUT_OF_MEMORY, QStringLiteral("no memory for a transfer handle"));
    // Every request starts from libcurl's defaults; the connection stays open across the reset.
    curl_easy_reset(h);
    // libcurl writes into this buffer during the request, which is one reason the handle is reset
    // before this frame ends.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray user = m_user.toUtf8();
    const QByteArray password = m_password.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(m_options.knownHostsFile);
    // Server-reply and low-speed options take whole seconds, while the connect and total limits
    // take milliseconds.
    const long limitSeconds = wholeSeconds(m_options.timeLimit);
    const long limitMs = static_cast<long>(m_options.timeLimit.count());
    // The command list is built before any option is set, so a lack of memory fails before
    // anything is sent.
    curl_handle::StringList quote;
    for (const QByteArray& command : request.quote)
        if (!quote.append(command))
            return Status::failure(CURLE_OUT_OF_MEMORY, QStringLiteral("no memory for a command"));

    curl_easy_setopt(h, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, isSftp() ? "sftp" : "ftp,ftps");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limitMs);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, limitSeconds);
    // Slower than 1 byte per second across the whole limit aborts the request; with a 30000 ms
    // limit that window is 30 s.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limitSeconds);
    if (request.timedAsAWhole) {
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limitMs);
    } else {
        request.stallLimit = m_options.timeLimit;
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Request::progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &request);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Request::header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &request);
    if (lcFtp().isDebugEnabled()) {
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Request::trace);
    }

    if (isSftp()) {
        // Only password and keyboard-interactive logins are offered; no key files are used.
        curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, knownHosts.constData());
        curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &Request::hostKeyFunction);
        curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &request);
    } else {
        // Sends the whole path in one command instead of a CWD for each segment, which is why
        // urlOf encodes a leading "/" as "%2F".
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        if (m_address.security == TransportSecurity::StartTls) {
            curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
            curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        }
        if (!m_caBundle.isEmpty()) {
            // Not copied: the bundle lives as long as the session and its handle.
            curl_blob bundle{m_caBundle.data(), static_cast<size_t>(m_caBundle.size()), CURL_BLOB_NOCOPY};
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &bundle);
        }
    }

    // get() is null when request.quote is empty, and no quote option is set then.
    if (quote.get())
        curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
    if (request.noBody)
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (request.listOnly)
        curl_easy_setopt(h, CURLOPT_DIRLISTONLY, 1L);
    if (request.source) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Request::read);
        curl_easy_setopt(h, CURLOPT_READDATA, &request);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.source->size()));
    }

    const bool tls = !isSftp() && m_address.security != TransportSecurity::Plain;
    if (request.wantsCertificate && tls)
        curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);

    const CURLcode code = curl_easy_perform(h);
    // Read before the reset below, which would clear it; listFolder relies on it to recognise 550.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &request.replyCode);
    if (request.wantsCertificate && tls)
        m_certificate = readServerCertificate(h);
    // The handle must keep no pointer into this frame past the request: the
    // session's end (QUIT) runs callbacks and may write an error text.
    curl_easy_reset(h);
    if (code == CURLE_OK)
        return Status::success();

    // A stall takes precedence, because the abort it causes would otherwise be described as a
    // callback abort.
    if (request.stalled)
        return Status::failure(CURLE_OPERATION_TIMEDOUT,
                                   QStringLiteral("nothing moved for %1 milliseconds").arg(limitMs));
    // Our own I/O error comes first, then a host-key rejection, then libcurl's detailed error
    // text, or its generic text for the code when that buffer is empty.
    QString description;
    if (!request.localError.isEmpty())
        description = request.localError;
    else if (request.hostKeyChecked && request.hostKey != CURLKHMATCH_OK)
        description = hostKeyProblem(request.hostKey, m_options.knownHostsFile);
    else
        description = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)).trimmed();
    // Appends the server's refusal, for example " (server: 550 No such file)"; 1xx to 3xx replies
    // are not added.
    if (request.lastReply.startsWith('4') || request.lastReply.startsWith('5'))
        description += QStringLiteral(" (server: %1)").arg(QString::fromUtf8(request.lastReply));
    return Status::failure(static_cast<int>(code), description);
}

}  // namespace parcelo
