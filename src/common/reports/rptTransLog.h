#pragma once

#include "common/reports/ReportDocument.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

inline constexpr const char* kTransLogCaption = "Transmission Log";

// rptTransLog, the transaction log report: every row of tblTransLogHeader
// (the messages this run sent, received or confirmed), grouped by type and
// transaction date, which is one group per type since a run stamps every row
// with its start. Groups come in type order, rows in the order they were
// logged. Each page carries "Parcelo Transmission Log", `title` (the
// CompanyName setting), `now` as date and time, "Page n Of m" and the column
// captions; each group its type and type text ("Sent Out", "Received",
// "Confirmed") and a footer "Total Messages" with its count; the report ends
// with "*** End Of Report".
[[nodiscard]] BuiltReport BuildTransLogReport(QSqlDatabase db, const QString& title, const QDateTime& now);

// Builds the report and writes it as a PDF at `pdfPath`; no display needed,
// but a QGuiApplication (QT_QPA_PLATFORM=offscreen will do). On failure
// nothing is left at `pdfPath` that was not there before.
Status WriteTransLogPdf(QSqlDatabase db, const QString& title, const QDateTime& now, const QString& pdfPath);

}  // namespace parcelo
