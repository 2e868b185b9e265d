#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace parcelo {

class ConnectionTest;

// The window of "Test connection": what the check is doing, then its report
// as the agent wrote it. Closing it stops a check still running.
class ConnectionTestDialog : public QDialog {
    Q_OBJECT
public:
    ConnectionTestDialog(ConnectionTest& test, const QString& siteDir, QWidget* parent = nullptr);

    [[nodiscard]] QString reportText() const;
    [[nodiscard]] QString verdict() const;

Q_SIGNALS:
    // The report is shown.
    void reportShown();

protected:
    void done(int result) override;

private:
    void showReport(const QString& report, bool passed);

    ConnectionTest& m_test;
    QLabel* m_lblVerdict;
    QPlainTextEdit* m_txtReport;
};

}  // namespace parcelo
