#include "agent/receiving/PopSession.h"

#include "agent/components/MailStatus.h"
#include "agent/components/PopComponent.h"
#include "agent/core/Run.h"
#include "agent/receiving/GetMessages.h"
#include "common/database/DbValues.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace parcelo {
namespace {

Q_LOGGING_CATEGORY(lcPopSession, "parcelo.receiving.pop", QtWarningMsg)

const char* stateName(int state)
{
    static const char* const names[] = {"Idle",     "LoginRequested",  "UidsRequested", "ContentsRequested",
                                        "Deleting", "LogoutRequested", "LoggedOut",     "Closed"};
    return names[state];
}

}  // namespace

PopSession::PopSession(Run& run, PopComponent& pop, QObject* parent)
    : QObject(parent), m_run(run), m_pop(pop), m_markers(run)
{
    connect(&m_pop, &PopComponent::Progress, this, &PopSession::Pop_Progress);
    connect(&m_pop, &PopComponent::Error, this, &PopSession::Pop_error);
}

void PopSession::setState(State state)
{
    qCDebug(lcPopSession) << stateName(static_cast<int>(m_state)) << "->" << stateName(static_cast<int>(state));
    m_state = state;
}

bool PopSession::LoginPop()
{
    m_flagLog = 0;
    m_intPopStep = 0;
    m_intDeleteCount = 0;
    m_colInMail.clear();
    m_storedEarlier.clear();
    m_pop.Messages().clear();
    m_run.ShowStatus(QStringLiteral(" Loggin In ..."));
    m_pop.setMode(0);
    const clsMailSettings& settings = m_run.settings();
    const CallResult result = m_pop.Login(settings.POP3Server, settings.User, settings.Password);
    if (!result.ok()) {
        m_run.WriteLog(QStringLiteral("Error During Login ") + SignedDecimal(result.number));
        m_run.WriteLog(result.description);
        setState(State::Closed);
        return false;
    }
    setState(State::LoginRequested);
    return true;
}

void PopSession::DeleteUncommittedInMail()
{
    m_markers.DeleteUncommittedInMail();
}

void PopSession::Pop_Progress(int operation, int status, const QString& reply, int /*index*/, qint64 bytesSoFar,
                              qint64 total)
{
    if (m_state == State::Closed)
        return;
    if (status == mail_status::kOk) {
        m_run.SetProgress(0);
        switch (operation) {
        case pop_operation::kLogin:
            loginCompleted();
            break;
        case pop_operation::kRetrieve:
            retrieveCompleted();
            break;
        case pop_operation::kDelete:
            deleteCompleted();
            break;
        case pop_operation::kLogout:
            logoutCompleted();
            break;
        default:
            break;
        }
        if (m_state == State::Closed)
            return;
    }
    if (status == mail_status::kContent && operation == pop_operation::kRetrieve)
        showTransfer(bytesSoFar, total);
    m_run.WriteLog(PopStatusName(status));
    if (!reply.trimmed().isEmpty())
        m_run.WriteLog(reply);
    closeIfEnded(status);
}

void PopSession::Pop_error(int /*number*/, const QString& description)
{
    if (m_state == State::Closed)
        return;
    m_run.WriteLog(QStringLiteral("Error ") + description);
    m_run.ReportFailure();
    // After the logout the outbound phase carries the run; the POP3 session has nothing left to end.
    if (m_flagLog == iOutl)
        return;
    endRun(label::kPopError);
}

void PopSession::loginCompleted()
{
    if (m_blnPopModeSet == 0) {
        m_pop.setMode(3);
        m_blnPopModeSet = 1;
    }
    m_run.ShowStatus(QStringLiteral("Logged into POP Server"));
    if (const QString security = m_pop.SessionSecurity(); !security.isEmpty())
        m_run.WriteLog(QStringLiteral("POP3 session security: ") + security);
    if (m_pop.MessageCount() < 1) {
        m_storedEarlier = m_markers.Reconcile({});
        m_run.WriteLog(QStringLiteral("No new messages.Pop logging out"));
        issueLogout();
        return;
    }
    // The component writes attachments into the folder; a site set up without it would fail every message.
    if (!QDir().mkpath(m_run.settings().AttachDir))
        m_run.WriteLog(QStringLiteral("Cannot create the attachment folder ") + m_run.settings().AttachDir);
    m_pop.setAttachmentDirectory(m_run.settings().AttachDir);
    m_pop.setRetrieveOption(true);
    m_intPopStep = 1;
    m_flagLog = iInl;
    if (issued(m_pop.Retrieve(2)))
        setState(State::UidsRequested);
}

void PopSession::retrieveCompleted()
{
    if (m_intPopStep == 1) {
        m_run.ShowStatus(QStringLiteral("Retrieved UIDs"));
        m_run.WriteLog(QStringLiteral("Retrieved UIDs"));
        QSet<QString> uids;
        const QList<PopMessage>& messages = m_pop.Messages();
        const qsizetype count = std::min<qsizetype>(m_pop.MessageCount(), messages.size());
        uids.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            uids.insert(messages.at(i).uid);
        m_storedEarlier = m_markers.Reconcile(uids);
        m_intPopStep = 2;
        if (issued(m_pop.Retrieve(0)))
            setState(State::ContentsRequested);
        return;
    }
    (void)GetMessages(m_run, m_pop, m_colInMail, m_storedEarlier);
    m_run.ShowStatus(QStringLiteral("Retrieved Messages Contents"));
    m_run.WriteLog(QStringLiteral("Retrieved Messages Contents"));
    if (m_pop.State() == 0)
        return;  // GetMessages aborted the session: the closing check ends the run
    if (m_colInMail.isEmpty()) {
        issueLogout();
        return;
    }
    m_intDeleteCount = 1;
    m_search.start(m_run.counters().intMsgCount);
    deleteNextOrLogout();
}

void PopSession::deleteCompleted()
{
    if (m_intDeleteCount > m_colInMail.size()) {
        m_run.ShowStatus(QStringLiteral("Deleted Messages From The Server"));
        m_run.WriteLog(QStringLiteral("Deleted Messages From The Server"));
        issueLogout();
        return;
    }
    deleteNextOrLogout();
}

void PopSession::deleteNextOrLogout()
{
    const DeletionSearch::Result next = m_search.next(m_colInMail, m_pop.Messages());
    switch (next.outcome) {
    case DeletionSearch::Outcome::Found: {
        m_colInMail[next.item].DeleteFlag = 2;
        ++m_intDeleteCount;
        if (issued(m_pop.Delete(QString::number(next.position))))
            setState(State::Deleting);
        return;
    }
    case DeletionSearch::Outcome::NotOnServer:
        m_run.WriteLog(QStringLiteral("Message to delete not found on the server, UID ") +
                       m_colInMail.at(next.item).UID + QStringLiteral(": no further deletions"));
        issueLogout();
        return;
    case DeletionSearch::Outcome::NoneLeft:
        issueLogout();
        return;
    }
}

void PopSession::issueLogout()
{
    QList<qint32> deleted;
    for (const clsInMail& mail : std::as_const(m_colInMail))
        if (mail.DeleteFlag == 2 && mail.Message_Id != 0)
            deleted << mail.Message_Id;
    if (!m_markers.MarkQuitSent(deleted)) {
        // Without the mark a crash after the QUIT would lose these messages: the
        // session is dropped instead, and the server keeps them for the next run.
        m_run.WriteLog(QStringLiteral("The deletions could not be recorded: the session is dropped without logging out"));
        m_pop.Abort();
        DeleteUncommittedInMail();
        endRun(label::kInboundBroken);
        return;
    }
    if (issued(m_pop.Logout()))
        setState(State::LogoutRequested);
}

void PopSession::logoutCompleted()
{
    m_run.ShowStatus(QStringLiteral("POP Logged Out"));
    m_run.WriteLog(QStringLiteral("PopLogged Out"));
    QList<qint32> committed;
    for (const clsInMail& mail : std::as_const(m_colInMail)) {
        if (mail.DeleteFlag != 2)
            continue;
        if (mail.Message_Id != 0)
            committed << mail.Message_Id;
        ++m_run.counters().intDeletedCount;
    }
    m_markers.ResetMessageNumber(committed);
    m_flagLog = iOutl;
    setState(State::LoggedOut);
}

void PopSession::showTransfer(qint64 bytesSoFar, qint64 total)
{
    if (total == 0) {
        m_run.ShowStatus(QStringLiteral("Bytes so far: ") + QString::number(bytesSoFar));
        return;
    }
    // Halves round to even.
    const double percent = std::nearbyint(static_cast<double>(bytesSoFar) / static_cast<double>(total) * 100.0);
    m_run.SetProgress(static_cast<int>(std::min(percent, 100.0)));
}

void PopSession::closeIfEnded(int status)
{
    const int popState = m_pop.State();
    if (popState != 0 && m_flagLog != iOutl && status != mail_status::kBad)
        return;
    m_run.WriteLog(QStringLiteral("Pop.State ") + QString::number(popState) + QStringLiteral("FlagLog = ") +
                   QString::number(m_flagLog) + QStringLiteral("Status = ") + PopStatusName(status));
    if (m_flagLog == iInl) {
        if (popState != 0)
            m_pop.Abort();  // without QUIT the server deletes nothing
        DeleteUncommittedInMail();
        endRun(label::kInboundBroken);
    } else if (m_flagLog == iOutl) {
        m_run.StartOutboundAfterReceiving();
    } else if (status == mail_status::kBad) {
        // Rejected before any message was handled (the login): the run ends as on the error event.
        if (popState != 0)
            m_pop.Abort();
        m_run.ReportFailure();
        endRun(label::kPopError);
    }
}

bool PopSession::issued(const CallResult& result)
{
    if (result.ok())
        return true;
    m_run.WriteLog(QStringLiteral("Error ") + result.description);
    m_run.ReportFailure();
    if (m_pop.State() != 0)
        m_pop.Abort();
    endRun(label::kPopError);
    return false;
}

void PopSession::endRun(const char* label)
{
    setState(State::Closed);
    m_run.FinalSub(QString::fromLatin1(label));
}

}  // namespace parcelo
