#include "agent/sending/SmtpSession.h"

#include "agent/components/MailStatus.h"
#include "agent/components/SmtpComponent.h"
#include "agent/core/Run.h"
#include "agent/sending/OutMailMessageId.h"
#include "agent/sending/OutMailStore.h"
#include "common/database/DbValues.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace parcelo {
namespace {

Q_LOGGING_CATEGORY(lcSmtpSession, "parcelo.sending.smtp", QtWarningMsg)

// The setup call the component receives before the login.
constexpr int kSetupValue = 5;

}  // namespace

SmtpSession::SmtpSession(SmtpComponent& smtp, Run& run, int requestTimeout, QObject* parent)
    : QObject(parent), m_smtp(smtp), m_run(run), m_requestTimeout(requestTimeout)
{
    connect(&m_smtp, &SmtpComponent::Progress, this, &SmtpSession::SmtpProgress);
    connect(&m_smtp, &SmtpComponent::Error, this, &SmtpSession::SmtpError);
}

bool SmtpSession::ConnectSMTP()
{
    setState(State::NotLoggedIn);
    m_mailIndex = 0;
    m_mailReady = false;
    m_currentMessageId = 0;
    m_runClosed = false;

    m_smtp.setTimeout(m_requestTimeout);
    CallResult issued = m_smtp.Setup(kSetupValue);
    if (issued.ok()) {
        const clsMailSettings& settings = m_run.settings();
        issued = m_smtp.Login(settings.SmtpServer, 0, settings.User, settings.Password);
    }
    if (!issued.ok()) {
        m_run.WriteLog(QStringLiteral("Error During Login To SMTP ") + SignedDecimal(issued.number));
        m_run.WriteLog(issued.description);
        return false;
    }
    return true;
}

void SmtpSession::SmtpProgress(int operation, int status, const QString& reply, qint64 count, qint64 size)
{
    // A refusal is logged before the run can end on it, so that the server's
    // reason reaches the log of an unattended run too.
    const bool refused = status == mail_status::kBad;
    if (refused)
        logStatus(status, reply);

    if (status == mail_status::kOk) {
        m_run.SetProgress(0);
        const CallResult next = completed(operation);
        if (!next.ok()) {
            failInHandler(next);
            return;
        }
    }

    const int componentState = m_smtp.State();
    const bool atRest = componentState == SmtpComponent::kStateIdle || componentState == SmtpComponent::kStateClosed;
    const bool hasLoggedIn = m_state == State::LoggedIn || m_state == State::LoggedOut;
    if ((atRest || m_state == State::LoggedOut) && hasLoggedIn) {
        closeRun(QString::fromLatin1(label::kSmtpProgressPrefix) + QString::number(static_cast<int>(m_state)));
    } else if (refused && m_state == State::NotLoggedIn) {
        // The login was refused: nothing is under way and no event will follow.
        m_smtp.Abort();
        closeRun(QString::fromLatin1(label::kSmtpProgressError));
    }

    if (!refused)
        logStatus(status, reply);
    if (operation == smtp_operation::kSend && status == mail_status::kSize)
        showTransfer(count, size);
}

void SmtpSession::SmtpError(int number, const QString& description)
{
    m_run.WriteLog(QStringLiteral("Error : ") + SignedDecimal(number));
    m_run.WriteLog(description);
    m_smtp.Abort();
    // After an abort no event follows, so the run is closed here; the message
    // in transfer keeps status 1 and goes again with the next run.
    if (!m_runClosed)
        m_run.ReportFailure();
    closeRun(QString::fromLatin1(label::kSmtpProgressError));
}

CallResult SmtpSession::completed(int operation)
{
    switch (operation) {
    case smtp_operation::kLogin:
        setState(State::LoggedIn);
        m_run.ShowStatus(QStringLiteral("Logged into SMTP"));
        if (const QString security = m_smtp.SessionSecurity(); !security.isEmpty())
            m_run.WriteLog(QStringLiteral("SMTP session security: ") + security);
        m_mailIndex = 1;
        return handOverNext();
    case smtp_operation::kLogout:
        setState(State::LoggedOut);
        m_run.ShowStatus(QStringLiteral("SMTP Logged Out "));
        return CallResult::success();
    case smtp_operation::kSend:
        if (m_mailReady) {
            const CallResult sent = UpdateSent();
            if (!sent.ok())
                return sent;
        }
        if (m_mailIndex <= m_run.counters().intOutMail)
            return handOverNext();
        return m_smtp.Logout();
    default:
        return CallResult::success();
    }
}

CallResult SmtpSession::handOverNext()
{
    m_mailReady = AddMail(m_mailIndex);
    ++m_mailIndex;
    return m_mailReady ? m_smtp.Send() : CallResult::success();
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
            m_run.WriteLog(QStringLiteral("Attachment ") + path + QStringLiteral(" Not Found"));
            return false;
        }
        message.Attach(path);
    }

    const OutMailStore store(m_run.database());
    auto refused = [this](const StoreResult& r) {
        m_run.WriteLog(QStringLiteral("Error During AddMail ") + SignedDecimal(r.error.number));
        m_run.WriteLog(r.error.description);
        return false;
    };
    if (const StoreResult marked = store.MarkHandedOver(mail.Message_Id); !marked.ok)
        return refused(marked);
    m_currentMessageId = mail.Message_Id;
    if (const StoreResult logged = store.LogSent(m_currentMessageId, m_run.RunStart(), mail.ToAddress, mail.Subject);
        !logged.ok)
        return refused(logged);
    return true;
}

CallResult SmtpSession::UpdateSent()
{
    const StoreResult marked = OutMailStore(m_run.database()).MarkSent(m_currentMessageId, m_run.now());
    if (!marked.ok)
        return CallResult::failure(marked.error.number, marked.error.description);
    ++m_run.counters().intMailSent;
    return CallResult::success();
}

void SmtpSession::logStatus(int status, const QString& reply)
{
    m_run.WriteLog(PopStatusName(status));
    if (!reply.trimmed().isEmpty())
        m_run.WriteLog(reply);
}

void SmtpSession::showTransfer(qint64 count, qint64 size)
{
    // A report without a size says nothing about the share done.
    if (size > 0)
        m_run.SetProgress(static_cast<int>(std::clamp<qint64>(count, 0, size) * 100 / size));
    m_run.ShowStatus(QStringLiteral("Sending Message ") + SignedDecimal(m_mailIndex - 1) + QStringLiteral(" of ") +
                     SignedDecimal(m_run.counters().intOutMail));
}

void SmtpSession::failInHandler(const CallResult& failure)
{
    m_run.WriteLog(QStringLiteral("Error In SmtpProgress ") + SignedDecimal(failure.number));
    m_run.WriteLog(failure.description);
    m_smtp.Abort();
    closeRun(QString::fromLatin1(label::kSmtpProgressError));
}

void SmtpSession::closeRun(const QString& label)
{
    m_runClosed = true;
    m_run.FinalSub(label);
}

void SmtpSession::setState(State state)
{
    if (state != m_state)
        qCDebug(lcSmtpSession) << "SMTP session state" << static_cast<int>(m_state) << "->" << static_cast<int>(state);
    m_state = state;
}

}  // namespace parcelo
