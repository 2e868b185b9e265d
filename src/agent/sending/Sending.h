#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/RunSteps.h"

#include <QString>

namespace parcelo {

class Packaging;
class SmtpSession;

// The outbound phase as the run cycle calls it: pack, load the queue, log in to
// SMTP. The session's endings are passed on as this side's own.
class Sending final : public SendingSteps {
    Q_OBJECT
public:
    Sending(SmtpSession& session, Packaging& packaging, QString dbConnection, RunLogSink& log,
            QObject* parent = nullptr);

    // Packs the waiting files into queued messages (see Packaging). A failure it
    // reports makes the run exit with the error status; what was queued is sent.
    void MakeMail() override;
    // Loads every waiting OutMail row into the session's queue. When the store
    // fails, the failure is logged, nothing is sent this run and the run exits
    // with the error status; the rows wait for the next run.
    int LoadOutMail() override;
    bool ConnectSMTP(const QDateTime& runStart) override;
    void Stop() override;
    [[nodiscard]] SendingCounts counts() const override;

private:
    SmtpSession& m_session;
    Packaging& m_packaging;
    QString m_dbConnection;
    RunLogSink& m_log;
    qint16 m_intOutMail = 0;
};

}  // namespace parcelo
