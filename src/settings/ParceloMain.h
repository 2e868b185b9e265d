#pragma once

#include "settings/FtpSettings.h"
#include "settings/MessageSink.h"
#include "settings/SettingsSite.h"

#include <QMainWindow>

class QTabWidget;

namespace parcelo {

class ConnectionTest;
class FolderTab;
class FtpTab;
class MailLogTab;
class MailSettingsTab;
class ParceloTab;

// The settings editor's window, "Parcelo Setup & Message Logs": seven tabs over
// the site's settings row, its folder tables, its FTP account and its received
// and sent messages. The settings and the FTP account are saved when the window
// closes, always; the folder grids write as they are edited.
//
// Closing: a changed zip extension that fails its check keeps the window open.
// A save that fails is told (number and description) and keeps the window open
// once, so the entry can be corrected; closing it again leaves without saving.
// With settings that could not be read, or no database, the settings tabs are
// disabled and nothing is written over the row.
class ParceloMain : public QMainWindow {
    Q_OBJECT
public:
    // Tab indexes, in order.
    enum Tab { MailSettingsPage = 0, ParceloPage, OutLocPage, InLocPage, FtpPage, InMailPage, OutMailPage };

    ParceloMain(SettingsSite& site, MessageSink& messages, QWidget* parent = nullptr);
    ~ParceloMain() override;

    // What the message detail window reads of the "Out Mail" list: the texts
    // of the current dgOutMail row as the grid shows them, column 0 ("ID", the
    // message id) and column 3 ("Subject"); empty when no row is current.
    [[nodiscard]] QString OutMailId() const;
    [[nodiscard]] QString OutMailSubject() const;
    // The settings record as loaded (the message report's title is its CompanyName).
    [[nodiscard]] const MailSettings& currentSettings() const { return m_site.current(); }
    // The box of a failed "View": "Error #   " + number + CR LF + description.
    void showViewError(int number, const QString& description);

    [[nodiscard]] QTabWidget* tabs() const { return m_tabs; }
    // The agent that "Test connection" runs (see ConnectionTest).
    void setAgentProgram(const QString& path);

Q_SIGNALS:
    // "View" was pressed while dgOutMail has a current row: the detail window
    // opens for it (not modal). Without a current row the error box shows instead.
    void viewRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onTabChanged(int index);
    void onView();
    // "Test connection": saves the settings, as closing would, so the check
    // reads what the form shows, then opens the test's window and starts it.
    void onTestConnection();
    // Writes the settings and the FTP account; false when either failed (each failure told).
    [[nodiscard]] bool save(bool lastTry);

    SettingsSite& m_site;
    MessageSink& m_messages;
    QTabWidget* m_tabs;
    MailSettingsTab* m_mailSettings;
    ParceloTab* m_parcelo;
    FolderTab* m_outLoc;
    FolderTab* m_inLoc;
    FtpTab* m_ftp;
    MailLogTab* m_inMail;
    MailLogTab* m_outMail;
    ConnectionTest* m_connectionTest;
    FtpSettings m_ftpLoaded;
    bool m_settingsEditable = false;  // the row was loaded, or there is none yet to add
    bool m_saveFailed = false;        // a close has failed to save once: the next one leaves regardless
};

}  // namespace parcelo
