#include "agent/sending/SmtpSession.h"

#include "agent/components/ComponentError.h"
#include "agent/components/MailStatus.h"
#include "agent/components/SmtpComponent.h"
#include "agent/components/SmtpReply.h"
#include "agent/sending/OutMailMessageId.h"
#include "agent/sending/OutMailStore.h"
#include "common/database/DbValues.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <optional>

namespace parcelo {
namespace {

Q_LOGGING_CATEGORY(lcSmtpSession, "parcelo.sending.smtp", QtWarningMsg)

// The setup call the component receives before the login.
constexpr int kSetupValue = 5;

// A 5xx reply refuses the message for good; a 4xx one (or no reply line at
// all) only for now. 530 (authentication required) is about the account, not
// the message: setting the head aside for it would empty the queue one message
// per run while the settings are wrong.
bool RefusedForGood(const QString& reply)
{
    constexpr int kAuthenticationRequired = 530;
    const std::optional<SmtpReplyLine> line = ParseSmtpReplyLine(reply.trimmed().toUtf8());
    return line && line->code >= 500 && line->code != kAuthenticationRequired;
}

}  // namespace

SmtpSession::SmtpSession(SmtpComponent& smtp, const clsMailSettings& settings, QString dbConnection, RunLogSink& log,
                         Clock clock, int requestTimeout, QObject* parent)
    : QObject(parent),
      m_smtp(smtp),
      m_settings(settings),
      m_dbConnection(std::move(dbConnection)),
      m_log(log),
      m_clock(std::move(clock)),
      m_requestTimeout(requestTimeout)
{
    connect(&m_smtp, &SmtpComponent::Progress, this, &SmtpSession::SmtpProgress);
    connect(&m_smtp, &SmtpComponent::Error, this, &SmtpSession::SmtpError);
    m_paceTimer.setSingleShot(true);
    // A coarse timer may fire a little early, into a window still full.
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &SmtpSession::resumeAfterWait);
}

QSqlDatabase SmtpSession::database() const
{
    return QSqlDatabase::database(m_dbConnection, false);
}

bool SmtpSession::ConnectSMTP(const QDateTime& runStart)
{
    setState(State::NotLoggedIn);
    m_runStart = runStart;
    m_intMailSent = 0;
    m_mailIndex = 0;
    m_mailReady = false;
    m_currentMessageId = 0;
    m_runClosed = false;
    m_pace = SendPace(m_settings.MaxPerMinute, m_rateWindow);
    m_paceTimer.stop();

    m_smtp.setTimeout(m_requestTimeout);
    m_smtp.setMaxMessageSize(m_settings.MaxMessageSize);
    Status issued = m_smtp.Setup(kSetupValue);
    if (issued.ok()) {
        issued = m_smtp.Login(m_settings.SmtpServer, 0, m_settings.User, m_settings.Password);
    }
    if (!issued.ok()) {
        m_log.WriteLog(QStringLiteral("Error During Login To SMTP ") + SignedDecimal(issued.number()));
        m_log.WriteLog(issued.description());
        return false;
    }
    return true;
}

void SmtpSession::Stop()
{
    if (m_state == State::Stopped)
        return;
    m_paceTimer.stop();
    if (m_smtp.State() != SmtpComponent::kStateClosed)
        m_smtp.Abort();
    m_runClosed = true;
    setState(State::Stopped);
}

void SmtpSession::SmtpProgress(int operation, int status, const QString& reply, qint64 count, qint64 size)
{
    if (m_state == State::Stopped)
        return;
    // A refusal is logged before the run can end on it, so that the server's
    // reason reaches the log of an unattended run too.
    const bool refused = status == mail_status::kBad;
    if (refused)
        logStatus(status, reply);
    if (refused && operation == smtp_operation::kSend && m_mailReady && RefusedForGood(reply)) {
        // Sent again, it would be refused again and stop the queue on every run.
        m_mailReady = false;
        setAside(m_currentMessageId, reply.trimmed());
    }

    if (status == mail_status::kOk) {
        m_log.SetProgress(0);
        const Status next = completed(operation);
        if (!next.ok()) {
            failInHandler(next);
            return;
        }
    }

    const int componentState = m_smtp.State();
    const bool atRest = componentState == SmtpComponent::kStateIdle || componentState == SmtpComponent::kStateClosed;
    const bool hasLoggedIn = m_state == State::LoggedIn || m_state == State::LoggedOut;
    // Waiting for the rate limit is no rest: the next message is still to go.
    const bool waiting = m_paceTimer.isActive();
    if (((atRest && !waiting) || m_state == State::LoggedOut) && hasLoggedIn) {
        closeRun(m_state == State::LoggedIn ? RunEnding::SmtpLoggedIn : RunEnding::SmtpLoggedOut);
    } else if (refused && m_state == State::NotLoggedIn) {
        // The login was refused: nothing is under way and no event will follow.
        m_smtp.Abort();
        closeRun(RunEnding::SmtpError);
    }

    if (!refused)
        logStatus(status, reply);
    if (operation == smtp_operation::kSend && status == mail_status::kSize)
        showTransfer(count, size);
}

void SmtpSession::SmtpError(int number, const QString& description)
{
    if (m_state == State::Stopped)
        return;
    m_log.WriteLog(QStringLiteral("Error : ") + SignedDecimal(number));
    m_log.WriteLog(description);
    m_smtp.Abort();
    // After an abort no event follows, so the run is closed here; the message
    // in transfer keeps status 1 and goes again with the next run.
    if (!m_runClosed)
        Q_EMIT Failed();
    closeRun(RunEnding::SmtpError);
}

Status SmtpSession::completed(int operation)
{
    switch (operation) {
    case smtp_operation::kLogin:
        setState(State::LoggedIn);
        m_log.ShowStatus(QStringLiteral("Logged into SMTP"));
        if (const QString security = m_smtp.SessionSecurity(); !security.isEmpty())
            m_log.WriteLog(QStringLiteral("SMTP session security: ") + security);
        m_mailIndex = 1;
        m_syncPace.start(SyncPacer::Clock::now());
        return handOverNext();
    case smtp_operation::kLogout:
        setState(State::LoggedOut);
        m_log.ShowStatus(QStringLiteral("SMTP Logged Out "));
        return Status::success();
    case smtp_operation::kSend:
        if (m_mailReady) {
            const Status sent = UpdateSent();
            if (!sent.ok())
                return sent;
        }
        if (m_mailIndex <= static_cast<int>(m_queue.size()))
            return handOverNext();
        return m_smtp.Logout();
    default:
        return Status::success();
    }
}

Status SmtpSession::handOverNext()
{
    const auto now = std::chrono::steady_clock::now();
    if (const std::chrono::milliseconds wait = m_pace.waitBefore(now); wait.count() > 0) {
        m_log.WriteLog(QStringLiteral("Waiting %1 ms before the next message: at most %2 messages a minute")
                           .arg(wait.count())
                           .arg(m_pace.perWindow()));
        m_paceTimer.start(wait);
        return Status::success();
    }
    for (;;) {
        m_mailReady = AddMail(m_mailIndex);
        ++m_mailIndex;
        if (!m_mailReady)
            return Status::success();
        const Status sent = m_smtp.Send();
        if (sent.number() == ErrorNumber(ComponentError::Message)) {
            // The message itself cannot be composed: no later run can send it.
            m_mailReady = false;
            setAside(m_currentMessageId, sent.description());
            return sent;
        }
        if (sent.number() != ErrorNumber(ComponentError::TooLarge)) {
            if (sent.ok())
                m_pace.handedOver(now);
            return sent;
        }
        notSent(sent);
        if (m_mailIndex > static_cast<int>(m_queue.size()))
            return m_smtp.Logout();
    }
}

void SmtpSession::notSent(const Status& refusal)
{
    m_mailReady = false;
    m_log.WriteLog(QStringLiteral("Message ") + SignedDecimal(m_currentMessageId) + QStringLiteral(" not sent: ") +
                   refusal.description());
    if (const Status released = OutMailStore(database()).ReleaseHandOver(m_currentMessageId); !released.ok()) {
        m_log.WriteLog(QStringLiteral("Error During AddMail ") + SignedDecimal(released.number()));
        m_log.WriteLog(released.description());
    }
    Q_EMIT Failed();
}

void SmtpSession::resumeAfterWait()
{
    if (m_state != State::LoggedIn)
        return;
    const Status next = handOverNext();
    if (!next.ok()) {
        failInHandler(next);
        return;
    }
    // Nothing could be handed over (see AddMail) and nothing is under way: the session is at rest.
    if (!m_paceTimer.isActive() && m_smtp.State() == SmtpComponent::kStateIdle)
        closeRun(RunEnding::SmtpLoggedIn);
}

void SmtpSession::setAside(qint32 messageId, const QString& reason)
{
    const Status stored = OutMailStore(database()).SetAside(messageId, reason);
    if (!stored.ok()) {
        // The row keeps its status and is tried again by the next run.
        m_log.WriteLog(QStringLiteral("Error During SetAside ") + SignedDecimal(stored.number()));
        m_log.WriteLog(stored.description());
        return;
    }
    m_log.WriteLog(QStringLiteral("Message %1 set aside: %2").arg(messageId).arg(reason));
}

bool SmtpSession::AddMail(int i)
{
    if (i < 1 || i > static_cast<int>(m_queue.size()))
        return false;
    const clsOutMail& mail = m_queue[static_cast<size_t>(i - 1)];

    OutgoingMessage& message = m_smtp.Message();
    message.Clear();
    message.AddTo(mail.ToAddress.trimmed());
    message.from = mail.FromAddress.trimmed();
    message.subject = mail.Subject;
    message.text = mail.Body + QStringLiteral("\r\n");
    message.messageId = OutMailMessageId(mail);
    for (qint32 k = 1; k <= mail.OutAttachments.Count(); ++k) {
        const QString path = mail.OutAttachments.Item(k)->FileName.trimmed();
        if (!QFileInfo(path).isFile()) {
            const QString missing = QStringLiteral("Attachment ") + path + QStringLiteral(" Not Found");
            m_log.WriteLog(missing);
            setAside(mail.Message_Id, missing);
            return false;
        }
        message.Attach(path);
    }

    const OutMailStore store(database());
    auto refused = [this](const Status& r) {
        m_log.WriteLog(QStringLiteral("Error During AddMail ") + SignedDecimal(r.number()));
        m_log.WriteLog(r.description());
        return false;
    };
    if (const Status handed = store.HandOver(mail.Message_Id, m_runStart, mail.ToAddress, mail.Subject);
        !handed.ok())
        return refused(handed);
    m_currentMessageId = mail.Message_Id;
    return true;
}

Status SmtpSession::UpdateSent()
{
    // The queue's last mark, and one at least every second, is synced (with
    // every mark and hand-over before it); the others survive a killed process
    // and wait for it. A power cut in between sends those messages again.
    const auto now = SyncPacer::Clock::now();
    const bool sync = m_mailIndex > static_cast<int>(m_queue.size()) || m_syncPace.due(now);
    std::optional<DeferredSync> deferred;
    if (!sync)
        deferred.emplace(database());
    const Status marked = OutMailStore(database()).MarkSent(m_currentMessageId, m_clock());
    if (!marked.ok())
        return marked;
    if (sync)
        m_syncPace.synced(now);
    ++m_intMailSent;
    return Status::success();
}

void SmtpSession::logStatus(int status, const QString& reply)
{
    m_log.WriteLog(PopStatusName(status));
    if (!reply.trimmed().isEmpty())
        m_log.WriteLog(reply);
}

void SmtpSession::showTransfer(qint64 count, qint64 size)
{
    // A report without a size says nothing about the share done.
    if (size > 0)
        m_log.SetProgress(static_cast<int>(std::clamp<qint64>(count, 0, size) * 100 / size));
    m_log.ShowStatus(QStringLiteral("Sending Message ") + SignedDecimal(m_mailIndex - 1) + QStringLiteral(" of ") +
                     SignedDecimal(static_cast<qint64>(m_queue.size())));
}

void SmtpSession::failInHandler(const Status& failure)
{
    m_log.WriteLog(QStringLiteral("Error In SmtpProgress ") + SignedDecimal(failure.number()));
    m_log.WriteLog(failure.description());
    m_smtp.Abort();
    closeRun(RunEnding::SmtpError);
}

void SmtpSession::closeRun(RunEnding ending)
{
    m_runClosed = true;
    Q_EMIT Ended(ending);
}

void SmtpSession::setState(State state)
{
    if (state != m_state)
        qCDebug(lcSmtpSession) << "SMTP session state" << static_cast<int>(m_state) << "->" << static_cast<int>(state);
    m_state = state;
}

}  // namespace parcelo
