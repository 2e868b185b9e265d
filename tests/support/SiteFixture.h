#pragma once

#include "agent/core/Run.h"
#include "support/IdleSteps.h"
#include "support/RecordingView.h"
#include "support/SiteFolder.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace parcelo::test {

// A site folder in which the agent runs in-process.
class SiteFixture : public SiteFolder {
public:
    SiteFixture() = default;
    ~SiteFixture() override;

    // Runs the agent in-process until it ends (bounded by `timeoutMs`), through a
    // fresh Run whose steps the caller may set in `prepare` (idle ones otherwise:
    // no POP3 login is ever issued, nothing is queued). Returns its exit status,
    // or -1 on timeout.
    int runAgent(const std::function<void(Run&)>& prepare = {}, int timeoutMs = 30000);
    [[nodiscard]] test::RecordingView& view() { return *m_view; }
    [[nodiscard]] Run& run() { return *m_run; }

    // The clock the in-process runs read.
    QDateTime clock = QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52));

private:
    std::unique_ptr<test::RecordingView> m_view;
    std::unique_ptr<Run> m_run;
    IdleReceiving m_idleReceiving;
    IdleSending m_idleSending;
};

}  // namespace parcelo::test
