#pragma once

#include "agent/core/RunView.h"

#include <QStringList>

#include <cstdio>

namespace parcelo {

// The view of a run without a display: message boxes go to stderr, except the
// run summary ("Parcelo Report"), which goes to stdout. It also remembers what
// it was shown, for tests.
class ConsoleView : public RunView {
public:
    ConsoleView(std::FILE* out = stdout, std::FILE* err = stderr) : m_out(out), m_err(err) {}

    void appendLog(const QString& text) override;
    // Every run log entry is written to `out` as well, as it comes (the
    // journal of a scheduled run); nullptr: not at all (the default).
    void echoLogTo(std::FILE* out) { m_echo = out; }
    void showStatus(const QString& text) override { m_status = text; m_statuses << text; }
    void setProgress(int percent) override { m_progress = percent; }
    void showServers(const QString&, const QString&, const QString&) override {}
    void showWindow() override { m_shown = true; }
    bool showReport(const ReportDocument&) override { return false; }
    void messageBox(const QString& text, const QString& title) override;
    [[nodiscard]] bool waitsForClose() const override { return false; }

    [[nodiscard]] const QString& log() const { return m_log; }
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] const QStringList& statuses() const { return m_statuses; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] const QStringList& boxes() const { return m_boxes; }

private:
    std::FILE* m_out;
    std::FILE* m_err;
    std::FILE* m_echo = nullptr;
    QString m_log;
    QString m_status;
    QStringList m_statuses;
    int m_progress = 0;
    bool m_shown = false;
    QStringList m_boxes;
};

}  // namespace parcelo
