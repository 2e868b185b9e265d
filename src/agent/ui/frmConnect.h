#pragma once

#include "agent/core/RunView.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace parcelo {

// The agent's main window: the run log as it grows, the current step, the
// transfer's progress and the servers in use.
class frmConnect : public QWidget, public RunView {
    Q_OBJECT
public:
    explicit frmConnect(QWidget* parent = nullptr);

    void appendLog(const QString& text) override;
    void showStatus(const QString& text) override;
    void setProgress(int percent) override;
    void showServers(const QString& smtpServer, const QString& pop3Server, const QString& user) override;
    void showWindow() override;
    bool showReport(const ReportDocument& report) override;
    void messageBox(const QString& text, const QString& title) override;
    [[nodiscard]] bool waitsForClose() const override { return true; }

Q_SIGNALS:
    // The window has closed (Form_Unload).
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* txtLog;
    QLabel* lblCommand;
    QProgressBar* ProgressBar;
    QLineEdit* TxtSMTPServer;
    QLineEdit* txtPop3Server;
    QLineEdit* txtUserName;
};

}  // namespace parcelo
