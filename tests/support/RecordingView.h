#pragma once

#include "agent/core/ConsoleView.h"

#include <QStringList>

namespace parcelo::test {

// A console view that remembers everything the run showed it, for assertions.
// The agent's own view keeps nothing: a run of thousands of messages would
// hold its whole log in memory for nobody.
class RecordingView : public ConsoleView {
public:
    RecordingView(std::FILE* out = nullptr, std::FILE* err = nullptr) : ConsoleView(out, err) {}

    void appendLog(const QString& text) override
    {
        m_log += text;
        ConsoleView::appendLog(text);
    }
    void showStatus(const QString& text) override
    {
        m_status = text;
        m_statuses << text;
    }
    void setProgress(int percent) override { m_progress = percent; }
    void showWindow() override { m_shown = true; }
    void messageBox(const QString& text, const QString& title) override
    {
        m_boxes << text;
        ConsoleView::messageBox(text, title);
    }

    [[nodiscard]] const QString& log() const { return m_log; }
    [[nodiscard]] const QString& status() const { return m_status; }
    [[nodiscard]] const QStringList& statuses() const { return m_statuses; }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] const QStringList& boxes() const { return m_boxes; }

private:
    QString m_log;
    QString m_status;
    QStringList m_statuses;
    int m_progress = 0;
    bool m_shown = false;
    QStringList m_boxes;
};

}  // namespace parcelo::test
