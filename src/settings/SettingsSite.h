#pragma once

#include "settings/MailSettings.h"
#include "settings/MailSettingss.h"
#include "settings/MessageSink.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

namespace parcelo {

// What the editor's start-up makes for the whole program: the shared connection
// to the site's database, the settings store loaded from it and the current
// settings record (the store's first). Whatever fails here is told once,
// through the message sink, and the window then opens with what could be had.
class SettingsSite {
public:
    enum class SettingsState {
        Loaded,      // the current record is the first settings row
        Missing,     // the table has no row: the form starts empty and saving adds the row (id 1)
        Unreadable,  // the row could not be read: the settings stay off the form and nothing is saved over them
        NoDatabase,  // the database could not be opened: no settings, no grids
    };

    SettingsSite(const QString& siteDir, MessageSink& messages,
                 const QString& connectionName = QStringLiteral("settings"));
    // Closes the shared connection; windows using it must be gone by then.
    ~SettingsSite();
    SettingsSite(const SettingsSite&) = delete;
    SettingsSite& operator=(const SettingsSite&) = delete;

    [[nodiscard]] const QString& siteDir() const { return m_siteDir; }
    [[nodiscard]] QString iniPath() const;
    // The shared connection; not open when the state is NoDatabase.
    [[nodiscard]] QSqlDatabase database() const { return m_db; }
    [[nodiscard]] SettingsState settingsState() const { return m_state; }
    [[nodiscard]] MailSettings& current() { return m_current; }
    [[nodiscard]] const MailSettings& current() const { return m_current; }

    // Writes the current record back: Update of its row once loaded, Add when
    // the table had none. Unreadable and NoDatabase have nothing to write to
    // and fail with a text that says so.
    StoreStatus saveCurrent();

private:
    QString m_siteDir;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<MailSettingss> m_store;
    MailSettings m_current;
    SettingsState m_state = SettingsState::NoDatabase;
};

}  // namespace parcelo
