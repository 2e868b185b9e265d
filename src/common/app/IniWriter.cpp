#include "common/app/IniWriter.h"

#include <QFile>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace parcelo {
namespace {

// One line of the file: its text and its line end ("\n", "\r\n" or none).
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> splitLines(const QByteArray& content)
{
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({content.mid(start), {}});
            break;
        }
        const bool crlf = nl > start && content.at(nl - 1) == '\r';
        lines.push_back({content.mid(start, nl - start - (crlf ? 1 : 0)), crlf ? QByteArray("\r\n") : QByteArray("\n")});
        start = nl + 1;
    }
    return lines;
}

bool isBlank(const QByteArray& text)
{
    return text.trimmed().isEmpty();
}

bool isComment(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// The name of a "[section]" line. A line without its "]" names a section all
// the same, as the reader takes it: otherwise a key written here would land in
// a second section of that name, which the reader never looks at.
std::optional<QString> sectionName(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    const qsizetype close = t.indexOf(']');
    return QString::fromUtf8(close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// Where a "key = value" line's separator stands (the first "=" or ":").
qsizetype separatorAt(const QByteArray& text)
{
    const qsizetype eq = text.indexOf('=');
    const qsizetype colon = text.indexOf(':');
    if (eq < 0)
        return colon;
    return colon < 0 ? eq : std::min(eq, colon);
}

std::optional<QString> keyName(const QByteArray& text)
{
    if (isBlank(text) || isComment(text) || sectionName(text))
        return std::nullopt;
    const qsizetype sep = separatorAt(text);
    if (sep <= 0)
        return std::nullopt;
    return QString::fromUtf8(text.left(sep)).trimmed();
}

// A line that a reader appends to the value of the key above it: indented,
// and neither blank nor a comment.
bool isContinuation(const QByteArray& text)
{
    return !text.isEmpty() && (text.at(0) == ' ' || text.at(0) == '\t') && !isBlank(text) && !isComment(text);
}

bool sameName(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QByteArray oneLine(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.toUtf8();
}

// The text up to and including the separator and the blanks after it.
QByteArray valuePrefix(const QByteArray& text)
{
    qsizetype i = separatorAt(text) + 1;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t'))
        ++i;
    return text.left(i);
}

}  // namespace

QByteArray WithIniValues(const QByteArray& content, const QString& section, const QList<IniEntry>& entries)
{
    // A byte-order mark stays in front of the first line; readers skip it.
    static const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = content.startsWith(bom);
    std::vector<Line> lines = splitLines(hasBom ? content.mid(bom.size()) : content);
    const QByteArray newline = lines.empty() || lines.front().end.isEmpty() ? QByteArray("\n") : lines.front().end;

    std::vector<bool> written(entries.size(), false);
    std::vector<Line> out;
    out.reserve(lines.size() + entries.size() + 1);
    std::optional<size_t> lastLineOfSection;  // in `out`
    bool inSection = false;
    bool droppingContinuation = false;
    for (const Line& line : lines) {
        if (droppingContinuation && isContinuation(line.text))
            continue;
        droppingContinuation = false;
        if (const std::optional<QString> name = sectionName(line.text)) {
            inSection = sameName(*name, section);
            out.push_back(line);
            if (inSection)
                lastLineOfSection = out.size() - 1;
            continue;
        }
        if (inSection) {
            if (const std::optional<QString> key = keyName(line.text)) {
                qsizetype match = -1;
                for (qsizetype i = 0; i < entries.size() && match < 0; ++i) {
                    if (sameName(*key, entries.at(i).key))
                        match = i;
                }
                if (match >= 0) {
                    droppingContinuation = true;
                    if (written[match])
                        continue;  // a later line of a key already set
                    written[match] = true;
                    out.push_back({valuePrefix(line.text) + oneLine(entries.at(match).value), line.end});
                    lastLineOfSection = out.size() - 1;
                    continue;
                }
            }
            out.push_back(line);
            if (!isBlank(line.text))
                lastLineOfSection = out.size() - 1;
            continue;
        }
        out.push_back(line);
    }

    std::vector<Line> missing;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!written[i])
            missing.push_back({entries.at(i).key.toUtf8() + '=' + oneLine(entries.at(i).value), newline});
    }
    if (!missing.empty()) {
        if (!lastLineOfSection) {
            if (!out.empty() && out.back().end.isEmpty())
                out.back().end = newline;
            out.push_back({'[' + section.toUtf8() + ']', newline});
            lastLineOfSection = out.size() - 1;
        }
        Line& before = out[*lastLineOfSection];
        if (before.end.isEmpty())
            before.end = newline;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*lastLineOfSection) + 1, missing.begin(), missing.end());
    }

    QByteArray result = hasBom ? bom : QByteArray();
    result.reserve(content.size() + 64);
    for (const Line& line : out)
        result += line.text + line.end;
    return result;
}

Status WriteIniValues(const QString& iniPath, const QString& section, const QList<IniEntry>& entries)
{
    QByteArray content;
    QFile existing(iniPath);
    const bool isNew = !existing.exists();
    if (!isNew) {
        if (!existing.open(QIODevice::ReadOnly))
            return Status::failure(-1, QStringLiteral("%1 cannot be read: %2").arg(iniPath, existing.errorString()));
        content = existing.readAll();
        existing.close();
    }
    QSaveFile file(iniPath);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(-1, QStringLiteral("%1 cannot be written: %2").arg(iniPath, file.errorString()));
    // A new file holds passwords: its owner alone reads it, from the first byte
    // on disk (the mode is set on the file before it takes the name).
    if (isNew && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Status::failure(-1, QStringLiteral("%1 cannot be made private: %2").arg(iniPath, file.errorString()));
    file.write(WithIniValues(content, section, entries));
    if (!file.commit())
        return Status::failure(-1, QStringLiteral("%1 cannot be written: %2").arg(iniPath, file.errorString()));
    return Status::success();
}

}  // namespace parcelo
