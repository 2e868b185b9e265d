#include "agent/components/AttachmentNames.h"

#include <QDir>
#include <QFile>

namespace parcelo {

namespace {

constexpr qsizetype kMaxNameBytes = 200;
constexpr int kMaxNumber = 9999;

// Splits "stem.ext" at the last dot that is not the first character.
std::pair<QString, QString> StemAndExtension(const QString& name)
{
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
    if (clean.isEmpty() || onlyDots)
        return fallback;
    return Shortened(clean);
}

QString NumberedName(const QString& name, int n)
{
    const auto [stem, extension] = StemAndExtension(name);
    return stem + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
}

std::optional<QString> CreateUniqueFile(const QString& dir, const QString& safeName)
{
    const QDir folder(dir);
    for (int n = 0; n <= kMaxNumber; ++n) {
        const QString path = folder.filePath(n == 0 ? safeName : NumberedName(safeName, n));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!file.exists())
            return std::nullopt;  // not a name clash: the folder refuses new files
    }
    return std::nullopt;
}

}  // namespace parcelo
