#pragma once

#include "agent/components/SmtpComponent.h"

#include <QMetaObject>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace parcelo::test {

// An Smtp component that plays a script instead of talking to a server, to drive
// the session through exact event orders. Like the real one, it answers every
// request later, from the event loop, and an abort drops what is still pending.
class ScriptedSmtp final : public SmtpComponent {
public:
    // How a request ends: completed (status 0), refused (status 1), or the error event.
    enum class Outcome { Complete, Refuse, Fail };

    static constexpr int kStateBusy = 5;
    static constexpr int kErrorNumber = 10060;

    Outcome login = Outcome::Complete;
    Status loginCall;               // what Login returns at once
    std::map<int, Outcome> sends;       // by 1-based send number; Complete when absent
    std::map<int, Status> sendCalls;  // what the n-th Send returns at once
    // (count, size) reports of status 4 before every send completes.
    std::vector<std::pair<qint64, qint64>> transfer;

    QStringList calls;                  // the requests in the order made
    std::vector<OutgoingMessage> sent;  // the message as it stood at each Send
    std::function<void()> onSend;       // runs inside each Send
    std::function<void(int, int)> afterProgress;  // after the session handled a progress event

    void setTimeout(int milliseconds) override { calls << QStringLiteral("setTimeout %1").arg(milliseconds); }
    Status Setup(int value) override
    {
        calls << QStringLiteral("Setup %1").arg(value);
        return Status::success();
    }
    Status Login(const QString& server, int port, const QString& user, const QString& password) override
    {
        calls << QStringLiteral("Login %1 %2 %3 %4").arg(server).arg(port).arg(user, password);
        if (!loginCall.ok())
            return loginCall;
        m_state = kStateBusy;
        finish(0, login, QStringLiteral("235 2.7.0 Authentication successful"));
        return Status::success();
    }
    OutgoingMessage& Message() override { return m_message; }
    Status Send() override
    {
        calls << QStringLiteral("Send");
        ++m_sends;
        if (const auto it = sendCalls.find(m_sends); it != sendCalls.end())
            return it->second;
        sent.push_back(m_message);
        if (onSend)
            onSend();
        m_state = kStateBusy;
        for (const auto& [count, size] : transfer)
            later([this, count, size] { progress(2, 4, {}, count, size); });
        const auto it = sends.find(m_sends);
        finish(2, it == sends.end() ? Outcome::Complete : it->second, QStringLiteral("250 2.0.0 OK"));
        return Status::success();
    }
    Status Logout() override
    {
        calls << QStringLiteral("Logout");
        m_state = kStateBusy;
        finish(1, Outcome::Complete, QStringLiteral("221 Bye"));
        return Status::success();
    }
    void Abort() override
    {
        calls << QStringLiteral("Abort");
        m_state = kStateClosed;
        ++m_generation;
    }
    int State() const override { return m_state; }
    void Trace(const QString&, bool, bool, const QString&, const QString&) override {}

private:
    void finish(int operation, Outcome outcome, const QString& reply)
    {
        later([=, this] {
            switch (outcome) {
            case Outcome::Complete:
                m_state = operation == 1 ? kStateClosed : kStateIdle;
                progress(operation, 0, reply, 0, 0);
                break;
            case Outcome::Refuse:
                m_state = operation == 0 ? kStateClosed : kStateIdle;
                progress(operation, 1, QStringLiteral("554 5.0.0 Refused by the script"), 0, 0);
                break;
            case Outcome::Fail:
                m_state = kStateClosed;
                Q_EMIT Error(kErrorNumber, QStringLiteral("Timed out waiting for the server"));
                break;
            }
        });
    }
    void progress(int operation, int status, const QString& reply, qint64 count, qint64 size)
    {
        Q_EMIT Progress(operation, status, reply, count, size);
        if (afterProgress)
            afterProgress(operation, status);
    }
    // Queues `event`, dropped when an abort comes first.
    void later(std::function<void()> event)
    {
        const int generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation, event = std::move(event)] {
                if (generation == m_generation)
                    event();
            },
            Qt::QueuedConnection);
    }

    OutgoingMessage m_message;
    int m_state = kStateClosed;
    int m_sends = 0;
    int m_generation = 0;
};

}  // namespace parcelo::test
