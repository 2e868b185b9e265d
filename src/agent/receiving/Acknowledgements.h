#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"

#include <QString>

namespace parcelo {

// The text of an acknowledgement for the reference `reference`, as stored (one
// trailing blank).
[[nodiscard]] QString AcknowledgementText(const QString& reference);

// Answers every received data message with a functional acknowledgement,
// queued (OutMail status 0) to the message's sender from DefMailAddr, so that
// it leaves with this run's outbound phase; the message is then flagged
// (FASent). A message is answered once: those flagged are not read again. Read
// are the data messages not yet answered that are new (Status 0) or were
// handled by distribution before their answer could be queued (Status 1: a run
// whose session broke after its QUIT, or a send-only run, distributes rows it
// does not answer); such a row moves to Status 2 with its answer. A sender text
// with no address in it gets no answer. A failure while queuing one answer is
// logged and the next message is answered.
class Acknowledgements {
public:
    // `settings` is read when SendAcknowledgements runs; `dbConnection` names the
    // run's open connection.
    Acknowledgements(const clsMailSettings& settings, QString dbConnection, RunLogSink& log, Clock clock);

    void SendAcknowledgements();

private:
    void logError(const QString& what, int number, const QString& description);

    const clsMailSettings& m_settings;
    QString m_dbConnection;
    RunLogSink& m_log;
    Clock m_clock;
};

}  // namespace parcelo
