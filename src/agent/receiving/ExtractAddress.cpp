/*
 * Scans the text from its end, one blank-delimited word at a time, and stops at the first word
 * that holds an "@". If no word does, the scan ends holding the first word. One enclosing
 * character is then stripped from each side.
 */
#include "agent/receiving/ExtractAddress.h"

namespace parcelo {

QString ExtractAddress(const QString& text)
{
    // From the end: a word without "@" is dropped at the blank before it.
    QString token;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            if (token.contains(QLatin1Char('@')))
                break;
            token.clear();
            continue;
        }
        token.prepend(c);
    }
    if (token.isEmpty())
        return {};
    static const QString openers = QStringLiteral("([<\"");
    static const QString closers = QStringLiteral(")]>\"");
    if (openers.contains(token.front()))
        token.remove(0, 1);
    if (!token.isEmpty() && closers.contains(token.back()))
        token.chop(1);
    return token;
}

}  // namespace parcelo
