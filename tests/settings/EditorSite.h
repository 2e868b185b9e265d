#pragma once

#include "settings/MessageSink.h"

#include <QMap>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace parcelo::test {

// A temporary site folder for the settings editor, with verbs to set up its
// database and ini file and to read back what the editor wrote. The database
// is made on first use through the programs' own open path.
class EditorSite {
public:
    EditorSite();
    ~EditorSite();
    EditorSite(const EditorSite&) = delete;
    EditorSite& operator=(const EditorSite&) = delete;

    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // A connection of the test's own to the site's database.
    [[nodiscard]] QSqlDatabase db();
    // Writes settings row 1: a complete row unless `columns` says otherwise.
    void writeSettings(const QMap<QString, QVariant>& columns = {});
    // Executes one statement with bound values; fails the test on error.
    void exec(const QString& sql, const QVariantList& values = {});
    [[nodiscard]] QVariant scalar(const QString& sql, const QVariantList& values = {});
    // The settings row `id` as column -> value.
    [[nodiscard]] QMap<QString, QVariant> settingsRow(int id = 1);

    void writeFile(const QString& relative, const QByteArray& content);
    [[nodiscard]] QByteArray readFile(const QString& relative) const;
    // Closes the test's connection, so the file can be replaced or removed.
    void closeDb();

private:
    QTemporaryDir m_dir;
    QString m_connection;
};

// Message boxes as a list of their texts.
class RecordedMessages : public MessageSink {
public:
    void messageBox(const QString& text) override { texts << text; }
    QStringList texts;
};

}  // namespace parcelo::test
