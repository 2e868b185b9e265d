/*
 * Reads single values from the site's hand-written ini file. Each Read function reopens and
 * rereads the whole file through rawValue, so nothing is cached between calls. FindIniValue
 * decodes the bytes and scans them line by line, tracking whether it is before or inside the
 * wanted section. The callers then shape the raw result: ReadIniString cuts and trims it,
 * ReadIniValue only trims it, and ReadIniInt parses its leading number.
 */
#include "common/app/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace parcelo {
namespace {

constexpr int kIniBufferChars = 128;

QString decode(const QByteArray& content)
{
    QByteArray bytes = content;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Decoding is done in one call, so hasError covers the whole content. A single bad byte
    // therefore makes all of the content Latin-1; for example, a lone 0xE9 is read as "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// Blanks and tabs only: the profile reader trims nothing else.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString unquote(QStringView value)
{
    // The size check keeps a lone quote as it is; `""` gives the empty text, and `"abc'` keeps
    // both marks since they differ.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            return value.mid(1, value.size() - 2).toString();
    }
    return value.toString();
}

// Reads the raw value, or nothing when the file or the key is missing.
std::optional<QString> rawValue(const QString& iniPath, const QString& section, const QString& key)
{
    QFile file(iniPath);
    // An unreadable file is treated like a missing one, so callers fall back to their defaults.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FindIniValue(file.readAll(), section, key);
}

}  // namespace

std::optional<QString> FindIniValue(const QByteArray& content, const QString& section, const QString& key)
{
    const QString text = decode(content);
    const QStringView wantedSection = trimBlanks(section);
    const QStringView wantedKey = trimBlanks(key);
    enum class Where { BeforeWanted, InWanted, AfterWanted } where = Where::BeforeWanted;
    // Splitting on LF and then chopping one CR handles both line ends; a CR anywhere else in a
    // line stays.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = trimBlanks(line);
        // A line starting with "#" is not skipped here; it is read as a key whose name runs up to
        // its "=".
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (where == Where::InWanted)
                return std::nullopt;  // the first section of that name ended without the key
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // A missing "]" takes the rest of the line as the name, so "[FTP" names FTP; text
            // after "]" is ignored.
            const QStringView name = trimBlanks(close < 0 ? line.mid(1) : line.mid(1, close - 1));
            if (where == Where::BeforeWanted && name.compare(wantedSection, Qt::CaseInsensitive) == 0)
                where = Where::InWanted;
            continue;
        }
        if (where != Where::InWanted)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=" is a key with no value; it yields the empty text, not nothing, so
        // ReadIniString then returns empty instead of its default.
        const QStringView name = trimBlanks(equals < 0 ? line : line.left(equals));
        if (name.compare(wantedKey, Qt::CaseInsensitive) != 0)
            continue;
        // Trimming comes before unquoting, so blanks inside the quotes survive: `KEY = " a " `
        // gives " a ".
        return equals < 0 ? QString() : unquote(trimBlanks(line.mid(equals + 1)));
    }
    return std::nullopt;
}

QString TrimAtNul(const QString& text)
{
    // trimmed() removes all whitespace, unlike trimBlanks. The text before the NUL is not trimmed
    // again, so "a \0b" gives "a ".
    QString t = text.trimmed();
    const qsizetype nul = t.indexOf(QChar(0));
    if (nul >= 0)
        t.truncate(nul);
    return t;
}

QString ReadIniString(const QString& iniPath, const QString& section, const QString& key, const QString& defaultValue)
{
    QString value = rawValue(iniPath, section, key).value_or(defaultValue);
    // The default goes through the same cut and trim. The cut comes before trimming, so leading
    // blanks count toward the 127.
    value.truncate(kIniBufferChars - 1);
    return TrimAtNul(value);
}

QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key)
{
    return TrimAtNul(rawValue(iniPath, section, key).value_or(QString()));
}

qint16 ReadIniInt(const QString& iniPath, const QString& section, const QString& key, qint16 defaultValue)
{
    const std::optional<QString> value = rawValue(iniPath, section, key);
    if (!value)
        return defaultValue;
    static const QRegularExpression leadingNumber(QStringLiteral("^[-+]?[0-9]+"));
    const QRegularExpressionMatch m = leadingNumber.match(value->trimmed());
    // A present key whose value has no leading digits, including an empty value, gives 0 rather
    // than the default; "12abc" gives 12.
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong n = m.captured(0).toLongLong(&ok);
    // A number too large for 64 bits fails toLongLong and gives 0; otherwise the cast wraps, so
    // 40000 becomes -25536 (40000 - 65536).
    return ok ? static_cast<qint16>(n) : 0;
}

}  // namespace parcelo
