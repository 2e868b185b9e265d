#pragma once

#include "agent/core/RunEnding.h"

#include <QDateTime>
#include <QObject>

namespace parcelo {

// What the receiving side counted in this run, for the summary.
struct ReceivingCounts {
    qint16 intMsgCount = 0;        // messages on the POP3 server when their contents were read
    qint16 intNotSystemCount = 0;  // messages of this run that were not system mail
    qint16 intDeletedCount = 0;    // received messages whose server deletion was committed
};

// What the sending side counted in this run, for the summary.
struct SendingCounts {
    qint16 intOutMail = 0;   // messages loaded for sending
    qint16 intMailSent = 0;  // messages marked sent
};

// The steps of receiving that the run cycle calls. Receiving implements them
// with the POP3 session, the acknowledgements and the distribution. Once LoginPop has returned true the session's component events carry
// the run on: it emits LoggedOut when the outbound phase is due, or Ended with
// the path that ends the run.
class ReceivingSteps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // True when the POP3 login was issued. False: no event will come.
    [[nodiscard]] virtual bool LoginPop() = 0;
    // Removes received rows whose server deletion was never committed.
    virtual void DeleteUncommittedInMail() = 0;
    // Queues a functional acknowledgement for every new data message.
    virtual void SendAcknowledgements() = 0;
    // Places the files of received rows and records confirmations. `runStart`
    // is the date every transaction log row of the run carries.
    virtual void DistributeFiles(const QDateTime& runStart) = 0;
    // Drops any session at once; no event is handled after it.
    virtual void Stop() = 0;
    [[nodiscard]] virtual ReceivingCounts counts() const = 0;

Q_SIGNALS:
    // The session has logged out: the outbound phase is due.
    void LoggedOut();
    // The run is to close through this path.
    void Ended(parcelo::RunEnding ending);
    // A component reported an error: whatever the path, the run exits with status 3.
    void Failed();
};

// The steps of sending that the run cycle calls. Once ConnectSMTP has returned
// true the SMTP session's events carry the run on to Ended.
class SendingSteps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Packs the waiting files into queued messages.
    virtual void MakeMail() = 0;
    // Loads the queue for this run and returns its size.
    [[nodiscard]] virtual int LoadOutMail() = 0;
    // True when the SMTP login was issued. False: no event will come.
    // `runStart` is the date every transaction log row of the run carries.
    [[nodiscard]] virtual bool ConnectSMTP(const QDateTime& runStart) = 0;
    // Drops any session at once; no event is handled after it.
    virtual void Stop() = 0;
    [[nodiscard]] virtual SendingCounts counts() const = 0;

Q_SIGNALS:
    void Ended(parcelo::RunEnding ending);
    // A component reported an error, or the queue could not be loaded: whatever
    // the path, the run exits with status 3.
    void Failed();
};

}  // namespace parcelo
