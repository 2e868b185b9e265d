#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/RunEnding.h"
#include "agent/core/RunSteps.h"
#include "agent/core/clsMailSettings.h"
#include "agent/receiving/DeletionSearch.h"
#include "agent/receiving/GetMessages.h"
#include "agent/receiving/InMailMarkers.h"
#include "agent/receiving/clsInMail.h"
#include "common/status/Status.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>

namespace parcelo {

class PopComponent;

// Phases of a receiving run as the run log names them (flagLog).
inline constexpr long iInl = 1;   // messages are being handled
inline constexpr long iOutl = 2;  // the session has logged out; the outbound phase is due

// The POP3 session of a run: logs in, fetches the unique ids and then every
// message, has each handled by GetMessages as soon as it has arrived (keeping
// only its ids and flags afterwards), deletes the handled ones from the
// server one request at a time, logs out and hands the run over to the outbound
// phase (LoggedOut). Driven by the component's events: each handler issues at
// most one next request. Stored rows are committed only once the server has
// accepted the QUIT; see InMailMarkers for the markers that keep every message
// on the server or stored at every moment. Receiving carries it to the run.
class PopSession : public QObject {
    Q_OBJECT
public:
    // `settings` is read when the session logs in; `dbConnection` names the run's
    // database connection, open by then.
    PopSession(PopComponent& pop, const clsMailSettings& settings, QString dbConnection, RunLogSink& log, Clock clock,
               QObject* parent = nullptr);

    // True when the POP3 login was issued. False: no event will come.
    [[nodiscard]] bool LoginPop();
    // Removes received rows whose server deletion was never committed.
    void DeleteUncommittedInMail();
    // Drops the session at once; no event is handled after it.
    void Stop();
    [[nodiscard]] ReceivingCounts counts() const { return m_counts; }

Q_SIGNALS:
    // The session has logged out: the outbound phase is due.
    void LoggedOut();
    // The run is to close through this path.
    void Ended(parcelo::RunEnding ending);
    // The component reported an error.
    void Failed();

public Q_SLOTS:
    void Pop_Progress(int operation, int status, const QString& reply, int index, qint64 bytesSoFar, qint64 total);
    void Pop_error(int number, const QString& description);
    // One message of the content retrieval has arrived: it is handled at once.
    void Pop_MessageRetrieved(int position);

private:
    // Where the session stands; changed only by setState, which traces the change.
    enum class State {
        Idle,                  // no request issued yet
        LoginRequested,        // USER/PASS sent, awaiting the login completion
        UidsRequested,         // UIDL sent
        ContentsRequested,     // every message requested
        Deleting,              // one DELE outstanding
        EmptyLogoutRequested,  // the mailbox was empty; QUIT sent
        LogoutRequested,       // QUIT sent after handling messages; the deletions take effect when it is accepted
        LoggedOut,             // QUIT accepted, rows committed; the outbound phase follows
        Closed,                // the session has ended, or was stopped; later events are ignored
    };
    void setState(State state);
    // The phase the run log names: iInl from the first retrieval until the
    // logout is accepted, iOutl after it, 0 before and on an empty mailbox.
    [[nodiscard]] long flagLog() const;
    [[nodiscard]] QSqlDatabase database() const;
    [[nodiscard]] InMailMarkers markers() const;
    // SetAside in the site folder, which holds the database.
    [[nodiscard]] QString setAsideFolder() const;

    void loginCompleted();
    void uidsCompleted();
    void contentsCompleted();
    void deleteCompleted();
    void logoutCompleted();
    void showTransfer(qint64 bytesSoFar, qint64 total);
    void closeIfEnded(int status);

    // Issues the next deletion, or the logout when there is none left.
    void deleteNextOrLogout();
    void issueLogout();
    // A request that could not be issued ends the run as the error event does.
    [[nodiscard]] bool issued(const Status& result);
    void abortComponent();
    void endRun(RunEnding ending);

    PopComponent& m_pop;
    const clsMailSettings& m_settings;
    QString m_dbConnection;
    RunLogSink& m_log;
    Clock m_clock;

    State m_state = State::Idle;
    bool m_modeSwitched = false;  // blnPopModeSet: the mode is switched after the first completed login only
    DeletionSearch m_search;
    // Rows of an unconfirmed earlier logout whose messages are still on the server, by unique id.
    QHash<QString, StoredCopy> m_storedEarlier;
    // The private folder in the attachment folder that the component writes this
    // session's files into; GetMessages moves the stored messages' files out of it.
    std::unique_ptr<QTemporaryDir> m_retrieval;
    // Handles the messages while their contents arrive; gone before the deletions.
    std::unique_ptr<GetMessages> m_intake;
    QList<HandledMessage> m_colInMail;
    qsizetype m_deletesRequested = 0;  // items of m_colInMail whose DELE has been issued
    ReceivingCounts m_counts;
};

}  // namespace parcelo
