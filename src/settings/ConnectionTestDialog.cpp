/*
 * The dialog that shows a ConnectionTest run. It starts with a waiting line, and when the test's
 * finished signal arrives, showReport puts in the agent's text and a verdict. The test is held by
 * reference, so it must outlive the dialog. Closing the dialog cancels any check still running.
 */
#include "settings/ConnectionTestDialog.h"

#include "settings/ConnectionTest.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace parcelo {

ConnectionTestDialog::ConnectionTestDialog(ConnectionTest& test, const QString& siteDir, QWidget* parent)
    : QDialog(parent), m_test(test), m_lblVerdict(new QLabel(this)), m_txtReport(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("frmConnectionTest"));
    setWindowTitle(QStringLiteral("Test connection"));
    m_lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    m_lblVerdict->setText(QStringLiteral("Logging in to the servers of %1 ...").arg(siteDir));
    m_txtReport->setObjectName(QStringLiteral("txtReport"));
    m_txtReport->setReadOnly(true);
    m_txtReport->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A fixed-width font with no wrapping keeps the agent's lines aligned as it wrote them.
    m_txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblVerdict);
    layout->addWidget(m_txtReport, 1);
    layout->addWidget(buttons);
    resize(720, 480);

    // Every finished signal of this test is shown here; one emitted before this connect is not.
    connect(&m_test, &ConnectionTest::finished, this, &ConnectionTestDialog::showReport);
}

QString ConnectionTestDialog::reportText() const
{
    return m_txtReport->toPlainText();
}

QString ConnectionTestDialog::verdict() const
{
    return m_lblVerdict->text();
}

void ConnectionTestDialog::showReport(const QString& report, bool passed)
{
    m_txtReport->setPlainText(report);
    m_lblVerdict->setText(passed ? QStringLiteral("Every server accepted the settings.")
                                 : QStringLiteral("The settings do not work with every server: see below."));
    Q_EMIT reportShown();
}

void ConnectionTestDialog::done(int result)
{
    // Every way of closing the dialog (the Close button, Escape, closing the window) ends in done,
    // so each one stops the check. On an idle test, cancel only stops the timer.
    m_test.cancel();
    QDialog::done(result);
}

}  // namespace parcelo
