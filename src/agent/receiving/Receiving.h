#pragma once

#include "agent/core/RunSteps.h"

namespace parcelo {

class Acknowledgements;
class FileDistribution;
class PopSession;

// Receiving as the run cycle calls it: the POP3 session, the answers to the
// data messages it stored, and the distribution of what was received. The
// session's signals are passed on as this side's own.
class Receiving final : public ReceivingSteps {
    Q_OBJECT
public:
    Receiving(PopSession& session, Acknowledgements& acknowledgements, FileDistribution& distribution,
              QObject* parent = nullptr);

    bool LoginPop() override;
    void DeleteUncommittedInMail() override;
    void SendAcknowledgements() override;
    void DistributeFiles(const QDateTime& runStart) override;
    void Stop() override;
    [[nodiscard]] ReceivingCounts counts() const override;

private:
    PopSession& m_session;
    Acknowledgements& m_acknowledgements;
    FileDistribution& m_distribution;
};

}  // namespace parcelo
