#pragma once

#include "agent/core/RunSteps.h"

namespace parcelo {

class Run;
class SmtpSession;

// The outbound phase as the run cycle calls it: pack, load the queue, log in to SMTP.
class Sending final : public SendingSteps {
public:
    Sending(Run& run, SmtpSession& session) : m_run(run), m_session(session) {}

    // Packaging of the outgoing folders arrives with its own change; until
    // then only messages already queued in OutMail are sent.
    void MakeMail() override {}
    // Loads every waiting OutMail row into the session's queue. When the store
    // fails, the failure is logged, nothing is sent this run and the run exits
    // with the error status; the rows wait for the next run.
    int LoadOutMail() override;
    bool ConnectSMTP() override;

private:
    Run& m_run;
    SmtpSession& m_session;
};

}  // namespace parcelo
