/*
 * Runs one POP3 session as a state machine driven by the component's events. LoginPop sends the
 * login, and Pop_Progress hands each completed operation to a handler that issues at most one next
 * request: UIDL, then every message's contents, then one DELE at a time, then QUIT. Each message
 * goes to GetMessages as it arrives through Pop_MessageRetrieved, and the handled ones collect in
 * m_colInMail for deletion. Deleted rows are marked through InMailMarkers before the QUIT and
 * committed once it is accepted. Failures before the logout abort the component and end the run
 * through Ended, and the Closed state turns every later event into a no-op.
 */
#include "agent/receiving/PopSession.h"

#include "agent/components/MailStatus.h"
#include "agent/components/PopComponent.h"
#include "agent/receiving/PrivateFolders.h"
#include "common/database/DbValues.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace parcelo {
namespace {

// Debug messages, the state trace among them, stay off unless logging rules enable this category.
Q_LOGGING_CATEGORY(lcPopSession, "parcelo.receiving.pop", QtWarningMsg)

const QString kRetrievalPrefix = QStringLiteral(".parcelo-retrieval-");

const char* stateName(int state)
{
    static const char* const names[] = {"Idle",     "LoginRequested",       "UidsRequested",   "ContentsRequested",
                                        "Deleting", "EmptyLogoutRequested", "LogoutRequested", "LoggedOut",
                                        "Closed"};
    // Indexed by the enumerators of State, so this list must keep the order of that enum.
    return names[state];
}

}  // namespace

PopSession::PopSession(PopComponent& pop, const clsMailSettings& settings, QString dbConnection, RunLogSink& log,
                       Clock clock, QObject* parent)
    : QObject(parent),
      m_pop(pop),
      m_settings(settings),
      m_dbConnection(std::move(dbConnection)),
      m_log(log),
      m_clock(std::move(clock))
{
    // These three connections are the only way component events reach the session; each handler
    // checks m_state before it acts.
    connect(&m_pop, &PopComponent::Progress, this, &PopSession::Pop_Progress);
    connect(&m_pop, &PopComponent::Error, this, &PopSession::Pop_error);
    connect(&m_pop, &PopComponent::MessageRetrieved, this, &PopSession::Pop_MessageRetrieved);
}

void PopSession::setState(State state)
{
    qCDebug(lcPopSession) << stateName(static_cast<int>(m_state)) << "->" << stateName(static_cast<int>(state));
    m_state = state;
    // Logged out or dropped: every file the session kept has left the retrieval
    // folder, and the rest goes with it.
    if (state == State::LoggedOut || state == State::Closed) {
        // Dropping m_retrieval destroys the private folder together with any file GetMessages did
        // not move out of it.
        m_intake.reset();
        m_retrieval.reset();
        // What the deletions needed goes before the outbound phase and the
        // distribution, which have their own growing to do.
        m_colInMail = {};
        // Restarting the search with no positions and clearing the component's list frees the
        // per-message state before the outbound phase.
        m_search.start(0);
        m_pop.Messages() = {};
    }
}

// closeIfEnded reads this to decide between an inbound abort and the handover to the outbound
// phase.
long PopSession::flagLog() const
{
    switch (m_state) {
    case State::UidsRequested:
    case State::ContentsRequested:
    case State::Deleting:
    case State::LogoutRequested:
        return iInl;
    case State::LoggedOut:
        return iOutl;
    case State::Idle:
    case State::LoginRequested:
    case State::EmptyLogoutRequested:
    case State::Closed:
        break;
    }
    return 0;
}

QSqlDatabase PopSession::database() const
{
    // The false argument only looks the connection up and does not open it, so it must already be
    // open when this is called.
    return QSqlDatabase::database(m_dbConnection, false);
}

InMailMarkers PopSession::markers() const
{
    // A new InMailMarkers is built on each call, on the current connection and log.
    return InMailMarkers(database(), m_log);
}

QString PopSession::setAsideFolder() const
{
    // For a database file at /site/agent.db this gives /site/SetAside.
    return QFileInfo(database().databaseName()).absolutePath() + QStringLiteral("/SetAside");
}

bool PopSession::LoginPop()
{
    // Clears what an earlier run left, so the same session object can carry another run.
    m_counts = {};
    m_intake.reset();
    m_colInMail.clear();
    m_storedEarlier.clear();
    m_pop.Messages().clear();
    m_log.ShowStatus(QStringLiteral(" Loggin In ..."));
    m_pop.setMode(pop_mode::kBeforeLogin);
    const Status result = m_pop.Login(m_settings.POP3Server, m_settings.User, m_settings.Password);
    // A login that cannot be issued closes the session without emitting Ended; the caller learns
    // of it only from the false return.
    if (!result.ok()) {
        m_log.WriteLog(QStringLiteral("Error During Login ") + SignedDecimal(result.number()));
        m_log.WriteLog(result.description());
        setState(State::Closed);
        return false;
    }
    setState(State::LoginRequested);
    return true;
}

void PopSession::DeleteUncommittedInMail()
{
    markers().DeleteUncommittedInMail();
}

void PopSession::Stop()
{
    // Calling Stop a second time does nothing.
    if (m_state == State::Closed)
        return;
    abortComponent();
    setState(State::Closed);
}

void PopSession::Pop_Progress(int operation, int status, const QString& reply, int /*index*/, qint64 bytesSoFar,
                              qint64 total)
{
    if (m_state == State::Closed)
        return;
    // Only a kOk status advances the session; kRetrieve serves both UIDL and the contents, and the
    // current state tells which one finished.
    if (status == mail_status::kOk) {
        m_log.SetProgress(0);
        switch (operation) {
        case pop_operation::kLogin:
            loginCompleted();
            break;
        case pop_operation::kRetrieve:
            if (m_state == State::UidsRequested)
                uidsCompleted();
            else
                contentsCompleted();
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
        // The handler may have ended the run, in which case nothing more is logged.
        if (m_state == State::Closed)
            return;
    }
    if (status == mail_status::kContent && operation == pop_operation::kRetrieve)
        showTransfer(bytesSoFar, total);
    m_log.WriteLog(PopStatusName(status));
    if (!reply.trimmed().isEmpty())
        m_log.WriteLog(reply);
    // Runs on every event, so a component that closed by itself or a kBad status is noticed at
    // once.
    closeIfEnded(status);
}

void PopSession::Pop_error(int /*number*/, const QString& description)
{
    if (m_state == State::Closed)
        return;
    m_log.WriteLog(QStringLiteral("Error ") + description);
    Q_EMIT Failed();
    // After the logout the outbound phase carries the run; the POP3 session has nothing left to end.
    if (m_state == State::LoggedOut)
        return;
    endRun(RunEnding::PopError);
}

void PopSession::loginCompleted()
{
    if (!m_modeSwitched) {
        m_pop.setMode(pop_mode::kLoggedIn);
        m_modeSwitched = true;
    }
    m_log.ShowStatus(QStringLiteral("Logged into POP Server"));
    if (const QString security = m_pop.SessionSecurity(); !security.isEmpty())
        m_log.WriteLog(QStringLiteral("POP3 session security: ") + security);
    // What a broken retrieval left goes at the next start, mail or not.
    if (const int leftovers = RemoveLeftoverFolders(m_settings.AttachDir, kRetrievalPrefix); leftovers > 0)
        m_log.WriteLog(QStringLiteral("Removed the files of ") + QString::number(leftovers) +
                       QStringLiteral(" broken retrieval(s) from ") + m_settings.AttachDir);
    // With an empty mailbox the state is still LoginRequested, which makes issueLogout choose
    // EmptyLogoutRequested.
    if (m_pop.MessageCount() < 1) {
        m_storedEarlier = markers().Reconcile({});
        m_log.WriteLog(QStringLiteral("No new messages.Pop logging out"));
        issueLogout();
        return;
    }
    // The component writes attachments into the folder; a site set up without it would fail every message.
    if (!QDir().mkpath(m_settings.AttachDir))
        m_log.WriteLog(QStringLiteral("Cannot create the attachment folder ") + m_settings.AttachDir);
    // Files are written where no name can clash and moved to their names only
    // when their row is stored (ReceivedFiles).
    m_retrieval = MakePrivateFolder(m_settings.AttachDir, kRetrievalPrefix);
    // If no private folder can be made, files go straight into the attachment folder, and
    // ReceivedFiles::plan then keeps their paths as they are.
    if (m_retrieval->isValid()) {
        m_pop.setAttachmentDirectory(m_retrieval->path());
    } else {
        m_log.WriteLog(QStringLiteral("Cannot make a retrieval folder in ") + m_settings.AttachDir +
                       QStringLiteral(": ") + m_retrieval->errorString());
        m_pop.setAttachmentDirectory(m_settings.AttachDir);
    }
    m_pop.setRetrieveOption(true);
    if (issued(m_pop.Retrieve(pop_retrieve::kUniqueIds)))
        setState(State::UidsRequested);
}

void PopSession::uidsCompleted()
{
    m_log.ShowStatus(QStringLiteral("Retrieved UIDs"));
    m_log.WriteLog(QStringLiteral("Retrieved UIDs"));
    QSet<QString> uids;
    const QList<PopMessage>& messages = m_pop.Messages();
    // Takes the smaller of the server's count and the list size, so the loop never reads past the
    // list.
    const qsizetype count = std::min<qsizetype>(m_pop.MessageCount(), messages.size());
    uids.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        uids.insert(messages.at(i).uid);
    // Rows a killed run stored and never sent off with a QUIT: their messages are
    // still here and are fetched again, so their files must free their names first.
    markers().DeleteUncommittedInMail();
    m_storedEarlier = markers().Reconcile(uids);
    m_intake = std::make_unique<GetMessages>(
        IntakeContext{database(), m_log, m_clock, m_settings.SystemMailPrefix, m_settings.AttachDir}, m_storedEarlier,
        uids, setAsideFolder());
    if (issued(m_pop.Retrieve(pop_retrieve::kContents)))
        setState(State::ContentsRequested);
}

void PopSession::Pop_MessageRetrieved(int position)
{
    // Ignores retrievals that arrive outside the contents phase or after the intake is gone.
    if (m_state != State::ContentsRequested || !m_intake)
        return;
    m_counts.intMsgCount = static_cast<qint16>(m_pop.MessageCount());
    QList<PopMessage>& messages = m_pop.Messages();
    // Positions are 1-based, so the valid range is 1 to messages.size().
    if (position < 1 || position > messages.size()) {
        m_log.ShowStatus(QStringLiteral("Received Message Error ..."));
        m_log.WriteLog(QStringLiteral("ERROR: ") + SignedDecimal(-1));
        m_log.WriteLog(QStringLiteral("Message") + SignedDecimal(position) +
                       QStringLiteral(" is not held by the POP3 component"));
        abortComponent();
        closeIfEnded(mail_status::kBad);
        return;
    }
    // The text is passed as a callback, so it is read only when the intake asks for it.
    MessageIntake intake = m_intake->take(messages.at(position - 1), position, m_counts.intMsgCount,
                                          [this] { return m_pop.MessageText(); });
    m_counts.intNotSystemCount = m_intake->intNotSystemCount();
    if (intake.handled)
        m_colInMail.append(std::move(intake.mail));
    // The entry stays in the list because the deletion search reads that list later.
    messages[position - 1].keepOnlyUid();
}

void PopSession::contentsCompleted()
{
    m_counts.intMsgCount = static_cast<qint16>(m_pop.MessageCount());
    // Its deferred sync ends here: the QUIT marks' commit must sync.
    m_intake.reset();
    m_log.ShowStatus(QStringLiteral("Retrieved Messages Contents"));
    m_log.WriteLog(QStringLiteral("Retrieved Messages Contents"));
    // If no message was handled, the session logs out at once without any DELE.
    if (m_colInMail.isEmpty()) {
        issueLogout();
        return;
    }
    m_deletesRequested = 0;
    // The search runs over every position the server reported.
    m_search.start(m_counts.intMsgCount);
    deleteNextOrLogout();
}

void PopSession::deleteCompleted()
{
    // When every handled message has had its DELE acknowledged, the session logs out; with 3
    // handled messages, the third completion logs out without asking the search again.
    if (m_deletesRequested == m_colInMail.size()) {
        m_log.ShowStatus(QStringLiteral("Deleted Messages From The Server"));
        m_log.WriteLog(QStringLiteral("Deleted Messages From The Server"));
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
        // The flag and the counter change before the request is issued; if the request fails,
        // issued ends the run anyway.
        m_colInMail[next.item].DeleteFlag = delete_flag::kRequested;
        ++m_deletesRequested;
        if (issued(m_pop.Delete(QString::number(next.position))))
            setState(State::Deleting);
        return;
    }
    // A message missing from the server stops every further deletion; only those already requested
    // are marked at the QUIT.
    case DeletionSearch::Outcome::NotOnServer:
        m_log.WriteLog(QStringLiteral("Message to delete not found on the server, UID ") +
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
    // Messages with a zero Message_Id have no row to mark, so they are left out.
    for (const HandledMessage& mail : std::as_const(m_colInMail))
        if (mail.DeleteFlag == delete_flag::kRequested && mail.Message_Id != 0)
            deleted << mail.Message_Id;
    // The marks must be recorded before the QUIT goes out, because the server carries out the
    // deletions once it accepts the QUIT.
    if (!markers().MarkQuitSent(deleted)) {
        // Without the mark a crash after the QUIT would lose these messages: the
        // session is dropped instead, and the server keeps them for the next run.
        m_log.WriteLog(QStringLiteral("The deletions could not be recorded: the session is dropped without logging out"));
        m_pop.Abort();
        DeleteUncommittedInMail();
        endRun(RunEnding::InboundBroken);
        return;
    }
    // A logout issued from LoginRequested can only come from an empty mailbox.
    const State next = m_state == State::LoginRequested ? State::EmptyLogoutRequested : State::LogoutRequested;
    if (issued(m_pop.Logout()))
        setState(next);
}

void PopSession::logoutCompleted()
{
    m_log.ShowStatus(QStringLiteral("POP Logged Out"));
    m_log.WriteLog(QStringLiteral("PopLogged Out"));
    QList<qint32> committed;
    // Every requested deletion counts as deleted, but only those with a row id are committed.
    for (const HandledMessage& mail : std::as_const(m_colInMail)) {
        if (mail.DeleteFlag != delete_flag::kRequested)
            continue;
        if (mail.Message_Id != 0)
            committed << mail.Message_Id;
        ++m_counts.intDeletedCount;
    }
    markers().ResetMessageNumber(committed);
    // Pop_Progress then calls closeIfEnded, which sees phase iOutl and emits LoggedOut.
    setState(State::LoggedOut);
}

void PopSession::showTransfer(qint64 bytesSoFar, qint64 total)
{
    // With no total known, the status line shows the byte count instead of a percentage.
    if (total == 0) {
        m_log.ShowStatus(QStringLiteral("Bytes so far: ") + QString::number(bytesSoFar));
        return;
    }
    // Halves round to even.
    const double percent = std::nearbyint(static_cast<double>(bytesSoFar) / static_cast<double>(total) * 100.0);
    // Clamped in case more bytes arrive than the total announced.
    m_log.SetProgress(static_cast<int>(std::min(percent, 100.0)));
}

void PopSession::closeIfEnded(int status)
{
    const int popState = m_pop.State();
    const long phase = flagLog();
    // The session goes on only while the component is open, the logout has not been accepted and
    // the status is not kBad.
    if (popState != PopComponent::kStateClosed && phase != iOutl && status != mail_status::kBad)
        return;
    m_log.WriteLog(QStringLiteral("Pop.State ") + QString::number(popState) + QStringLiteral("FlagLog = ") +
                   QString::number(phase) + QStringLiteral("Status = ") + PopStatusName(status));
    if (phase == iInl) {
        abortComponent();  // without QUIT the server deletes nothing
        DeleteUncommittedInMail();
        endRun(RunEnding::InboundBroken);
    } else if (phase == iOutl) {
        Q_EMIT LoggedOut();
    } else if (status == mail_status::kBad) {
        // Rejected before any message was handled (the login): the run ends as on the error event.
        abortComponent();
        Q_EMIT Failed();
        endRun(RunEnding::PopError);
    }
}

bool PopSession::issued(const Status& result)
{
    if (result.ok())
        return true;
    m_log.WriteLog(QStringLiteral("Error ") + result.description());
    Q_EMIT Failed();
    abortComponent();
    endRun(RunEnding::PopError);
    return false;
}

void PopSession::abortComponent()
{
    if (m_pop.State() != PopComponent::kStateClosed)
        m_pop.Abort();
}

void PopSession::endRun(RunEnding ending)
{
    // The state becomes Closed before Ended is emitted, so any event raised by the receivers of
    // Ended is ignored.
    setState(State::Closed);
    Q_EMIT Ended(ending);
}

}  // namespace parcelo
