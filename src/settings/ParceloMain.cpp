/*
 * Builds the settings editor's main window: seven pages in one tab widget, fed from the site's
 * database, its current settings record and its ini file, plus a "View" button on the Out Mail
 * page and a "Test connection" button on the Mail Settings page. The constructor enables the
 * settings pages only when the settings were loaded or are missing, and the table pages only when
 * the database is open. save copies both settings pages into the site's current record, saves it,
 * then writes the FTP account, telling each failure through the MessageSink. closeEvent and
 * onTestConnection both check an edited zip extension before calling save.
 */
#include "settings/ParceloMain.h"

#include "settings/ConnectionTest.h"
#include "settings/ConnectionTestDialog.h"
#include "settings/FolderTab.h"
#include "settings/FtpTab.h"
#include "settings/MailLogTab.h"
#include "settings/MailSettingsTab.h"
#include "settings/ParceloTab.h"
#include "settings/frmMessageDetail.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace parcelo {
namespace {

// Separates the number line from the description in every message box built here.
const QString kCrLf = QStringLiteral("\r\n");

// "View" without a current row: there is no message to show.
constexpr int kInvalidRowNumber = 6148;

// The grid over the OutFileLoc table: five captions, a note on Active's two values, and a last
// member pairing "Active" with 0.
FolderGrid outFileLoc()
{
    return {QStringLiteral("OutFileLoc"),
            QStringLiteral("t"),
            QStringLiteral("adoOutFileLoc"),
            {QStringLiteral("id"), QStringLiteral("Outgoing Files Directroy"), QStringLiteral("File Extention"),
             QStringLiteral("Send to Email Address"), QStringLiteral("Active")},
            QStringLiteral("Active: 0 - not active, 1- active"),
            {{QStringLiteral("Active"), 0}}};
}

// The grid over the InFileLoc table: three captions, with no note and an empty last member.
FolderGrid inFileLoc()
{
    return {QStringLiteral("InFileLoc"),
            QStringLiteral("grdInFiles"),
            QStringLiteral("adoInFileLoc"),
            {QStringLiteral("id"), QStringLiteral("Receive Mail Prefix"), QStringLiteral("Extract Into Directory")},
            QString(),
            {}};
}

// Each pair is a column expression followed by the caption the grid shows for it.
MailLog inMail()
{
    return {QStringLiteral("InMail"),
            QStringLiteral("dgInMail"),
            QStringLiteral("adoInMail"),
            QStringLiteral("In Mail"),
            QStringLiteral("optInSysMail"),
            {{QStringLiteral("OutBoundYN"), QStringLiteral("OutBoundYN")},
             {QStringLiteral("System"), QStringLiteral("InMailType")},
             {QStringLiteral("Sender"), QStringLiteral("Sender")},
             {QStringLiteral("Status"), QStringLiteral("Status")},
             {QStringLiteral("Subject"), QStringLiteral("Subject")}},
            QStringLiteral("Status: 0 - New, 1 - Processed, 2 - Confirmed")};
}

// OutMailId reads column 0 and OutMailSubject column 3, so message_id and Subject must stay first
// and fourth here.
MailLog outMail()
{
    return {QStringLiteral("OutMail"),
            QStringLiteral("dgOutMail"),
            QStringLiteral("adoOutMail"),
            QStringLiteral("Out Mail"),
            QStringLiteral("optOutSystemMail"),
            {{QStringLiteral("message_id"), QStringLiteral("ID")},
             {QStringLiteral("FromAddress"), QStringLiteral("From Address")},
             {QStringLiteral("ToAddress"), QStringLiteral("To Address")},
             {QStringLiteral("Subject"), QStringLiteral("Subject")},
             {QStringLiteral("Mode"), QStringLiteral("Mode")},
             // A message the server refused for good is named as such, since the
             // note below the grid knows only the statuses of a message on its way.
             {QStringLiteral("CASE Status WHEN 4 THEN '4 - Refused' ELSE Status END"), QStringLiteral("Status")},
             {QStringLiteral("DatePrepared"), QStringLiteral("Date Prepared")},
             {QStringLiteral("DateSent"), QStringLiteral("Date Sent")},
             {QStringLiteral("DateReceived"), QStringLiteral("Date Received")},
             {QStringLiteral("System"), QStringLiteral("System")},
             {QStringLiteral("Refusal"), QStringLiteral("Refusal")}},
            QStringLiteral("Status: 0 - New, 1 - Has been in Process, 2 - Sent Out, 3  - Received by Adressee")};
}

}  // namespace

// Every page is a child of m_tabs and the test a child of the window, so Qt deletes them with it;
// the three table pages share the site's connection.
ParceloMain::ParceloMain(SettingsSite& site, MessageSink& messages, QWidget* parent)
    : QMainWindow(parent),
      m_site(site),
      m_messages(messages),
      m_tabs(new QTabWidget(this)),
      m_mailSettings(new MailSettingsTab(m_tabs)),
      m_parcelo(new ParceloTab(messages, m_tabs)),
      m_outLoc(new FolderTab(site.database(), outFileLoc(), messages, m_tabs)),
      m_inLoc(new FolderTab(site.database(), inFileLoc(), messages, m_tabs)),
      m_ftp(new FtpTab(m_tabs)),
      m_inMail(new MailLogTab(site.database(), inMail(), messages, m_tabs)),
      m_outMail(new MailLogTab(site.database(), outMail(), messages, m_tabs)),
      m_connectionTest(new ConnectionTest(this))
{
    setObjectName(QStringLiteral("ParceloMain"));
    setWindowTitle(QStringLiteral("Parcelo Setup & Message Logs"));
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    // The order of these calls must match the Tab enum, which onTabChanged and setCurrentIndex
    // rely on.
    m_tabs->addTab(m_mailSettings, QStringLiteral("Mail Settings"));
    m_tabs->addTab(m_parcelo, QStringLiteral("Parcelo"));
    m_tabs->addTab(m_outLoc, QStringLiteral("Out Loc"));
    m_tabs->addTab(m_inLoc, QStringLiteral("In Loc"));
    m_tabs->addTab(m_ftp, QStringLiteral("FTP"));
    m_tabs->addTab(m_inMail, QStringLiteral("In Mail"));
    m_tabs->addTab(m_outMail, QStringLiteral("Out Mail"));
    setCentralWidget(m_tabs);

    // Both buttons sit on a page but are answered by this window, not by the page.
    auto* view = new QPushButton(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("cmdOutMailView"));
    m_outMail->addButton(view);
    connect(view, &QPushButton::clicked, this, &ParceloMain::onView);
    auto* test = new QPushButton(QStringLiteral("Test connection"));
    test->setObjectName(QStringLiteral("cmdTestConnection"));
    m_mailSettings->addButton(test);
    connect(test, &QPushButton::clicked, this, &ParceloMain::onTestConnection);
    // A rejected extension brings the Parcelo page forward so the field that gets the focus back
    // is visible.
    connect(m_parcelo, &ParceloTab::extensionRejected, this, [this] { m_tabs->setCurrentIndex(ParceloPage); });

    // Any settings state but Loaded or Missing leaves both settings pages disabled, and save then
    // leaves the row untouched.
    const bool connected = site.database().isOpen();
    m_settingsEditable = site.settingsState() == SettingsSite::SettingsState::Loaded ||
                         site.settingsState() == SettingsSite::SettingsState::Missing;
    m_mailSettings->setEnabled(m_settingsEditable);
    m_parcelo->setEnabled(m_settingsEditable);
    for (QWidget* page : std::initializer_list<QWidget*>{m_outLoc, m_inLoc, m_inMail, m_outMail})
        page->setEnabled(connected);

    // Both mail logs start on system mail.
    m_inMail->showMail(MailLogTab::kSystemMail);
    m_outMail->showMail(MailLogTab::kSystemMail);
    // Unreadable settings leave both settings pages empty as well as disabled.
    if (m_settingsEditable) {
        m_mailSettings->fill(site.current());
        m_parcelo->fill(site.current());
    }
    // Read regardless of the database; m_ftpLoaded is the baseline that save hands to values and
    // WriteFtpSettings.
    m_ftpLoaded = ReadFtpSettings(site.iniPath());
    m_ftp->fill(m_ftpLoaded);

    // Connected last, so the tab changes made while building the window trigger no requery.
    m_tabs->setCurrentIndex(MailSettingsPage);
    connect(m_tabs, &QTabWidget::currentChanged, this, &ParceloMain::onTabChanged);
    resize(1000, 700);
}

ParceloMain::~ParceloMain() = default;

// An empty QString both when no row is current and when the cell is empty.
QString ParceloMain::OutMailId() const
{
    return m_outMail->currentText(0).value_or(QString());
}

QString ParceloMain::OutMailSubject() const
{
    return m_outMail->currentText(3).value_or(QString());
}

// For a missing row: "Error #   6148", CR LF, then the description.
void ParceloMain::showViewError(int number, const QString& description)
{
    m_messages.messageBox(QStringLiteral("Error #   ") + QString::number(number) + kCrLf + description);
}

void ParceloMain::onTabChanged(int index)
{
    // Only the two folder pages reload when shown; the mail logs do not.
    if (index == OutLocPage)
        m_outLoc->requery();
    else if (index == InLocPage)
        m_inLoc->requery();
}

void ParceloMain::onView()
{
    // A nullopt from currentText means no row is current.
    if (!m_outMail->currentText(0)) {
        showViewError(kInvalidRowNumber, QStringLiteral("Invalid row number: no message is chosen in the list"));
        return;
    }
    // Not modal; it reads the list's current row again when it prints.
    auto* detail = new frmMessageDetail(
        m_site.database(),
        [this]() -> std::optional<OutMailGridRow> {
            // Called when the detail window prints, so an empty id by then yields no row.
            if (OutMailId().isEmpty())
                return std::nullopt;
            return OutMailGridRow{OutMailId(), OutMailSubject()};
        },
        [this] { return currentSettings().CompanyName(); },
        [this](const QString& text, const QString&) { m_messages.messageBox(text); }, this);
    // Deleted when it closes, or with this window as its parent.
    detail->setAttribute(Qt::WA_DeleteOnClose);
    detail->show();
    // Emitted only after the detail window is shown, never on the error path.
    Q_EMIT viewRequested();
}

void ParceloMain::setAgentProgram(const QString& path)
{
    m_connectionTest->setAgentProgram(path);
}

void ParceloMain::onTestConnection()
{
    // A second press while a test runs does nothing.
    if (m_connectionTest->isRunning())
        return;
    // The same extension check as closing; an unedited extension is not checked, and a rejection
    // aborts the test without saving.
    if (m_settingsEditable && m_parcelo->extensionEdited() && !m_parcelo->checkExtension())
        return;
    // lastTry true omits the "window stays open" advice, which fits only closing; a failed save
    // aborts the test.
    if (!save(true))
        return;
    // The dialog is in place before start is called, so it is there from the test's beginning.
    auto* dialog = new ConnectionTestDialog(*m_connectionTest, m_site.siteDir(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    m_connectionTest->start(m_site.siteDir());
}

bool ParceloMain::save(bool lastTry)
{
    // The advice is appended only on a close that may still be refused.
    const QString advice = lastTry ? QString()
                                   : kCrLf + QStringLiteral("The window stays open: correct the entry and close it "
                                                            "again, or close it once more to leave without saving.");
    // Both parts are tried even when the first fails, and each failure gets its own box.
    bool saved = true;
    if (m_settingsEditable) {
        MailSettings& current = m_site.current();
        // Both pages write into the same record before one saveCurrent.
        m_mailSettings->copyTo(current);
        m_parcelo->copyTo(current);
        const StoreStatus status = m_site.saveCurrent();
        if (!status.ok()) {
            saved = false;
            // A type failure reads "Error during saving the settings 13", CR LF, "Type mismatch",
            // then any advice.
            m_messages.messageBox(QStringLiteral("Error during saving the settings ") +
                                  QString::number(status.status.number()) + kCrLf + status.status.description() + advice);
        }
    }
    const FtpSettings ftp = m_ftp->values(m_ftpLoaded);
    const Status written = WriteFtpSettings(m_site.iniPath(), m_ftpLoaded, ftp);
    if (written.ok()) {
        // The baseline moves to what was written, so the next save starts from it; on failure it
        // stays as last loaded.
        m_ftpLoaded = ftp;
    } else {
        saved = false;
        m_messages.messageBox(QStringLiteral("Error during saving the FTP settings") + kCrLf + written.description() + advice);
    }
    return saved;
}

void ParceloMain::closeEvent(QCloseEvent* event)
{
    // A rejected extension refuses the close without setting m_saveFailed, so it never uses up the
    // single retry.
    if (m_settingsEditable && m_parcelo->extensionEdited() && !m_parcelo->checkExtension()) {
        event->ignore();
        return;
    }
    // First failing close: advice shown, m_saveFailed set, close refused. Any later close saves
    // again, tells a failure without advice, and closes anyway.
    const bool lastTry = m_saveFailed;
    if (!save(lastTry) && !lastTry) {
        m_saveFailed = true;
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace parcelo
