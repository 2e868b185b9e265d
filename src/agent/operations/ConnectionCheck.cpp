/*
 * Runs the connection check as a small state machine driven by the POP3 and SMTP components'
 * signals. start moves from Idle to Pop3; each login's Progress or Error signal records what it
 * learned in the last ServerCheck and calls conclude, which queues advance through the event loop.
 * advance aborts the finished component and starts the next phase. FTP is checked synchronously
 * inside advance once SMTP is done, and finished is emitted right after it. The progress handlers
 * ignore signals outside their own phase; the error handler ignores those outside both login
 * phases.
 */
#include "agent/operations/ConnectionCheck.h"

#include "agent/components/MailStatus.h"
#include "agent/components/ServerAddress.h"
#include "agent/transfer/frmFtp.h"

#include <QSslCertificate>
#include <QStringList>
#include <QTimer>

namespace parcelo {
namespace {

// "CN=localhost, O=Example": the subject's attributes in the certificate's order.
QString subjectText(const QSslCertificate& certificate)
{
    // An attribute may hold several values, and each becomes its own name=value pair, so a subject
    // with two OU entries lists OU twice.
    QStringList parts;
    for (const QByteArray& attribute : certificate.subjectInfoAttributes()) {
        for (const QString& value : certificate.subjectInfo(attribute))
            parts << QString::fromLatin1(attribute) + QLatin1Char('=') + value;
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

// The same time limit and extra CA file go to both mail components; both Error signals share one
// handler, which tells them apart by m_phase.
ConnectionCheck::ConnectionCheck(const clsMailSettings& settings, FtpOptions ftpOptions, QString siteDir, Clock clock,
                                 int timeoutMs, QObject* parent)
    : QObject(parent), m_settings(settings), m_ftpOptions(std::move(ftpOptions)), m_clock(std::move(clock))
{
    m_report.siteDir = std::move(siteDir);
    m_pop.setTimeout(timeoutMs);
    m_smtp.setTimeout(timeoutMs);
    if (!m_ftpOptions.caFile.isEmpty()) {
        m_pop.setExtraCaFile(m_ftpOptions.caFile);
        m_smtp.setExtraCaFile(m_ftpOptions.caFile);
    }
    connect(&m_pop, &PopComponent::Progress, this,
            [this](int operation, int status, const QString& reply) { onPopProgress(operation, status, reply); });
    connect(&m_smtp, &SmtpComponent::Progress, this,
            [this](int operation, int status, const QString& reply) { onSmtpProgress(operation, status, reply); });
    connect(&m_pop, &PopComponent::Error, this, &ConnectionCheck::onError);
    connect(&m_smtp, &SmtpComponent::Error, this, &ConnectionCheck::onError);
}

ServerCheck ConnectionCheck::begin(const char* protocol, const QString& setting, ServerProtocol kind)
{
    ServerCheck check;
    check.protocol = QString::fromLatin1(protocol);
    check.setting = setting.trimmed();
    const ServerAddressParse parsed = ParseServerAddress(setting, kind);
    if (parsed.address) {
        // An IPv6 host is bracketed so the port stays readable: host ::1 on port 995 gives
        // [::1]:995. A setting that does not parse leaves address and security empty, yet the
        // login is still tried with the raw setting.
        const QString host = parsed.address->host.contains(QLatin1Char(':'))
                                 ? QLatin1Char('[') + parsed.address->host + QLatin1Char(']')
                                 : parsed.address->host;
        check.address = host + QLatin1Char(':') + QString::number(parsed.address->port);
        check.security = SecurityName(parsed.address->security, kind);
    }
    return check;
}

void ConnectionCheck::start()
{
    // A second start, while the check runs or after it ends, does nothing.
    if (m_phase != Phase::Idle)
        return;
    startPop();
}

void ConnectionCheck::startPop()
{
    m_phase = Phase::Pop3;
    m_report.servers.push_back(begin("POP3", m_settings.POP3Server, ServerProtocol::Pop3));
    // The skipped entry still takes its place in the report, and advance is called directly rather
    // than queued, so SMTP starts within this call.
    if (m_settings.SendOnly) {
        current().skipped = QStringLiteral("the site only sends (SendOnly)");
        advance();
        return;
    }
    const Status issued = m_pop.Login(m_settings.POP3Server, m_settings.User, m_settings.Password);
    // A login that cannot be issued ends this server at once; otherwise the result arrives later
    // through onPopProgress or onError.
    if (!issued.ok())
        conclude(false, QStringLiteral("the login cannot be made: ") + issued.description());
}

void ConnectionCheck::startSmtp()
{
    m_phase = Phase::Smtp;
    m_report.servers.push_back(begin("SMTP", m_settings.SmtpServer, ServerProtocol::Smtp));
    const Status issued = m_smtp.Login(m_settings.SmtpServer, 0, m_settings.User, m_settings.Password);
    if (!issued.ok())
        conclude(false, QStringLiteral("the login cannot be made: ") + issued.description());
}

void ConnectionCheck::checkFtp()
{
    m_report.servers.push_back(begin("FTP", m_settings.ftpHostName, ServerProtocol::Ftp));
    ServerCheck& check = current();
    // Any value but 1 skips FTP; the skipped entry counts neither as passed nor as failed.
    if (m_settings.AlowFtp != 1) {
        check.skipped = QStringLiteral("ALLOWFTP is not 1 in Parcelo.ini");
        return;
    }
    // The FTP operations block; LogIn fails for a wrong password, an unknown
    // certificate or host key, and an unreachable server alike, and says which.
    frmFtp ftp(m_ftpOptions);
    const QString login = ftp.LogIn(m_settings.ftpHostName, m_settings.ftpUserName, m_settings.ftpPassword);
    // A non-empty string from LogIn is the failure reason, and passed stays false.
    if (!login.isEmpty()) {
        check.failure = login;
        return;
    }
    check.security = ftp.securityName();
    const FtpCertificate certificate = ftp.serverCertificate();
    check.certificate = certificate.subject;
    check.certificateExpiry = certificate.expiry;
    check.authentication = QStringLiteral("accepted for ") + m_settings.ftpUserName;
    (void)ftp.LogOut();
    check.passed = true;
}

void ConnectionCheck::noteCertificate(const QSslCertificate& certificate)
{
    // A null certificate leaves both fields as they are, so a plaintext server shows none.
    if (certificate.isNull())
        return;
    current().certificate = subjectText(certificate);
    current().certificateExpiry = ExpiryText(certificate.expiryDate(), m_clock());
}

void ConnectionCheck::onPopProgress(int operation, int status, const QString& reply)
{
    if (m_phase != Phase::Pop3)
        return;
    // After a successful login the mailbox figures are recorded and QUIT is issued; the pass is
    // concluded only when the logout's Progress arrives.
    if (operation == pop_operation::kLogin) {
        noteCertificate(m_pop.PeerCertificate());
        if (status != mail_status::kOk) {
            current().authentication = QStringLiteral("refused: ") + reply.trimmed();
            conclude(false, QStringLiteral("the server refused the login: ") + reply.trimmed());
            return;
        }
        current().authentication = QStringLiteral("accepted for ") + m_settings.User;
        current().mailbox = QStringLiteral("%1 messages, %2 bytes").arg(m_pop.MessageCount()).arg(m_pop.MailboxOctets());
        // QUIT with no DELE before it: the server deletes nothing.
        const Status issued = m_pop.Logout();
        if (!issued.ok())
            conclude(false, issued.description());
    } else if (operation == pop_operation::kLogout) {
        conclude(true);
    }
}

void ConnectionCheck::onSmtpProgress(int operation, int status, const QString& reply)
{
    if (m_phase != Phase::Smtp)
        return;
    if (operation == smtp_operation::kLogin) {
        noteCertificate(m_smtp.PeerCertificate());
        if (status != mail_status::kOk) {
            current().authentication = QStringLiteral("refused: ") + reply.trimmed();
            conclude(false, QStringLiteral("the server refused the login: ") + reply.trimmed());
            return;
        }
        // An SMTP login without authentication still passes; the authentication field then says
        // why none was made.
        if (m_smtp.Authenticated())
            current().authentication = QStringLiteral("accepted for ") + m_settings.User;
        else if (m_settings.User.isEmpty())
            current().authentication = QStringLiteral("none (no user name set)");
        else
            current().authentication = QStringLiteral("not asked: the server offers neither AUTH PLAIN nor AUTH LOGIN");
        const Status issued = m_smtp.Logout();
        if (!issued.ok())
            conclude(false, issued.description());
    } else if (operation == smtp_operation::kLogout) {
        conclude(true);
    }
}

void ConnectionCheck::onError(int number, const QString& description)
{
    // Errors while Idle or Done are dropped; in a login phase, whether a certificate was seen
    // decides how FailureReason words a TLS error.
    if (m_phase != Phase::Pop3 && m_phase != Phase::Smtp)
        return;
    const QSslCertificate& certificate = m_phase == Phase::Pop3 ? m_pop.PeerCertificate() : m_smtp.PeerCertificate();
    noteCertificate(certificate);
    conclude(false, FailureReason(static_cast<ComponentError>(number), !certificate.isNull(), description));
}

void ConnectionCheck::conclude(bool passed, const QString& failure)
{
    current().passed = passed;
    current().failure = failure;
    // The next server is started from the event loop, never from inside a component's event.
    QTimer::singleShot(0, this, &ConnectionCheck::advance);
}

void ConnectionCheck::advance()
{
    // Pop3 leads to Smtp and Smtp to Done; Done is set before checkFtp, so mail-component signals
    // during the blocking FTP step are ignored by every handler.
    switch (m_phase) {
    case Phase::Pop3:
        m_pop.Abort();
        startSmtp();
        return;
    case Phase::Smtp:
        m_smtp.Abort();
        m_phase = Phase::Done;
        checkFtp();
        // finished follows the FTP entry, so the report is complete when listeners read it.
        Q_EMIT finished();
        return;
    case Phase::Idle:
    case Phase::Done:
        return;
    }
}

}  // namespace parcelo
