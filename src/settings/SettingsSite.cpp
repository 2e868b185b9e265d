/*
 * Opens the site's database under a named connection, loads the settings store from it and keeps
 * the store's first record as the current one, recording in m_state which of the four outcomes
 * start-up reached. saveCurrent reads that state to choose Update, Add or a failure, and never
 * touches the store unless the state is Loaded or Missing, the only states in which the store was
 * made. The destructor drops the store, then closes the connection and removes it by name.
 */
#include "settings/SettingsSite.h"

#include "common/app/IniFile.h"
#include "common/database/Database.h"

#include <QDir>

namespace parcelo {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

SettingsSite::SettingsSite(const QString& siteDir, MessageSink& messages, const QString& connectionName)
    : m_siteDir(siteDir), m_connectionName(connectionName)
{
    const Status opened = OpenSiteDatabase(siteDir, connectionName);
    // The handle is taken whenever the name is registered, even if opening failed, so the
    // destructor can still close and remove it; otherwise m_db stays an invalid handle.
    if (QSqlDatabase::contains(connectionName))
        m_db = QSqlDatabase::database(connectionName, false);
    // Returning here leaves m_state at its default NoDatabase and m_store empty, which saveCurrent
    // answers with "The database is not open".
    if (!opened.ok()) {
        messages.messageBox(QStringLiteral("Error during connection ") + QString::number(opened.number()) + kCrLf +
                            opened.description());
        return;
    }

    m_store = std::make_unique<MailSettingss>(m_db, siteDir);
    const StoreStatus loaded = m_store->Load();
    // On a failed load m_current stays default-built and Unreadable makes saveCurrent refuse, so
    // closing cannot write blank settings over the stored row.
    if (!loaded.ok()) {
        m_state = SettingsState::Unreadable;
        messages.messageBox(QStringLiteral("Error during loading the settings ") + QString::number(loaded.status.number()) +
                            kCrLf + loaded.status.description() + kCrLf +
                            QStringLiteral("The settings stay off the form, and closing the window leaves them as "
                                           "they are."));
        return;
    }
    // Item(1) gives null when the table has no row, which is the Missing case.
    if (const MailSettings* first = m_store->Item(1)) {
        m_current = *first;
        m_state = SettingsState::Loaded;
    } else {
        m_state = SettingsState::Missing;
        messages.messageBox(QStringLiteral("This site has no settings yet. Fill in the form: closing the window "
                                           "saves what it holds."));
    }
}

SettingsSite::~SettingsSite()
{
    // The store goes before the connection it was made with is closed.
    m_store.reset();
    if (m_db.isValid())
        m_db.close();
    // Qt's removeDatabase warns and leaves the connection in use while any QSqlDatabase handle
    // still refers to it, so this handle is emptied first.
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QString SettingsSite::iniPath() const
{
    return QDir(m_siteDir).filePath(QString::fromLatin1(kIniFileName));
}

StoreStatus SettingsSite::saveCurrent()
{
    switch (m_state) {
    case SettingsState::Loaded:
        return m_store->Update(m_current);
    case SettingsState::Missing: {
        const StoreStatus added = m_store->Add(m_current);
        // After a successful Add the state moves to Loaded, so later saves update that row instead
        // of adding another.
        if (added.ok())
            m_state = SettingsState::Loaded;
        return added;
    }
    // Both failures carry the site folder plus ".MailSettings.Update" as the place the status came
    // from.
    case SettingsState::Unreadable:
        return {Status::failure(-1, QStringLiteral("The settings row could not be read, so it is not written over")),
                m_siteDir + QStringLiteral(".MailSettings.Update")};
    case SettingsState::NoDatabase:
        break;
    }
    return {Status::failure(-1, QStringLiteral("The database is not open")), m_siteDir + QStringLiteral(".MailSettings.Update")};
}

}  // namespace parcelo
