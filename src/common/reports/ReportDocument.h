#pragma once

#include "common/status/Status.h"

#include <QFont>
#include <QPageLayout>
#include <QString>

#include <utility>

class QPagedPaintDevice;

namespace parcelo {

// Markers that a report section may carry where the page's number and the
// page count belong; they are replaced page by page when the report is painted.
// Sections build every data value through ReportText, which escapes "<", so a
// stored text can never forge a marker.
inline constexpr const char* kPageNumberField = "<!--page-->";
inline constexpr const char* kPageCountField = "<!--pages-->";

// A paged report as sections of rich text (the HTML subset QTextDocument reads).
// Page 1 starts with the report header, then every page has the page header
// and as much of the body as fits; the body (group headers, detail lines,
// group footers and the report footer) flows from page to page, a line never
// split across two pages. Each section is laid out over the full width of the
// device's printable area.
struct ReportDocument {
    QString caption;       // the preview window's caption
    QString reportHeader;  // once, on top of page 1; may be empty
    QString pageHeader;    // on top of every page (below the report header on page 1); may be empty
    QString body;
    QFont font;            // the text's font wherever a section names none
    QPageLayout pageLayout;
};

// A report together with the outcome of reading its rows: on failure the
// document is empty.
struct [[nodiscard]] BuiltReport {
    ReportDocument document;
    Status result;
};

// The page layout reports are made for: A4 portrait, 15 mm margins.
[[nodiscard]] QPageLayout DefaultReportPageLayout();
// The reports' font: Arial, or the metric twin fontconfig puts in its place.
[[nodiscard]] QFont DefaultReportFont();

// How reports print the date and the time of their making: the same in every
// locale, since sites in different countries exchange them.
inline constexpr const char* kReportDateFormat = "yyyy-MM-dd";
inline constexpr const char* kReportTimeFormat = "HH:mm:ss";

// A stored text as report text: "<", "&" and the like escaped, line breaks kept.
[[nodiscard]] QString ReportText(const QString& value);

// Lays the report out for `device`'s page layout and resolution and paints
// its pages, or only those in the device's page ranges when it has any. Fails
// when the painter cannot start on the device (a printer or file that cannot
// be opened) or when the headers leave no room for the body on a page.
// Needs a QGuiApplication (fonts); without one it fails instead of painting.
Status PaintReport(const ReportDocument& report, QPagedPaintDevice& device);

// Writes the report as a PDF file at `path` in the report's own page layout;
// a file already there is replaced only when the whole report has been written.
Status WriteReportPdf(const ReportDocument& report, const QString& path);

}  // namespace parcelo
