/*
 * Writes log lines and message boxes to C streams as text, turning CRLF into LF, ending each with
 * a newline and flushing at once.
 */
#include "agent/core/ConsoleView.h"

#include "agent/core/RunSummary.h"

namespace parcelo {

void ConsoleView::appendLog(const QString& text)
{
    if (!m_echo)
        return;
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!line.endsWith(QLatin1Char('\n')))
        line += QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), m_echo);
    std::fflush(m_echo);
}

void ConsoleView::messageBox(const QString& text, const QString& title)
{
    // Only the summary title goes to the out stream, and a null stream drops the text.
    std::FILE* to = title == QLatin1String(kSummaryTitle) ? m_out : m_err;
    if (!to)
        return;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (!shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1Char('\n');
    std::fputs(shown.toLocal8Bit().constData(), to);
    std::fflush(to);
}

}  // namespace parcelo
