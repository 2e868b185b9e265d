#pragma once

#include "agent/components/AttachmentNames.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <optional>

namespace parcelo {

// The site's SetAside folder: received messages that could never be stored,
// each in a file of its own holding the message exactly as the server sent
// it. A copy shows under its name whole and on the disk, or not at all, and
// never replaces a file.
class SetAsideFolder {
public:
    explicit SetAsideFolder(QString folder) : m_folder(std::move(folder)), m_names(m_folder) {}

    [[nodiscard]] const QString& folder() const { return m_folder; }

    // A name free now for the message with unique id `uid`, set aside at
    // `when`: "<yyyyMMdd-hhmmss>-<uid>.eml", the uid's characters other than
    // letters, digits, "-" and "_" each made "_" (at most 64 of them), numbered
    // ("...(1).eml") when taken. The folder is made when missing; nothing when
    // it cannot be, or no name is free.
    [[nodiscard]] std::optional<QString> choose(const QString& uid, const QDateTime& when);

    // True when the file at `path` holds exactly the bytes of `text` (read from its start).
    [[nodiscard]] static bool holds(const QString& path, QIODevice& text);

    // Writes `text` (from its start) to `path`, where no file may be: into a
    // hidden file beside it first (".<name>.part", replaced when a broken
    // write left one), synced, then moved to `path` without replacing, and
    // the folder synced. A failure leaves nothing at `path` nor beside it.
    [[nodiscard]] static Status write(QIODevice& text, const QString& path);

    // Removes what a write of `path` that was broken off left beside it.
    static void removeLeftoversOf(const QString& path);

private:
    QString m_folder;
    UniqueFiles m_names;
};

}  // namespace parcelo
