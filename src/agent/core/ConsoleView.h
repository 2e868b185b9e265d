#pragma once

#include "agent/core/RunView.h"

#include <QString>

#include <cstdio>

namespace parcelo {

// The view of a run without a display: message boxes go to stderr, except the
// run summary ("Parcelo Report"), which goes to stdout. It keeps nothing of
// what it is shown (tests record it with a view of their own).
class ConsoleView : public RunView {
public:
    ConsoleView(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}

    void appendLog(const QString& text) override;
    // Every run log entry is written to `out` as well, as it comes (the
    // journal of a scheduled run); nullptr: not at all (the default).
    void echoLogTo(std::FILE* out) { m_echo = out; }
    void showStatus(const QString&) override {}
    void setProgress(int) override {}
    void showServers(const QString&, const QString&, const QString&) override {}
    void showWindow() override {}
    bool showReport(const ReportDocument&) override { return false; }
    void messageBox(const QString& text, const QString& title) override;
    [[nodiscard]] bool waitsForClose() const override { return false; }

private:
    std::FILE* m_out;
    std::FILE* m_err;
    std::FILE* m_echo = nullptr;
};

}  // namespace parcelo
