/*
 * Puts the run cycle's receiving steps onto the objects that do them. Each step is forwarded
 * unchanged, and counts come from the POP3 session.
 */
#include "agent/receiving/Receiving.h"

#include "agent/receiving/Acknowledgements.h"
#include "agent/receiving/FileDistribution.h"
#include "agent/receiving/PopSession.h"

namespace parcelo {

Receiving::Receiving(PopSession& session, Acknowledgements& acknowledgements, FileDistribution& distribution,
                     QObject* parent)
    : ReceivingSteps(parent), m_session(session), m_acknowledgements(acknowledgements), m_distribution(distribution)
{
    // These signal-to-signal connections re-emit each session signal as this object's own, so the
    // run cycle only listens to ReceivingSteps.
    connect(&m_session, &PopSession::LoggedOut, this, &ReceivingSteps::LoggedOut);
    connect(&m_session, &PopSession::Ended, this, &ReceivingSteps::Ended);
    connect(&m_session, &PopSession::Failed, this, &ReceivingSteps::Failed);
}

bool Receiving::LoginPop()
{
    return m_session.LoginPop();
}

void Receiving::DeleteUncommittedInMail()
{
    m_session.DeleteUncommittedInMail();
}

void Receiving::SendAcknowledgements()
{
    m_acknowledgements.SendAcknowledgements();
}

void Receiving::DistributeFiles(const QDateTime& runStart)
{
    m_distribution.DistributeFiles(runStart);
}

void Receiving::Stop()
{
    m_session.Stop();
}

ReceivingCounts Receiving::counts() const
{
    return m_session.counts();
}

}  // namespace parcelo
