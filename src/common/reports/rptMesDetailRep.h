#pragma once

#include "common/reports/ReportDocument.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

inline constexpr const char* kMesDetailCaption = "Message Detail Report";

// rptMesDetailRep, the message detail report of one sent message: its report
// header has "Message Detail Report", `title` (the company name), `now` as
// date and time, and "Page n Of m"; every page the headings "From Address",
// "Attachment", "Line", "To Address"; then one detail line per row of OutMail
// left-joined with OutMailAttachment and OutMailMessage for `messageId`, so
// every attachment is paired with every text row (two attachments and three
// text rows give six lines); it ends with "*** End Of Report". An id with no
// OutMail row gives the headings and the end only.
[[nodiscard]] BuiltReport BuildMessageDetailReport(QSqlDatabase db, qint32 messageId, const QString& title,
                                                   const QDateTime& now);

}  // namespace parcelo
