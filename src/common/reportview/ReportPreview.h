#pragma once

#include "common/reports/ReportDocument.h"

#include <QPrintPreviewDialog>

#include <functional>

namespace parcelo {

// The window a report is shown in: its pages as they will print, a printer
// dialog behind "Print", and "Save as PDF" beside it. Modeless when shown with
// show(); captioned with the report's caption.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    explicit ReportPreview(ReportDocument report, QWidget* parent = nullptr);

    [[nodiscard]] const ReportDocument& report() const { return m_report; }

    // Writes the report as a PDF at `path`, in the report's own page layout.
    Status savePdf(const QString& path) const;

    // Asks where "Save as PDF" writes; an empty answer cancels. A file dialog
    // unless replaced (tests answer without a dialog).
    void setPdfPathChooser(std::function<QString()> chooser) { m_choosePdfPath = std::move(chooser); }

private:
    void saveAsPdf();

    ReportDocument m_report;
    std::function<QString()> m_choosePdfPath;
};

}  // namespace parcelo
