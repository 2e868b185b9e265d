#pragma once

#include "common/reports/ReportDocument.h"

#include <QString>

namespace parcelo {

// What the run shows a person. The main window implements it for attended
// runs; ConsoleView implements it for runs without a display and for tests.
class RunView {
public:
    virtual ~RunView() = default;

    // The run log as it grows (txtLog): `text` is appended exactly as given.
    virtual void appendLog(const QString& text) = 0;
    // The current step (lblCommand).
    virtual void showStatus(const QString& text) = 0;
    // The current transfer, 0 to 100 (ProgressBar).
    virtual void setProgress(int percent) = 0;
    // The three server fields of the window.
    virtual void showServers(const QString& smtpServer, const QString& pop3Server, const QString& user) = 0;
    // Shows the window (attended runs only).
    virtual void showWindow() = 0;
    // Shows a report in a window of its own, not modal. False when there is
    // no display to show it on: the run then writes it as a PDF instead.
    [[nodiscard]] virtual bool showReport(const ReportDocument& report) = 0;
    // A modal box with an OK button; returns when acknowledged.
    virtual void messageBox(const QString& text, const QString& title) = 0;
    // True when the view stays up after the summary until the person closes it.
    [[nodiscard]] virtual bool waitsForClose() const = 0;
};

}  // namespace parcelo
