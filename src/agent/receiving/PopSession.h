#pragma once

#include "agent/components/CallResult.h"
#include "agent/core/RunSteps.h"
#include "agent/receiving/DeletionSearch.h"
#include "agent/receiving/InMailMarkers.h"
#include "agent/receiving/clsInMail.h"

#include <QHash>
#include <QList>
#include <QObject>

namespace parcelo {

class PopComponent;
class Run;

// Phases of a receiving run (flagLog).
inline constexpr long iInl = 1;   // messages are being handled
inline constexpr long iOutl = 2;  // the session has logged out; the outbound phase is due

// The POP3 session of a run: logs in, fetches the unique ids and then every
// message, has them handled by GetMessages, deletes the handled ones from the
// server one request at a time, logs out and hands the run over to the outbound
// phase. Driven by the component's events: each handler issues at most one next
// request. Stored rows are committed only once the server has accepted the
// QUIT; see InMailMarkers for the markers that keep every message on the server
// or stored at every moment.
class PopSession : public QObject, public ReceivingSteps {
    Q_OBJECT
public:
    PopSession(Run& run, PopComponent& pop, QObject* parent = nullptr);

    bool LoginPop() override;
    void DeleteUncommittedInMail() override;
    // Acknowledgements arrive with their own change.
    void SendAcknowledgements() override {}
    // Distribution arrives with its own change.
    void DistributeFiles() override {}

    [[nodiscard]] long flagLog() const { return m_flagLog; }
    [[nodiscard]] const QList<clsInMail>& colInMail() const { return m_colInMail; }

public Q_SLOTS:
    void Pop_Progress(int operation, int status, const QString& reply, int index, qint64 bytesSoFar, qint64 total);
    void Pop_error(int number, const QString& description);

private:
    // Where the session stands; changed only by setState, which traces the change.
    enum class State {
        Idle,               // no request issued yet
        LoginRequested,     // USER/PASS sent, awaiting the login completion
        UidsRequested,      // UIDL sent
        ContentsRequested,  // every message requested
        Deleting,           // one DELE outstanding
        LogoutRequested,    // QUIT sent; the deletions take effect when it is accepted
        LoggedOut,          // QUIT accepted, rows committed; the outbound phase follows
        Closed,             // the session has ended the run itself; later events are ignored
    };
    void setState(State state);

    void loginCompleted();
    void retrieveCompleted();
    void deleteCompleted();
    void logoutCompleted();
    void showTransfer(qint64 bytesSoFar, qint64 total);
    void closeIfEnded(int status);

    // Issues the next deletion, or the logout when there is none left.
    void deleteNextOrLogout();
    void issueLogout();
    // A request that could not be issued ends the run as the error event does.
    [[nodiscard]] bool issued(const CallResult& result);
    void endRun(const char* label);

    Run& m_run;
    PopComponent& m_pop;
    InMailMarkers m_markers;
    DeletionSearch m_search;
    // Rows of an unconfirmed earlier logout whose messages are still on the server, by unique id.
    QHash<QString, StoredCopy> m_storedEarlier;
    State m_state = State::Idle;

    long m_flagLog = 0;
    long m_intPopStep = 0;
    int m_intDeleteCount = 0;  // deletions issued plus one
    qint16 m_blnPopModeSet = 0;
    QList<clsInMail> m_colInMail;
};

}  // namespace parcelo
