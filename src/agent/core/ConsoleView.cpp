#include "agent/core/ConsoleView.h"

#include "agent/core/RunSummary.h"

namespace parcelo {

void ConsoleView::messageBox(const QString& text, const QString& title)
{
    m_boxes << text;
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
