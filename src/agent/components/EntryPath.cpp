/*
 * Turns a name from outside into a relative path below a target folder; absolute paths, drive
 * letters and any ".." part are refused outright rather than resolved.
 */
#include "agent/components/EntryPath.h"

#include <QStringList>

namespace parcelo {

std::optional<QString> EntryPath(const QString& name)
{
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // "C:x" is refused even without a following slash.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter())
        return std::nullopt;
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

}  // namespace parcelo
