#pragma once

#include "agent/components/AttachmentNames.h"
#include "agent/components/PopMessage.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace parcelo {

// Moves the attachment files of stored messages from the retrieval's private
// folder (where the POP3 component wrote them) to their names in the
// attachment folder. The names are chosen before the message's row is stored
// and taken only after that row is committed, so a run broken at any moment
// leaves either a row whose files are not there yet (the row is uncommitted:
// the next session removes it before it fetches the message again) or files
// in a private folder (removed at the next start), never a file under a final
// name without its row. A partner's file name thus never changes because of
// an earlier broken run.
class ReceivedFiles {
public:
    // One file: where the component wrote it, and its name in the attachment folder.
    struct Move {
        QString written;
        QString stored;
    };

    explicit ReceivedFiles(const QString& attachmentDir) : m_dir(attachmentDir), m_names(attachmentDir) {}

    // A free name in the attachment folder for each file of `message`, in part
    // order; a file already in that folder keeps its path. Nothing when no name
    // can be found (the folder is missing, or 10,000 names in a row are taken).
    [[nodiscard]] std::optional<QList<Move>> plan(const PopMessage& message);
    // Renames every file to its chosen name, never replacing a file. False, with
    // the files moved so far moved back, when one cannot be moved: `failure` says why.
    [[nodiscard]] bool place(const QList<Move>& moves, QString& failure);

private:
    QString m_dir;
    UniqueFiles m_names;
};

}  // namespace parcelo
