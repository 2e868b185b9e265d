#pragma once

#include "agent/components/CallResult.h"
#include "agent/sending/clsOutMail.h"

#include <QObject>
#include <QString>

#include <vector>

namespace parcelo {

class Run;
class SmtpComponent;

// The run's SMTP session: sends the queue one message at a time over the Smtp
// component and ends the run through FinalSub once nothing more is under way.
// Every step after the login is taken in the progress handler when the previous
// request reports completion, so at most one request is ever outstanding.
//
// Each message is marked in the database when it is handed to the component
// (status 1, with its transaction log row) and again when its transfer completes
// (status 2): a row left at 1 by a broken session is sent again by the next run,
// with the same Message-ID.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    // The agent's view of the session; the number is what the "SmtpProgress "
    // label of FinalSub carries.
    enum class State : int {
        NotLoggedIn = 0,  // before the login has completed
        LoggedIn = 1,     // the login completed; messages are being handed over
        LoggedOut = 2,    // the logout completed
    };

    // Time limit of each request to the component, in milliseconds.
    static constexpr int kRequestTimeout = 300000;

    // `requestTimeout` bounds every request of the session (a server that stops
    // answering raises the error event after it).
    SmtpSession(SmtpComponent& smtp, Run& run, int requestTimeout = kRequestTimeout, QObject* parent = nullptr);

    // colOutMail: the run's queue, position 1 first. The session stops after
    // position intOutMail of the run's counters.
    void setQueue(std::vector<clsOutMail> queue) { m_queue = std::move(queue); }
    [[nodiscard]] const std::vector<clsOutMail>& queue() const { return m_queue; }

    // Issues the login. True: the session's events carry the run on to FinalSub.
    // False: the failure is logged and no event will come.
    [[nodiscard]] bool ConnectSMTP();

    // Fills the component's message from the i-th (1-based) queued message and
    // marks it handed over. False when it cannot be sent now (an attachment is
    // missing, or the database refused the marks); the row then keeps its status.
    [[nodiscard]] bool AddMail(int i);
    // Marks the message last handed over as sent and counts it.
    [[nodiscard]] CallResult UpdateSent();

    [[nodiscard]] State SmtpState() const { return m_state; }
    [[nodiscard]] int MailIndex() const { return m_mailIndex; }
    [[nodiscard]] bool MailReady() const { return m_mailReady; }
    [[nodiscard]] qint32 CurrentMessageId() const { return m_currentMessageId; }

public Q_SLOTS:
    // The component's progress event: operation 0 login, 1 logout, 2 send;
    // status 0 completed, 1 failed, 4 transfer under way.
    void SmtpProgress(int operation, int status, const QString& reply, qint64 count, qint64 size);
    // The component's error event: the request failed, or the connection was
    // lost or timed out. The session is aborted and the run ends.
    void SmtpError(int number, const QString& description);

private:
    void setState(State state);
    // Takes the next step after a request completed; a failure is the handler's error path.
    [[nodiscard]] CallResult completed(int operation);
    [[nodiscard]] CallResult handOverNext();
    void logStatus(int status, const QString& reply);
    void showTransfer(qint64 count, qint64 size);
    void failInHandler(const CallResult& failure);
    void closeRun(const QString& label);

    SmtpComponent& m_smtp;
    Run& m_run;
    int m_requestTimeout;
    std::vector<clsOutMail> m_queue;
    State m_state = State::NotLoggedIn;
    int m_mailIndex = 0;
    bool m_mailReady = false;
    qint32 m_currentMessageId = 0;
    bool m_runClosed = false;
};

}  // namespace parcelo
