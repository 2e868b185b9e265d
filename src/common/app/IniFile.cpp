#include "common/app/IniFile.h"

#include <INIReader.h>

#include <QRegularExpression>

namespace parcelo {
namespace {

constexpr int kIniBufferChars = 128;

// Reads the raw value, or nothing when the file or the key is missing.
std::optional<QString> rawValue(const QString& iniPath, const QString& section, const QString& key)
{
    INIReader reader(iniPath.toStdString());
    if (reader.ParseError() < 0)
        return std::nullopt;
    const std::string s = section.toStdString();
    const std::string k = key.toStdString();
    if (!reader.HasValue(s, k))
        return std::nullopt;
    return QString::fromStdString(reader.Get(s, k, std::string()));
}

}  // namespace

QString TrimAtNul(const QString& text)
{
    QString t = text.trimmed();
    const qsizetype nul = t.indexOf(QChar(0));
    if (nul >= 0)
        t.truncate(nul);
    return t;
}

QString ReadIniString(const QString& iniPath, const QString& section, const QString& key, const QString& defaultValue)
{
    QString value = rawValue(iniPath, section, key).value_or(defaultValue);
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
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qlonglong n = m.captured(0).toLongLong(&ok);
    return ok ? static_cast<qint16>(n) : 0;
}

}  // namespace parcelo
