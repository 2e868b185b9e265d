/*
 * Test harness around a Pop component: the constructor routes its Progress and Error signals into
 * record, which appends each as a PopEvent to events. An event completes a request when it is an
 * error or carries any status but kContent, and content events are reports inside a request. run
 * issues one request and, when no completion arrived during the call, runs a local event loop that
 * record quits at the next completion or a timer ends after kWaitMs. login, retrieve, deleteAt and
 * logout are thin calls of run.
 */
#pragma once

// A Pop component under test with a transcript of its events, and verbs that
// issue one request and wait (bounded) for its completion.
#include "agent/components/MailStatus.h"
#include "agent/components/Pop.h"

#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace parcelo::test {

struct PopEvent {
    bool error = false;
    int operation = -1;
    int status = -1;
    QString reply;
    qint64 bytesSoFar = 0;
    qint64 total = 0;
    int number = 0;
    QString description;

    // kContent progress reports a transfer still under way; every other status and every error
    // ends the request.
    [[nodiscard]] bool completes() const { return error || status != mail_status::kContent; }
};

class PopSession {
public:
    static constexpr int kWaitMs = 20000;

    PopSession()
    {
        QObject::connect(&pop, &Pop::Progress, [this](int op, int status, const QString& reply, int, qint64 so,
                                                      qint64 total) {
            record({false, op, status, reply, so, total, 0, {}});
        });
        QObject::connect(&pop, &Pop::Error, [this](int number, const QString& description) {
            record({true, -1, -1, {}, 0, 0, number, description});
        });
    }

    // The completion of the request issued by `issue`, or nothing when the
    // request was refused at once or no completion came within the bound.
    template <typename Issue>
    std::optional<PopEvent> run(Issue issue)
    {
        const qsizetype before = completions();
        const Status issued = issue();
        if (!issued.ok()) {
            refusal = issued.description();
            return std::nullopt;
        }
        // When the component already signalled its completion inside issue(), waiting here would
        // only sit out the whole kWaitMs, so the loop is skipped.
        if (completions() == before) {
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        for (qsizetype i = events.size() - 1; i >= 0; --i)
            if (events[i].completes())
                return completions() == before + 1 ? std::optional(events[i]) : std::nullopt;
        return std::nullopt;
    }

    std::optional<PopEvent> login(const QString& server, const QString& user, const QString& password = "secret")
    {
        return run([&] { return pop.Login(server, user, password); });
    }
    std::optional<PopEvent> retrieve(int what) { return run([&] { return pop.Retrieve(what); }); }
    std::optional<PopEvent> deleteAt(int position)
    {
        return run([&] { return pop.Delete(QString::number(position)); });
    }
    std::optional<PopEvent> logout() { return run([&] { return pop.Logout(); }); }

    [[nodiscard]] qsizetype completions() const
    {
        return std::count_if(events.begin(), events.end(), [](const PopEvent& e) { return e.completes(); });
    }
    [[nodiscard]] QList<PopEvent> contentEvents() const
    {
        QList<PopEvent> content;
        for (const PopEvent& e : events)
            if (!e.completes())
                content << e;
        return content;
    }

    Pop pop;
    QList<PopEvent> events;
    QString refusal;

private:
    void record(const PopEvent& event)
    {
        events << event;
        // m_loop is set only while run waits, so events outside a wait are just recorded.
        if (event.completes() && m_loop)
            m_loop->quit();
    }

    QEventLoop* m_loop = nullptr;
};

}  // namespace parcelo::test
