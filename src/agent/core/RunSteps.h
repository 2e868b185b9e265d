#pragma once

namespace parcelo {

// The steps of receiving that the run cycle calls. The receiving session
// implements them; IdleReceiving stands in where none is wired.
class ReceivingSteps {
public:
    virtual ~ReceivingSteps() = default;
    // True when the POP3 login was issued: the session's events then carry the
    // run on to FinalSub. False: no event will come.
    [[nodiscard]] virtual bool LoginPop() = 0;
    // Removes received rows whose server deletion was never committed.
    virtual void DeleteUncommittedInMail() = 0;
    // Queues a functional acknowledgement for every new data message.
    virtual void SendAcknowledgements() = 0;
    // Places the files of received rows and records confirmations.
    virtual void DistributeFiles() = 0;
};

// The steps of sending that the run cycle calls.
class SendingSteps {
public:
    virtual ~SendingSteps() = default;
    // Packs the waiting files into queued messages.
    virtual void MakeMail() = 0;
    // Loads the queue for this run and returns its size.
    [[nodiscard]] virtual int LoadOutMail() = 0;
    // True when the SMTP login was issued: the session's events then carry the
    // run on to FinalSub. Anything else: no event will come.
    [[nodiscard]] virtual bool ConnectSMTP() = 0;
};

// Receiving for a build that has none wired: no login is ever issued.
class IdleReceiving final : public ReceivingSteps {
public:
    bool LoginPop() override { return false; }
    void DeleteUncommittedInMail() override {}
    void SendAcknowledgements() override {}
    void DistributeFiles() override {}
};

// Sending for a build that has none wired: nothing is ever queued.
class IdleSending final : public SendingSteps {
public:
    void MakeMail() override {}
    int LoadOutMail() override { return 0; }
    bool ConnectSMTP() override { return false; }
};


}  // namespace parcelo
