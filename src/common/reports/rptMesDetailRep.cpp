/*
 * Builds the message detail report of one sent message from the SQLite tables OutMail,
 * OutMailAttachment and OutMailMessage. BuildMessageDetailReport reads every joined row into
 * cells, then puts together the report header, the page header and the body. The shared columns()
 * layout is used for both the headings and the detail table. On any SQL failure it returns an
 * empty document together with the error.
 */
#include "common/reports/rptMesDetailRep.h"

#include "common/database/SqlStatus.h"
#include "common/reports/ReportColumns.h"

#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace parcelo {
namespace {

// The one parameter is the message id. The LEFT JOINs keep an OutMail row that has no attachment
// or text rows, with Null in the missing columns; cellText turns those into empty cells.
const char* const kDetailQuery =
    "SELECT OutMail.message_id, OutMail.FromAddress, OutMail.ToAddress, OutMailAttachment.attachment, "
    "OutMailMessage.line "
    "FROM (OutMail LEFT JOIN OutMailAttachment ON OutMail.message_id = OutMailAttachment.message_id) "
    "LEFT JOIN OutMailMessage ON OutMail.message_id = OutMailMessage.message_id "
    "WHERE (OutMail.message_id)=?";

// From Address, Attachment, Line, To Address.
const ReportColumns& columns()
{
    // Built once on first use and shared by the headings and the body, so captions and detail
    // cells line up column for column.
    static const ReportColumns c({{20}, {30}, {30}, {20}});
    return c;
}

// A stored value as a detail cell shows it: a text row's opening and closing
// line breaks and blanks (a packed file's text has both) would only push it
// off its row.
QString cellText(const QVariant& stored)
{
    QString text = stored.toString();
    const auto isPadding = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(' '); };
    // For example, "\r\n  Hello \r\n" becomes "Hello". A text made only of padding leaves begin at
    // its end, so the cell is empty.
    qsizetype begin = 0;
    while (begin < text.size() && isPadding(text.at(begin)))
        ++begin;
    qsizetype end = text.size();
    while (end > begin && isPadding(text.at(end - 1)))
        --end;
    return ReportText(text.mid(begin, end - begin));
}

QString reportHeader(const QString& title, const QDateTime& now)
{
    // All five values are filled in by one multi-argument arg() call, so a "%" sequence inside the
    // title is not replaced a second time. The two page markers pass through unescaped for
    // PaintReport to replace.
    return QString(QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
               "<tr><td width=\"70%\" style=\"font-size:14pt; font-weight:bold\">Message Detail Report</td>"
               "<td width=\"30%\" align=\"right\">%1</td></tr>"
               "<tr><td style=\"font-size:12pt\">%2</td><td align=\"right\">%3</td></tr>"
               "<tr><td></td><td align=\"right\">Page %4 Of %5</td></tr></table>") +
           QLatin1String(kSectionGap))
        .arg(now.toString(QString::fromLatin1(kReportDateFormat)), ReportText(title),
             now.toString(QString::fromLatin1(kReportTimeFormat)), QLatin1String(kPageNumberField),
             QLatin1String(kPageCountField));
}

QString pageHeader()
{
    return columns().table({{QStringLiteral("From Address"), QStringLiteral("Attachment"), QStringLiteral("Line"),
                             QStringLiteral("To Address")}},
                           QStringLiteral("font-weight:bold; ") + QLatin1String(kRuleBelow)) +
           QLatin1String(kSectionGap);
}

}  // namespace

BuiltReport BuildMessageDetailReport(QSqlDatabase db, qint32 messageId, const QString& title, const QDateTime& now)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(kDetailQuery)))
        return {{}, SqlFailure(q.lastError())};
    q.addBindValue(messageId);
    if (!q.exec())
        return {{}, SqlFailure(q.lastError())};
    std::vector<QStringList> rows;
    // Cells are taken from columns 1, 3, 4 and 2 so they follow the heading order; message_id (0)
    // is read but never shown.
    while (q.next())
        rows.push_back({cellText(q.value(1)), cellText(q.value(3)), cellText(q.value(4)), cellText(q.value(2))});
    // next() returns false both after the last row and when a step fails; only lastError tells the
    // two apart.
    if (q.lastError().isValid())
        return {{}, SqlFailure(q.lastError())};

    ReportDocument report;
    report.caption = QString::fromLatin1(kMesDetailCaption);
    report.reportHeader = reportHeader(title, now);
    report.pageHeader = pageHeader();
    // With no rows, the body holds only the end line.
    if (!rows.empty())
        report.body = columns().table(rows);
    report.body += QLatin1String("<p style=\"margin-top:8px; font-weight:bold\">*** End Of Report</p>");
    report.font = DefaultReportFont();
    report.pageLayout = DefaultReportPageLayout();
    return {report, Status::success()};
}

}  // namespace parcelo
