/*
 * Drives one SMTP client session as a state machine over a MailConnection. Login, Send and Logout
 * check the current Session, send the first command and return at once. Each server reply gathered
 * in onReadyRead is dispatched by onReply on the Session, which either sends the next command or
 * completes the request with Progress. Send composes the message into the spool file and checks
 * size limits and envelope addresses before MAIL FROM, RCPT TO per recipient and DATA; pumpContent
 * then streams the spool through SmtpDataEncoder as the socket drains. Connection failures and
 * protocol faults go through fail, which closes the connection and spool and emits Error.
 */
#include "agent/components/Smtp.h"

#include "agent/components/MailStatus.h"
#include "agent/components/MessageComposer.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QSysInfo>
#include <QUrl>

#include <utility>

namespace parcelo {

namespace {

// With QtWarningMsg as the default level, the debug and info lines below are only written when the
// category is enabled further.
Q_LOGGING_CATEGORY(lcSmtp, "parcelo.smtp", QtWarningMsg)

// Content is handed to the socket in pieces and only while less than this waits
// to go out, so memory stays flat whatever the message size.
constexpr qint64 kPiece = 64 * 1024;
// pumpContent reads another 64 KiB piece only while fewer than 256 KiB wait in the socket, so at
// most about 320 KiB plus the added dot-stuffing bytes are buffered.
constexpr qint64 kHighWater = 256 * 1024;
// A reply is gathered until its last line; one this long is no reply any
// server gives (EHLO lists a dozen), and gathering on would grow memory.
constexpr qsizetype kMaxReplyLines = 1000;

// The name offered in EHLO and HELO: the machine's host name in its ASCII-compatible form, since
// the command line carries bytes, or "localhost" when the system reports no name.
QByteArray HelloName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QByteArray("localhost") : QUrl::toAce(host);
}

}  // namespace

// bytesWritten also fires for command lines, so it resumes streaming only while the session is in
// Content.
Smtp::Smtp(QObject* parent) : SmtpComponent(parent)
{
    m_connection.setTimeout(kSmtpRequestTimeoutMs);
    connect(&m_connection, &MailConnection::readyRead, this, &Smtp::onReadyRead);
    connect(&m_connection, &MailConnection::encrypted, this, &Smtp::onEncrypted);
    connect(&m_connection, &MailConnection::failed, this, &Smtp::onFailed);
    connect(&m_connection, &MailConnection::bytesWritten, this, [this] {
        if (m_session == Session::Content)
            pumpContent();
    });
}

Smtp::~Smtp()
{
    m_connection.close();
}

void Smtp::setTimeout(int milliseconds)
{
    m_connection.setTimeout(milliseconds);
}

Status Smtp::Setup(int)
{
    return Status::success();
}

void Smtp::Trace(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
                 const QString& receivedPrefix)
{
    m_connection.trace().open(path, append, timestamps, sentPrefix, receivedPrefix);
}

QString Smtp::SessionSecurity() const
{
    // An empty host means no Login has been accepted yet. The address is not cleared when a
    // session ends, so the last session's security is still reported afterwards.
    if (m_address.host.isEmpty())
        return {};
    return SecurityName(m_address.security, ServerProtocol::Smtp);
}

int Smtp::State() const
{
    // Every login step from Connecting to AuthLoginPassword, TlsHandshake included, falls to the
    // default and reports 1. The message states report 4 and QUIT reports 2, so callers see a
    // request under way whenever the value is neither 0 nor 3.
    switch (m_session) {
    case Session::Closed:
        return kStateClosed;
    case Session::Idle:
        return kStateIdle;
    case Session::Quit:
        return 2;
    case Session::MailFrom:
    case Session::RcptTo:
    case Session::Data:
    case Session::Content:
    case Session::DataEnd:
    case Session::Reset:
        return 4;
    default:
        return 1;  // logging in
    }
}

void Smtp::setSession(Session next)
{
    // Same-state calls return early, so the debug log shows only real transitions. sessionName
    // reads m_session, which is why it is called before and after the assignment.
    if (next == m_session)
        return;
    const QString from = sessionName();
    m_session = next;
    qCDebug(lcSmtp) << "session:" << from << "->" << sessionName();
}

QString Smtp::sessionName() const
{
    // The three AUTH LOGIN steps share one name, so a failure at any of them reads the same in
    // Error descriptions.
    switch (m_session) {
    case Session::Closed: return QStringLiteral("closed");
    case Session::Connecting: return QStringLiteral("awaiting the greeting");
    case Session::Ehlo: return QStringLiteral("EHLO");
    case Session::Helo: return QStringLiteral("HELO");
    case Session::StartTls: return QStringLiteral("STARTTLS");
    case Session::TlsHandshake: return QStringLiteral("TLS handshake");
    case Session::AuthPlain: return QStringLiteral("AUTH PLAIN");
    case Session::AuthLogin:
    case Session::AuthLoginUser:
    case Session::AuthLoginPassword: return QStringLiteral("AUTH LOGIN");
    case Session::Idle: return QStringLiteral("idle");
    case Session::MailFrom: return QStringLiteral("MAIL FROM");
    case Session::RcptTo: return QStringLiteral("RCPT TO");
    case Session::Data: return QStringLiteral("DATA");
    case Session::Content: return QStringLiteral("sending the message content");
    case Session::DataEnd: return QStringLiteral("awaiting the server's acceptance of the message");
    case Session::Reset: return QStringLiteral("RSET");
    case Session::Quit: return QStringLiteral("QUIT");
    }
    return {};
}

Status Smtp::Login(const QString& server, int port, const QString& user, const QString& password)
{
    // Login is refused while any session exists, even one mid-request, so a live connection is
    // never replaced.
    if (m_session != Session::Closed)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("An SMTP session is already open"));
    if (port < 0 || port > 65535)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("Port %1 is out of range").arg(port));
    const ServerAddressParse parsed = ParseServerAddress(server, ServerProtocol::Smtp, static_cast<quint16>(port));
    if (!parsed.address)
        return Status::failure(ErrorNumber(ComponentError::Refused), parsed.error);
    m_address = *parsed.address;
    m_user = user;
    m_password = password;
    // Capabilities, the authentication flag and any half-gathered reply from an earlier session
    // are cleared, so none of them steer this session.
    m_capabilities = {};
    m_authenticated = false;
    m_replyTexts.clear();
    setSession(Session::Connecting);
    // Success only means the connect was issued. The greeting is handled in onReply under
    // Connecting.
    m_connection.connectTo(m_address);
    return Status::success();
}

Status Smtp::Send()
{
    // Every check up to MAIL FROM fails synchronously with no event. The session stays Idle and
    // can try another message.
    if (m_session == Session::Closed)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("Not logged in to the SMTP server"));
    if (m_session != Session::Idle)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("An SMTP request is under way (%1)").arg(sessionName()));
    if (m_message.to.isEmpty())
        return Status::failure(ErrorNumber(ComponentError::Message), QStringLiteral("The message has no recipient"));

    // Without a spool directory, the system's temporary folder is used.
    const QString folder = m_spoolDirectory.isEmpty() ? QDir::tempPath() : m_spoolDirectory;
    if (!m_spool.open(folder))
        return Status::failure(ErrorNumber(ComponentError::Message), QStringLiteral("Cannot make %1").arg(m_spool.errorString()));
    const ComposeResult composed = ComposeMessage(m_message, m_spool, QDateTime::currentDateTime());
    if (!composed.ok())
        return Status::failure(ErrorNumber(ComponentError::Message), composed.error);
    // A non-empty To list alone does not decide the envelope, so the composed recipient list is
    // checked as well.
    if (composed.envelopeTo.isEmpty())
        return Status::failure(ErrorNumber(ComponentError::Message), QStringLiteral("The message has no recipient"));
    // A server that announces its limit would refuse the message anyway, after
    // MAIL FROM at best: it is not offered at all.
    if (m_capabilities.sizeLimit > 0 && composed.size > m_capabilities.sizeLimit)
        return Status::failure(ErrorNumber(ComponentError::TooLarge),
                               QStringLiteral("The message is %1 bytes, more than the %2 bytes %3 accepts (SIZE)")
                                   .arg(composed.size)
                                   .arg(m_capabilities.sizeLimit)
                                   .arg(m_connection.peerName()));
    // Both limits apply, and 0 on either side means no limit from that side. For example, a
    // 5000000-byte message with a site limit of 4000000 stops here with TooLarge even when the
    // server announced no SIZE.
    if (m_maxMessageSize > 0 && composed.size > m_maxMessageSize)
        return Status::failure(ErrorNumber(ComponentError::TooLarge),
                               QStringLiteral("The message is %1 bytes, more than the site's limit of %2 bytes")
                                   .arg(composed.size)
                                   .arg(m_maxMessageSize));
    // An address goes into a command line: one that could end the line or the
    // angle brackets would smuggle a command into the dialogue.
    QList<QByteArray> addresses = composed.envelopeTo;
    // The sender is added to the list, so a bad From address is refused the same way as a bad
    // recipient.
    addresses << composed.envelopeFrom;
    for (const QByteArray& address : std::as_const(addresses)) {
        for (const char c : address) {
            // Refuses control bytes, space, DEL and angle brackets. The unsigned cast makes bytes
            // 0x80 and above compare high, so UTF-8 addresses pass.
            if (static_cast<unsigned char>(c) < 0x21 || c == '<' || c == '>' || c == 0x7f)
                return Status::failure(ErrorNumber(ComponentError::Message),
                                           QStringLiteral("The address \"%1\" cannot be sent").arg(QString::fromUtf8(address)));
        }
    }

    // Per-message state restarts here: the encoder begins at a line start, the recipient index at
    // 0, and the reported percent at -1.
    m_size = composed.size;
    m_done = 0;
    m_percentReported = -1;
    m_encoder = SmtpDataEncoder();
    m_envelopeFrom = composed.envelopeFrom;
    m_envelopeTo = composed.envelopeTo;
    m_recipient = 0;
    m_refusal.clear();

    QByteArray command = "MAIL FROM:<" + m_envelopeFrom + '>';
    // The SIZE parameter is added only when the server announced the extension, giving for example
    // "MAIL FROM:<a@b> SIZE=12345".
    if (m_capabilities.size)
        command += " SIZE=" + QByteArray::number(m_size);
    // The state is set before the line goes out, so the reply is matched to MAIL FROM.
    setSession(Session::MailFrom);
    m_connection.sendLine(command);
    return Status::success();
}

Status Smtp::Logout()
{
    if (m_session == Session::Closed)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("Not logged in to the SMTP server"));
    if (m_session != Session::Idle)
        return Status::failure(ErrorNumber(ComponentError::Refused), QStringLiteral("An SMTP request is under way (%1)").arg(sessionName()));
    // The QUIT reply is handled in onReply, which closes the session and reports kLogout.
    setSession(Session::Quit);
    m_connection.sendLine("QUIT");
    return Status::success();
}

void Smtp::Abort()
{
    // Abort goes straight to Closed from any state, closing the spool too, so a half-streamed
    // message leaves no file open.
    m_connection.close();
    closeSpool();
    setSession(Session::Closed);
}

void Smtp::onReadyRead()
{
    // Reading stops once a handler closes the session, or once STARTTLS's 220 has moved it to
    // TlsHandshake. From that point the incoming bytes belong to the handshake and must not be
    // parsed as replies.
    while (m_session != Session::Closed && m_session != Session::TlsHandshake) {
        bool complete = true;
        const std::optional<QByteArray> line = m_connection.readLine(true, &complete);
        if (!line)
            return;
        // A line flagged as incomplete is treated the same as one that does not parse, and fails
        // the session.
        const std::optional<SmtpReplyLine> reply = complete ? ParseSmtpReplyLine(*line) : std::nullopt;
        if (!reply) {
            fail(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unexpected reply from %1 during %2: %3")
                                     .arg(m_connection.peerName(), sessionName(),
                                          QString::fromUtf8(line->left(200))));
            return;
        }
        // Texts are gathered until the reply's last line, which supplies the code. For example,
        // "250-host", "250-SIZE 1000", "250 AUTH PLAIN" reach onReply as three texts with code
        // 250.
        m_replyTexts << reply->text;
        if (reply->last) {
            onReply(reply->code, *line);
        } else if (m_replyTexts.size() >= kMaxReplyLines) {
            fail(ErrorNumber(ComponentError::Protocol), QStringLiteral("%1 sent a reply of more than %2 lines during %3")
                                     .arg(m_connection.peerName())
                                     .arg(kMaxReplyLines)
                                     .arg(sessionName()));
            return;
        }
    }
}

void Smtp::onReply(int code, const QByteArray& lastLine)
{
    // The gathered list is emptied before dispatch, so the next reply starts clean whatever the
    // handler sends.
    const QList<QByteArray> texts = std::exchange(m_replyTexts, {});
    switch (m_session) {
    case Session::Connecting:
        // Only a 220 greeting opens the dialogue; any other code, for example 554, ends the login
        // through loginRefused.
        if (code == 220)
            sendEhlo();
        else
            loginRefused(lastLine);
        return;
    case Session::Ehlo:
        if (code == 250) {
            m_capabilities = ParseEhloReply(texts);
            afterHello(lastLine);
        } else if (code >= 500) {
            setSession(Session::Helo);
            m_connection.sendLine("HELO " + HelloName());
        } else {
            loginRefused(lastLine);
        }
        return;
    case Session::Helo:
        if (code == 250) {
            // A HELO session has no extensions, so STARTTLS, SIZE and AUTH all count as not
            // offered.
            m_capabilities = {};
            afterHello(lastLine);
        } else {
            loginRefused(lastLine);
        }
        return;
    case Session::StartTls:
        if (code == 220) {
            // The state changes before startTls, so onReadyRead stops reading replies and
            // onEncrypted accepts the handshake's completion.
            setSession(Session::TlsHandshake);
            m_connection.startTls();
        } else {
            // The address demanded encryption, so a refused STARTTLS ends the session with Error
            // rather than a Progress status.
            fail(static_cast<int>(ComponentError::Tls),
                 QStringLiteral("%1 refused STARTTLS: %2").arg(m_connection.peerName(), QString::fromUtf8(lastLine)));
        }
        return;
    case Session::AuthPlain:
    case Session::AuthLoginPassword:
        if (code == 235) {
            // m_authenticated is set only here. 235 is the success code both for AUTH PLAIN and
            // for the password step of AUTH LOGIN.
            m_authenticated = true;
            loginDone(lastLine);
        } else {
            loginRefused(lastLine);
        }
        return;
    case Session::AuthLogin:
        if (code == 334) {
            setSession(Session::AuthLoginUser);
            // Only the 334 code is checked, not the challenge text. The user name goes
            // base64-encoded on a line of its own.
            m_connection.sendLine(m_user.toUtf8().toBase64());
        } else {
            loginRefused(lastLine);
        }
        return;
    case Session::AuthLoginUser:
        if (code == 334) {
            setSession(Session::AuthLoginPassword);
            // The second argument replaces the password in the protocol trace.
            m_connection.sendLine(m_password.toUtf8().toBase64(), "********");
        } else {
            loginRefused(lastLine);
        }
        return;
    case Session::MailFrom:
        if (code == 250)
            sendRecipient();
        else
            messageRefused(lastLine);
        return;
    case Session::RcptTo:
        // Both 250 and 251 accept a recipient. With three recipients, three RCPT TO commands go
        // out before DATA. A single refusal abandons the whole message through RSET.
        if (code != 250 && code != 251) {
            messageRefused(lastLine);
        } else if (++m_recipient < m_envelopeTo.size()) {
            sendRecipient();
        } else {
            setSession(Session::Data);
            m_connection.sendLine("DATA");
        }
        return;
    case Session::Data:
        if (code != 354) {
            messageRefused(lastLine);
            return;
        }
        setSession(Session::Content);
        // The 354 Progress counts as the 0% report, so pumpContent reports next at 1%.
        m_percentReported = 0;
        Q_EMIT Progress(smtp_operation::kSend, mail_status::kSize, QString::fromUtf8(lastLine), 0, m_size);
        // A slot connected to Progress may call Abort, so the state is checked again before
        // streaming starts.
        if (m_session == Session::Content)
            pumpContent();
        return;
    case Session::Content:
        // A reply during the content has no place in the dialogue, and fails the session.
        fail(ErrorNumber(ComponentError::Protocol), QStringLiteral("%1 answered in the middle of the message: %2")
                                 .arg(m_connection.peerName(), QString::fromUtf8(lastLine)));
        return;
    case Session::DataEnd:
        // The server's verdict is reported as Progress either way: kOk for 250 and kBad otherwise.
        // The session returns to Idle, and the spool is emptied.
        dropSpool();
        setSession(Session::Idle);
        m_connection.idle();
        Q_EMIT Progress(smtp_operation::kSend, code == 250 ? mail_status::kOk : mail_status::kBad,
                        QString::fromUtf8(lastLine), m_size, m_size);
        return;
    case Session::Reset:
        // RSET's own code is ignored. The Progress carries the earlier refusal line saved in
        // m_refusal.
        setSession(Session::Idle);
        m_connection.idle();
        Q_EMIT Progress(smtp_operation::kSend, mail_status::kBad, QString::fromUtf8(m_refusal), 0, m_size);
        return;
    case Session::Quit:
        // Any answer to QUIT closes the session; a code below 400 counts as a clean logout.
        m_connection.close();
        closeSpool();
        setSession(Session::Closed);
        Q_EMIT Progress(smtp_operation::kLogout, code < 400 ? mail_status::kOk : mail_status::kBad,
                        QString::fromUtf8(lastLine), 0, 0);
        return;
    case Session::Idle:
        // Nothing was asked: a notice such as 421 before the server closes.
        // The close itself decides what happens to the session.
        qCInfo(lcSmtp) << "unsolicited reply:" << lastLine;
        return;
    case Session::Closed:
    case Session::TlsHandshake:
        return;
    }
}

void Smtp::sendEhlo()
{
    setSession(Session::Ehlo);
    m_connection.sendLine("EHLO " + HelloName());
}

void Smtp::afterHello(const QByteArray& lastLine)
{
    // STARTTLS is sent only when the address demands it and the connection is still plain. After
    // the handshake, the second EHLO comes back here encrypted and goes on to authentication.
    // ImplicitTls never takes this branch.
    if (m_address.security == TransportSecurity::StartTls && !m_connection.isEncrypted()) {
        if (!m_capabilities.startTls) {
            fail(static_cast<int>(ComponentError::Tls),
                 QStringLiteral("%1 does not offer STARTTLS").arg(m_connection.peerName()));
            return;
        }
        setSession(Session::StartTls);
        m_connection.sendLine("STARTTLS");
        return;
    }
    authenticateOrFinish(lastLine);
}

void Smtp::onEncrypted()
{
    // An encrypted signal outside TlsHandshake is ignored. sendEhlo moves the state to Ehlo, which
    // lets onReadyRead read replies again.
    if (m_session != Session::TlsHandshake)
        return;
    // What the server offered before TLS no longer counts.
    m_capabilities = {};
    sendEhlo();
}

void Smtp::authenticateOrFinish(const QByteArray& lastLine)
{
    // Without credentials, or with none of the mechanisms offered, the session
    // goes on unauthenticated: a server that needs a login refuses MAIL FROM.
    if (m_user.isEmpty() || (!m_capabilities.authPlain && !m_capabilities.authLogin)) {
        loginDone(lastLine);
        return;
    }
    // AUTH PLAIN is preferred. The credentials are an empty authorization identity, the user and
    // the password, NUL-separated and base64-encoded in the command itself. For example, user "a"
    // with password "b" gives "AGEAYg==", and the trace records only the masked form.
    if (m_capabilities.authPlain) {
        setSession(Session::AuthPlain);
        const QByteArray credentials = '\0' + m_user.toUtf8() + '\0' + m_password.toUtf8();
        m_connection.sendLine("AUTH PLAIN " + credentials.toBase64(), "AUTH PLAIN ********");
        return;
    }
    // AUTH LOGIN is used only when the server offers LOGIN but not PLAIN.
    setSession(Session::AuthLogin);
    m_connection.sendLine("AUTH LOGIN");
}

void Smtp::loginDone(const QByteArray& lastLine)
{
    // The login reports kOk whether or not it authenticated; Authenticated() tells the two cases
    // apart.
    setSession(Session::Idle);
    m_connection.idle();
    Q_EMIT Progress(smtp_operation::kLogin, mail_status::kOk, QString::fromUtf8(lastLine), 0, 0);
}

void Smtp::loginRefused(const QByteArray& lastLine)
{
    // A server's refusal during login is a Progress kBad carrying the server's line, not an Error,
    // and it closes the connection.
    m_connection.close();
    setSession(Session::Closed);
    Q_EMIT Progress(smtp_operation::kLogin, mail_status::kBad, QString::fromUtf8(lastLine), 0, 0);
}

void Smtp::sendRecipient()
{
    setSession(Session::RcptTo);
    // m_recipient indexes m_envelopeTo, which Send checked is not empty.
    m_connection.sendLine("RCPT TO:<" + m_envelopeTo.at(m_recipient) + '>');
}

void Smtp::messageRefused(const QByteArray& lastLine)
{
    // The transaction is left open by a refused MAIL FROM, RCPT TO or DATA:
    // RSET clears it so the next message starts clean.
    m_refusal = lastLine;
    dropSpool();
    setSession(Session::Reset);
    m_connection.sendLine("RSET");
}

void Smtp::pumpContent()
{
    // Runs once from the 354 reply and again on each bytesWritten, reading 64 KiB pieces while
    // under the high-water mark. m_done counts spool bytes, not the encoded bytes written.
    while (m_session == Session::Content && m_connection.bytesToWrite() < kHighWater) {
        const std::optional<QByteArray> piece = m_spool.read(kPiece);
        if (!piece) {
            fail(ErrorNumber(ComponentError::Local), QStringLiteral("Cannot read %1").arg(m_spool.errorString()));
            return;
        }
        // An empty piece marks the end of the spool. The trace records a summary line in place of
        // the content, and the encoder closes the last line and adds the final dot.
        if (piece->isEmpty()) {
            m_connection.trace().sent(QByteArray("[message content, ") + QByteArray::number(m_size) + " bytes]");
            m_connection.trace().sent(".");
            m_connection.write(m_encoder.Finish());
            dropSpool();
            setSession(Session::DataEnd);
            break;
        }
        m_connection.write(m_encoder.Encode(*piece));
        m_done += piece->size();
    }
    // For example, with m_size 1000000 and m_done 655360 this gives 65. A report goes out only
    // when the percent rises, and a zero-size message counts as 100.
    const int percent = m_size > 0 ? static_cast<int>(m_done * 100 / m_size) : 100;
    // A read failure in the loop has already closed the session, so no size report follows the
    // Error.
    if (m_session != Session::Closed && percent > m_percentReported) {
        m_percentReported = percent;
        Q_EMIT Progress(smtp_operation::kSend, mail_status::kSize, QString(), m_done, m_size);
    }
}

void Smtp::onFailed(ComponentError error, const QString& description)
{
    // Closed means the session already completed or was aborted, so nothing more is reported.
    if (m_session == Session::Closed)
        return;
    if (m_session == Session::Idle) {
        // No request is under way, so no event is owed: the next request fails at once.
        qCInfo(lcSmtp) << "connection ended while idle:" << description;
        closeSpool();
        setSession(Session::Closed);
        return;
    }
    // The state name is appended, for example "(SMTP RCPT TO)", so the Error tells where the
    // dialogue broke.
    fail(static_cast<int>(error), description + QStringLiteral(" (SMTP ") + sessionName() + QLatin1Char(')'));
}

void Smtp::fail(int number, const QString& description)
{
    // Everything is closed before Error is emitted, so a slot that reacts by calling Login finds
    // the session Closed.
    m_connection.close();
    closeSpool();
    setSession(Session::Closed);
    Q_EMIT Error(number, description);
}

void Smtp::dropSpool()
{
    // The space goes back at once; the file stays open for the next message.
    if (!m_spool.clear())
        m_spool.close();
}

void Smtp::closeSpool()
{
    m_spool.close();
}

}  // namespace parcelo
