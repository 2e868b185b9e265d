/*
 * Builds the transmission log report from tblTransLogHeader. BuildTransLogReport reads the sorted
 * rows into groups, where consecutive rows that share a type and a transaction date form one
 * group. It then turns each group into a heading, a detail table and a footer with a count. Titles
 * and column captions sit in the page header, so they repeat on every page. WriteTransLogPdf
 * chains the build and WriteReportPdf, and stops at the first failure.
 */
#include "common/reports/rptTransLog.h"

#include "common/database/SqlStatus.h"
#include "common/reports/ReportColumns.h"

#include <QSqlError>
#include <QSqlQuery>

#include <vector>

namespace parcelo {
namespace {

// The rows in group order (type, then transaction date) with their type text;
// within a group, in the order they were logged.
const char* const kTransLogQuery =
    "SELECT message_id, Subject, ToAddr, TransDate, type, FromAddr, "
    "CASE type WHEN 0 THEN 'Sent Out' WHEN 1 THEN 'Received' WHEN 2 THEN 'Confirmed' END AS descr "
    "FROM tblTransLogHeader ORDER BY type, TransDate, rowid";

// One detail line, holding query columns 0, 1, 2 and 5.
struct TransLogLine {
    QString messageId;
    QString subject;
    QString toAddr;
    QString fromAddr;
};

// type and transDate keep the stored QVariants so each row can be compared directly with the
// current group's key. typeText is empty for a type other than 0, 1 or 2, because the CASE gives
// Null for those.
struct TransLogGroup {
    QVariant type;
    QVariant transDate;
    QString typeText;
    std::vector<TransLogLine> lines;
};

// From, To, Subject, and the message id without a caption.
const ReportColumns& columns()
{
    static const ReportColumns c({{26}, {26}, {40}, {8, true}});
    return c;
}

QString pageHeader(const QString& title, const QDateTime& now)
{
    const QString date = now.toString(QString::fromLatin1(kReportDateFormat));
    const QString time = now.toString(QString::fromLatin1(kReportTimeFormat));
    // Holds both the title block and the column captions, so both appear on every page; this
    // report sets no report header.
    QString html = QStringLiteral(
                       "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
                       "<tr><td width=\"70%\" style=\"font-size:14pt; font-weight:bold\">Parcelo Transmission Log</td>"
                       "<td width=\"30%\" align=\"right\">%1 %2</td></tr>"
                       "<tr><td style=\"font-size:12pt\">%3</td>"
                       "<td align=\"right\">Page %4 Of %5</td></tr></table>")
                       .arg(date, time, ReportText(title), QLatin1String(kPageNumberField),
                            QLatin1String(kPageCountField));
    html += QLatin1String(kSectionGap);
    html += columns().table({{ReportText(QStringLiteral("From ")), QStringLiteral("To"), QStringLiteral("Subject")}},
                            QStringLiteral("font-weight:bold; ") + QLatin1String(kRuleBelow));
    html += QLatin1String(kSectionGap);
    return html;
}

QString groupSection(const TransLogGroup& group)
{
    // A Null type shows as an empty heading.
    const QString type = group.type.isNull() ? QString() : group.type.toString();
    QString html = QStringLiteral("<p style=\"margin-top:0px; margin-bottom:2px; font-weight:bold\">%1&nbsp;&nbsp;&nbsp;%2</p>")
                       .arg(ReportText(type), ReportText(group.typeText));
    std::vector<QStringList> rows;
    rows.reserve(group.lines.size());
    for (const TransLogLine& line : group.lines)
        rows.push_back({ReportText(line.fromAddr), ReportText(line.toAddr), ReportText(line.subject),
                        ReportText(line.messageId)});
    html += columns().table(rows);
    // The count stands under the detail lines' second column, the type text under the subjects.
    html += columns().table({{QStringLiteral("Total Messages"), QString::number(group.lines.size()),
                              ReportText(group.typeText)}},
                            QStringLiteral("font-weight:bold; ") + QLatin1String(kRuleAbove));
    html += QLatin1String(kSectionGap);
    return html;
}

}  // namespace

// All rows are read before any HTML is built, so a read failure returns an empty document and no
// partial body.
BuiltReport BuildTransLogReport(QSqlDatabase db, const QString& title, const QDateTime& now)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromLatin1(kTransLogQuery)))
        return {{}, SqlFailure(q.lastError())};
    std::vector<TransLogGroup> groups;
    while (q.next()) {
        const QVariant type = q.value(4);
        const QVariant transDate = q.value(3);
        // The ORDER BY puts equal keys next to each other, so a new group starts whenever type or
        // date differs from the last group. For example, rows typed 0, 0, 1 with one date give
        // groups of two and one line.
        if (groups.empty() || groups.back().type != type || groups.back().transDate != transDate)
            groups.push_back({type, transDate, q.value(6).toString(), {}});
        groups.back().lines.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                       q.value(5).toString()});
    }
    // Tells a failed step apart from the end of the rows.
    if (q.lastError().isValid())
        return {{}, SqlFailure(q.lastError())};

    ReportDocument report;
    report.caption = QString::fromLatin1(kTransLogCaption);
    report.pageHeader = pageHeader(title, now);
    for (const TransLogGroup& group : groups)
        report.body += groupSection(group);
    // Always appended, so an empty log still prints the page header and this line.
    report.body += QLatin1String("<p style=\"margin-top:8px; font-weight:bold\">*** End Of Report</p>");
    report.font = DefaultReportFont();
    report.pageLayout = DefaultReportPageLayout();
    return {report, Status::success()};
}

Status WriteTransLogPdf(QSqlDatabase db, const QString& title, const QDateTime& now, const QString& pdfPath)
{
    // A failed build returns before WriteReportPdf, so nothing is written at pdfPath.
    const BuiltReport built = BuildTransLogReport(std::move(db), title, now);
    if (!built.result.ok())
        return built.result;
    return WriteReportPdf(built.document, pdfPath);
}

}  // namespace parcelo
