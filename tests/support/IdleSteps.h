#pragma once

#include "agent/core/RunSteps.h"

namespace parcelo::test {

// Receiving for a run that has none wired: no login is ever issued.
class IdleReceiving final : public ReceivingSteps {
public:
    bool LoginPop() override { return false; }
    void DeleteUncommittedInMail() override {}
    void SendAcknowledgements() override {}
    void DistributeFiles(const QDateTime&) override {}
    void Stop() override {}
    [[nodiscard]] ReceivingCounts counts() const override { return {}; }
};

// Sending for a run that has none wired: nothing is ever queued.
class IdleSending final : public SendingSteps {
public:
    void MakeMail() override {}
    int LoadOutMail() override { return 0; }
    bool ConnectSMTP(const QDateTime&) override { return false; }
    void Stop() override {}
    [[nodiscard]] SendingCounts counts() const override { return {}; }
};

}  // namespace parcelo::test
