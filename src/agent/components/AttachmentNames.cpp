/*
 * Makes names that come from messages usable as file names and finds free names for them in one
 * folder. SafeAttachmentName keeps the last path part, drops control characters and shortens by
 * UTF-8 byte length. UniqueFiles::firstFree tries the name, then name(1), name(2) and so on,
 * starting from a per-name counter, while create and reserve each supply the test that decides
 * whether one candidate is taken.
 */
#include "agent/components/AttachmentNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace parcelo {

namespace {

// Outcome of one candidate: Yes returns its path, Clash moves on to the next number, Refused gives
// up at once.
enum class Taken { Yes, Clash, Refused };

constexpr qsizetype kMaxNameBytes = 200;
constexpr int kMaxTries = 10000;

// Splits "stem.ext" at the last dot that is not the first character.
std::pair<QString, QString> StemAndExtension(const QString& name)
{
    // A leading dot is not an extension: ".profile" is all stem, while "a.tar.gz" splits into
    // "a.tar" and ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

QString Shortened(const QString& name)
{
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    auto [stem, extension] = StemAndExtension(name);
    // An extension over 100 bytes is dropped, so the stem keeps at least half of the 200 bytes.
    if (extension.toUtf8().size() > kMaxNameBytes / 2)
        extension.clear();
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > kMaxNameBytes)
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return stem + extension;
}

}  // namespace

QString SafeAttachmentName(const QString& name, const QString& fallback)
{
    QString last = name;
    last.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With no slash, lastIndexOf gives -1 and mid(0) keeps the whole name; "a\\b/c.txt" becomes
    // "c.txt".
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    clean.reserve(last.size());
    for (const QChar c : last)
        if (c.category() != QChar::Other_Control && c != QChar::Null)
            clean += c;
    clean = clean.trimmed();
    bool onlyDots = true;
    for (const QChar c : clean)
        onlyDots = onlyDots && c == QLatin1Char('.');
    // Names such as ".", ".." or "..." fall back, because they would name the folder or its
    // parent.
    if (clean.isEmpty() || onlyDots)
        return fallback;
    return Shortened(clean);
}

QString NumberedName(const QString& name, int n)
{
    const auto [stem, extension] = StemAndExtension(name);
    return stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
}

template <typename Take>
std::optional<QString> UniqueFiles::firstFree(const QString& safeName, Take take)
{
    const QDir folder(m_dir);
    // The reference inserts 0 for a new name. Advancing it before each try means a number that was
    // handed out or clashed is never tried again by this object.
    int& next = m_nextNumber[safeName];
    // Stops after 10,000 tries in this call, or before the counter would overflow int.
    for (int tries = 0; tries < kMaxTries && next < std::numeric_limits<int>::max(); ++tries) {
        const int n = next++;
        const QString path = folder.filePath(n == 0 ? safeName : NumberedName(safeName, n));
        switch (take(path)) {
        case Taken::Yes:
            return path;
        case Taken::Refused:
            return std::nullopt;
        case Taken::Clash:
            break;
        }
    }
    return std::nullopt;
}

std::optional<QString> UniqueFiles::create(const QString& safeName)
{
    // NewOnly fails when the path exists, so an existing file is never opened or truncated.
    return firstFree(safeName, [](const QString& path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Taken::Yes;
        // A link counts as taken even when it leads nowhere (it is never followed);
        // anything else means the folder refuses new files.
        return file.exists() || QFileInfo(path).isSymLink() ? Taken::Clash : Taken::Refused;
    });
}

std::optional<QString> UniqueFiles::reserve(const QString& safeName)
{
    // Without this check every candidate in a missing folder would look free.
    if (!QFileInfo(m_dir).isDir())
        return std::nullopt;
    return firstFree(safeName, [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink() ? Taken::Clash : Taken::Yes;
    });
}

std::optional<QString> CreateUniqueFile(const QString& dir, const QString& safeName)
{
    // A fresh object, so numbering starts again from the plain name.
    return UniqueFiles(dir).create(safeName);
}

}  // namespace parcelo
