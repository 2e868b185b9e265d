#pragma once

#include "agent/core/RunEnding.h"
#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"
#include "agent/sending/SendPace.h"
#include "agent/sending/clsOutMail.h"
#include "common/database/Durability.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QTimer>

#include <chrono>
#include <vector>

namespace parcelo {

class SmtpComponent;

// The run's SMTP session: sends the queue one message at a time over the Smtp
// component and reports the end of the run (Ended) once nothing more is under
// way. Every step after the login is taken in the progress handler when the
// previous request reports completion, so at most one request is ever outstanding.
//
// Each message is marked in the database when it is handed to the component
// (status 1, with its transaction log row) and again when its transfer completes
// (status 2): a row left at 1 by a broken session is sent again by the next run,
// with the same Message-ID. A message that can never be sent as it stands (a
// 5xx refusal, a missing attachment, an address that cannot be composed) is set
// aside (status 4 with its reason) so that it stops no later run; the run that
// met it still ends as before. A 4xx refusal or a broken connection leaves the
// row to be sent again.
//
// Provider limits (settings MaxPerMinute, MaxMessageSize): the session waits
// before a message that would pass the messages a minute, and a message over
// the site's or the server's (SIZE) size limit is not sent: the run log says
// why, its row stays queued for a later run, the session goes on with the next
// message and the run ends with the error status.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    // Where the session stands; a session at rest ends the run as
    // SmtpLoggedIn or SmtpLoggedOut after its state.
    enum class State : int {
        NotLoggedIn = 0,  // before the login has completed
        LoggedIn = 1,     // the login completed; messages are being handed over
        LoggedOut = 2,    // the logout completed
        Stopped = 3,      // the run has closed or stopped the session; later events are ignored
    };

    // `settings` is read at the login; `dbConnection` names the run's database
    // connection. `requestTimeout` bounds every request of the session (a server
    // that stops answering raises the error event after it).
    SmtpSession(SmtpComponent& smtp, const clsMailSettings& settings, QString dbConnection, RunLogSink& log,
                Clock clock, int requestTimeout, QObject* parent = nullptr);

    // The span MaxPerMinute counts over: a minute unless set.
    void setRateWindow(std::chrono::milliseconds window) { m_rateWindow = window; }

    // colOutMail: the run's queue, position 1 first.
    void setQueue(std::vector<clsOutMail> queue) { m_queue = std::move(queue); }

    // Issues the login. True: the session's events carry the run on to Ended.
    // False: the failure is logged and no event will come. `runStart` is the
    // date the transaction log rows of the run carry.
    [[nodiscard]] bool ConnectSMTP(const QDateTime& runStart);
    // Drops the session at once; no event is handled after it.
    void Stop();

    // Fills the component's message from the i-th (1-based) queued message and
    // marks it handed over. False when it cannot be sent: an attachment is
    // missing (the row is set aside), or the database refused the marks (the
    // row keeps its status).
    [[nodiscard]] bool AddMail(int i);
    // Marks the message last handed over as sent and counts it.
    [[nodiscard]] Status UpdateSent();

    [[nodiscard]] qint16 intMailSent() const { return m_intMailSent; }

Q_SIGNALS:
    void Ended(parcelo::RunEnding ending);
    // The component raised its error event, or refused a message over a size
    // limit: the run is to end with the error status.
    void Failed();

public Q_SLOTS:
    // The component's progress event: operation 0 login, 1 logout, 2 send;
    // status 0 completed, 1 failed, 4 transfer under way.
    void SmtpProgress(int operation, int status, const QString& reply, qint64 count, qint64 size);
    // The component's error event: the request failed, or the connection was
    // lost or timed out. The session is aborted and the run ends.
    void SmtpError(int number, const QString& description);

private:
    void setState(State state);
    [[nodiscard]] QSqlDatabase database() const;
    // Takes the next step after a request completed; a failure is the handler's error path.
    [[nodiscard]] Status completed(int operation);
    [[nodiscard]] Status handOverNext();
    // The rate limit's wait is over: the next message goes.
    void resumeAfterWait();
    // The component refused the message handed over (over a size limit): logged, queued again.
    void notSent(const Status& refusal);
    // Status 4 with its reason (OutMailStore::SetAside), logged; a refused
    // write leaves the row to be tried again.
    void setAside(qint32 messageId, const QString& reason);
    void logStatus(int status, const QString& reply);
    void showTransfer(qint64 count, qint64 size);
    void failInHandler(const Status& failure);
    void closeRun(RunEnding ending);

    SmtpComponent& m_smtp;
    const clsMailSettings& m_settings;
    QString m_dbConnection;
    RunLogSink& m_log;
    Clock m_clock;
    int m_requestTimeout;

    std::vector<clsOutMail> m_queue;
    QDateTime m_runStart;
    State m_state = State::NotLoggedIn;
    int m_mailIndex = 0;  // the next position of the queue to hand over
    bool m_mailReady = false;
    qint32 m_currentMessageId = 0;
    qint16 m_intMailSent = 0;
    bool m_runClosed = false;
    SendPace m_pace;
    SyncPacer m_syncPace{std::chrono::seconds(1)};
    std::chrono::milliseconds m_rateWindow = std::chrono::minutes(1);
    QTimer m_paceTimer;  // running: the session waits for the rate limit, no request is under way
};

}  // namespace parcelo
