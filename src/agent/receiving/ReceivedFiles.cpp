/*
 * Plans and carries out the moves of a message's files into the attachment folder. plan picks a
 * free name for each part's file through UniqueFiles, and place renames the files in order,
 * rolling back on the first failure.
 */
#include "agent/receiving/ReceivedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parcelo {

std::optional<QList<ReceivedFiles::Move>> ReceivedFiles::plan(const PopMessage& message)
{
    QList<Move> moves;
    const QString folder = QDir::cleanPath(QFileInfo(m_dir).absoluteFilePath());
    for (const MessagePart& part : message.parts) {
        if (part.fileName.isEmpty())
            continue;
        // A file already directly in the attachment folder gets a move onto itself, and place
        // skips such moves.
        if (QDir::cleanPath(QFileInfo(part.fileName).absolutePath()) == folder) {
            moves.append({part.fileName, part.fileName});
            continue;
        }
        // The part's own name is preferred; without one, the name the component gave the written
        // file is used.
        const QString wanted = part.name.isEmpty() ? QFileInfo(part.fileName).fileName() : part.name;
        const std::optional<QString> stored = m_names.reserve(wanted);
        // If any part gets no name, the whole plan fails, including the moves planned before it.
        if (!stored)
            return std::nullopt;
        moves.append({part.fileName, *stored});
    }
    return moves;
}

bool ReceivedFiles::place(const QList<Move>& moves, QString& failure)
{
    for (qsizetype i = 0; i < moves.size(); ++i) {
        const Move& move = moves.at(i);
        if (move.written == move.stored)
            continue;
        QFile file(move.written);
        // QFile::rename never replaces a file: a name taken meanwhile fails.
        if (file.rename(move.stored))
            continue;
        failure = QStringLiteral("Cannot move the received file ") + move.written + QStringLiteral(" to ") +
                  move.stored + QStringLiteral(": ") + file.errorString();
        // The earlier moves are undone in reverse order; failures of these renames back are not
        // checked.
        for (qsizetype back = i - 1; back >= 0; --back)
            if (moves.at(back).written != moves.at(back).stored)
                static_cast<void>(QFile::rename(moves.at(back).stored, moves.at(back).written));
        return false;
    }
    return true;
}

}  // namespace parcelo
