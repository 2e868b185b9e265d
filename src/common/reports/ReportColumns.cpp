/*
 * Builds a full-width HTML table from rows of report texts, giving each cell its column's width
 * share and alignment so that separately built tables line up.
 */
#include "common/reports/ReportColumns.h"

namespace parcelo {

QString ReportColumns::table(const std::vector<QStringList>& rows, const QString& cellStyle) const
{
    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse:collapse\">");
    // An empty style adds no attribute at all.
    const QString style = cellStyle.isEmpty() ? QString() : QStringLiteral(" style=\"%1\"").arg(cellStyle);
    for (const QStringList& row : rows) {
        html += QLatin1String("<tr>");
        // Loops over the columns, not the row's cells: a short row gets empty cells and extra
        // cells are dropped.
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const Column& column = m_columns[i];
            // One arg() for all four: a cell's text may itself hold "%1".
            html += QStringLiteral("<td width=\"%1%\"%2%3>%4</td>")
                        .arg(QString::number(column.percent),
                             column.alignRight ? QStringLiteral(" align=\"right\"") : QString(), style,
                             qsizetype(i) < row.size() ? row.at(qsizetype(i)) : QString());
        }
        html += QLatin1String("</tr>");
    }
    html += QLatin1String("</table>");
    return html;
}

}  // namespace parcelo
