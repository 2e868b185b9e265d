/*
 * Implements the agent's main window as the run's view. The constructor builds four parts:
 * read-only server fields on top, the growing log in the middle, and the step label and percentage
 * bar at the bottom. The run then drives the window only through the RunView overrides. appendLog
 * adds text, showStatus and setProgress report the current step, and showServers fills the fields.
 * A report opens in its own preview window beside this one. Closing the window emits unloaded,
 * which is how the run learns the window has gone.
 */
#include "agent/ui/frmConnect.h"

#include "common/reportview/ReportPreview.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

namespace parcelo {

frmConnect::frmConnect(QWidget* parent)
    : QWidget(parent),
      txtLog(new QPlainTextEdit(this)),
      lblCommand(new QLabel(this)),
      ProgressBar(new QProgressBar(this)),
      TxtSMTPServer(new QLineEdit(this)),
      txtPop3Server(new QLineEdit(this)),
      txtUserName(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("Parcelo"));
    // Closing the window unloads it and the run then ends the program with its
    // exit status; Qt's own quit on the last closed window would end it with 0.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Each widget's object name matches its member name, so it can be found by name through
    // QObject::findChild.
    setObjectName(QStringLiteral("frmConnect"));
    txtLog->setObjectName(QStringLiteral("txtLog"));
    lblCommand->setObjectName(QStringLiteral("lblCommand"));
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    TxtSMTPServer->setObjectName(QStringLiteral("TxtSMTPServer"));
    txtPop3Server->setObjectName(QStringLiteral("txtPop3Server"));
    txtUserName->setObjectName(QStringLiteral("txtUserName"));

    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    // These fields only display; showServers is the one place that fills them.
    for (QLineEdit* field : {TxtSMTPServer, txtPop3Server, txtUserName})
        field->setReadOnly(true);

    auto* servers = new QFormLayout;
    servers->addRow(QStringLiteral("SMTP Server"), TxtSMTPServer);
    servers->addRow(QStringLiteral("POP3 Server"), txtPop3Server);
    servers->addRow(QStringLiteral("User name"), txtUserName);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(servers);
    // The stretch factor 1 gives the log all extra height when the window grows, while the fields,
    // label and bar keep theirs.
    layout->addWidget(txtLog, 1);
    layout->addWidget(lblCommand);
    layout->addWidget(ProgressBar);
    resize(640, 480);
}

void frmConnect::appendLog(const QString& text)
{
    // The box holds the run log with CR LF line ends; the editor shows lines.
    QString shown = text;
    // Only CR is dropped, so "a\r\nb" is shown as "a\nb".
    shown.remove(QLatin1Char('\r'));
    // insertPlainText writes at the cursor, so the cursor is moved to the end first; otherwise a
    // click in the box would make new text land mid-log.
    txtLog->moveCursor(QTextCursor::End);
    txtLog->insertPlainText(shown);
    // Scrolling to the maximum keeps the newest line in view after every append.
    txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
}

void frmConnect::showStatus(const QString& text)
{
    lblCommand->setText(text);
}

void frmConnect::setProgress(int percent)
{
    ProgressBar->setValue(percent);
}

void frmConnect::showServers(const QString& smtpServer, const QString& pop3Server, const QString& user)
{
    TxtSMTPServer->setText(smtpServer);
    txtPop3Server->setText(pop3Server);
    txtUserName->setText(user);
}

void frmConnect::showWindow()
{
    show();
}

bool frmConnect::showReport(const ReportDocument& report)
{
    // The window parents the preview, so the preview goes with the window at the latest.
    // WA_DeleteOnClose frees it when the user closes it, and several previews may be open at once.
    auto* preview = new ReportPreview(report, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::NonModal);
    preview->show();
    return true;
}

void frmConnect::messageBox(const QString& text, const QString& title)
{
    // The box is parented to the window only while the window shows; before showWindow it stands
    // on its own instead of hanging off a hidden window.
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void frmConnect::closeEvent(QCloseEvent* event)
{
    // Accepting lets the close go ahead; the signal follows, so listeners learn of it only once
    // the close is certain.
    event->accept();
    Q_EMIT unloaded();
}

}  // namespace parcelo
