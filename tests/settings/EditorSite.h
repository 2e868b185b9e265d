#pragma once

#include "settings/MessageSink.h"
#include "support/SiteFolder.h"

#include <QMap>
#include <QStringList>
#include <QVariant>

namespace parcelo::test {

// A site folder as the settings editor finds it: a complete settings row of an
// attended site, and verbs to read back what the editor wrote.
class EditorSite : public SiteFolder {
public:
    // Writes settings row 1: a complete row unless `columns` says otherwise.
    void writeSettings(const QMap<QString, QVariant>& columns = {});
    // The settings row `id` as column -> value.
    [[nodiscard]] QMap<QString, QVariant> settingsRow(int id = 1);

    void writeFile(const QString& relative, const QByteArray& content);
    [[nodiscard]] QByteArray readFile(const QString& relative) const;
};

// Message boxes as a list of their texts.
class RecordedMessages : public MessageSink {
public:
    void messageBox(const QString& text) override { texts << text; }
    QStringList texts;
};

}  // namespace parcelo::test
