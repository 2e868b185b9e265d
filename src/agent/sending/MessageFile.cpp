/*
 * Reads a partner's message file into a MessageFile, and cuts a text into 80-character
 * OutMailMessage rows.
 */
#include "agent/sending/MessageFile.h"

#include <QStringDecoder>

namespace parcelo {
namespace {

constexpr qsizetype kRowLength = 80;

QString DecodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // A single invalid byte sends the whole file to Latin-1, which maps every byte to a character.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    return text;
}

}  // namespace

MessageFile ParseMessageFile(const QByteArray& bytes)
{
    QStringList lines;
    for (QString line : DecodeText(bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Blank lines are dropped before the five header lines are counted.
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    const auto header = [&lines](qsizetype i) { return i < lines.size() ? lines.at(i).trimmed() : QString(); };

    MessageFile file;
    file.from = header(0);
    file.to = header(1);
    file.subject = header(2);
    file.attachment = header(3);
    // Only an upper-case "Y" marks system mail; "yes" does not.
    file.system = header(4).startsWith(QLatin1Char('Y'));
    // The text lines keep their leading blanks.
    for (qsizetype i = 5; i < lines.size(); ++i)
        file.text += lines.at(i) + QStringLiteral("\r\n");
    return file;
}

QStringList MessageTextRows(const QString& text)
{
    if (text.size() <= kRowLength)
        return {text};
    QStringList rows;
    qsizetype at = 0;
    for (; text.size() - at >= kRowLength; at += kRowLength)
        rows << text.mid(at, kRowLength);
    rows << text.mid(at);
    return rows;
}

}  // namespace parcelo
