/*
 * Splits paths into folder and file name, and matches names against patterns where * stands for
 * any run of characters and ? for one, ignoring case.
 */
#include "agent/transfer/FtpPaths.h"

namespace parcelo {
namespace {

bool matchFrom(QStringView name, QStringView pattern)
{
    // Iterative wildcard match with one back-tracking point for the last "*".
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            // After a mismatch the last star takes one more character: for a*c on abxc, the star
            // takes b, then x, until c matches.
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

}  // namespace

QString getDirectory(const QString& path)
{
    qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    if (last < 0)
        last = path.lastIndexOf(QLatin1Char('\\'));
    // The folder keeps its trailing separator, and a backslash counts only when no slash appears.
    // A bare name gives an empty folder.
    return last < 0 ? QString() : path.left(last + 1);
}

QString FileNameFromPath(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool MatchesFilePattern(const QString& name, const QString& pattern)
{
    if (pattern.isEmpty() || matchFrom(name, pattern))
        return true;
    // A pattern ending in .* also matches a name with no dot, so report.* matches report.
    if (pattern.endsWith(QLatin1String(".*")) && !name.contains(QLatin1Char('.')))
        return matchFrom(name, QStringView(pattern).chopped(2));
    return false;
}

}  // namespace parcelo
