/*
 * Carries out the run's outbound steps through Packaging, OutMailStore and SmtpSession, and passes
 * the session's Ended and Failed signals on as its own. LoadOutMail fills the session's queue,
 * which the session starts sending once its login completes; counts pairs the loaded size with the
 * session's sent count.
 */
#include "agent/sending/Sending.h"

#include "agent/sending/OutMailStore.h"
#include "agent/sending/Packaging.h"
#include "agent/sending/SmtpSession.h"
#include "common/database/DbValues.h"

#include <limits>

namespace parcelo {

Sending::Sending(SmtpSession& session, Packaging& packaging, QString dbConnection, RunLogSink& log, QObject* parent)
    : SendingSteps(parent),
      m_session(session),
      m_packaging(packaging),
      m_dbConnection(std::move(dbConnection)),
      m_log(log)
{
    connect(&m_session, &SmtpSession::Ended, this, &SendingSteps::Ended);
    connect(&m_session, &SmtpSession::Failed, this, &SendingSteps::Failed);
}

void Sending::MakeMail()
{
    if (!m_packaging.MakeMail().ok())
        Q_EMIT Failed();
}

int Sending::LoadOutMail()
{
    LoadedQueue loaded = OutMailStore(QSqlDatabase::database(m_dbConnection, false)).LoadOutMail();
    if (!loaded.result.ok()) {
        m_log.WriteLog(QStringLiteral("Error During LoadOutMail ") + SignedDecimal(loaded.result.number()));
        m_log.WriteLog(loaded.result.description());
        Q_EMIT Failed();
        // Clearing gives the session an empty queue, so the count is 0 and nothing is handed over.
        loaded.messages.clear();
    }
    // The run counts its queue in 16 bits; what does not fit waits for the next run.
    constexpr size_t kMostPerRun = std::numeric_limits<qint16>::max();
    if (loaded.messages.size() > kMostPerRun)
        loaded.messages.resize(kMostPerRun);
    // The cap keeps this cast in range: 40000 loaded rows become 32767.
    m_intOutMail = static_cast<qint16>(loaded.messages.size());
    m_session.setQueue(std::move(loaded.messages));
    return m_intOutMail;
}

bool Sending::ConnectSMTP(const QDateTime& runStart)
{
    return m_session.ConnectSMTP(runStart);
}

void Sending::Stop()
{
    m_session.Stop();
}

SendingCounts Sending::counts() const
{
    return {m_intOutMail, m_session.intMailSent()};
}

}  // namespace parcelo
