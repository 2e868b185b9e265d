/*
 * Shows a ReportDocument in a print preview. Each paint request from the dialog is answered by
 * PaintReport on the dialog's printer, which has been set to the report's own layout. A toolbar
 * action adds "Save as PDF". That action asks the replaceable path chooser for a file and writes
 * the report through WriteReportPdf.
 */
#include "common/reportview/ReportPreview.h"

#include <QAction>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrinter>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>

namespace parcelo {

ReportPreview::ReportPreview(ReportDocument report, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(std::move(report))
{
    setWindowTitle(m_report.caption);
    // The printer starts in the report's layout, so the preview pages match what savePdf writes.
    printer()->setPageLayout(m_report.pageLayout);
    printer()->setDocName(m_report.caption);
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        const Status painted = PaintReport(m_report, *target);
        if (!painted.ok()) {
            // Not from inside the paint request: the preview is still drawing.
            QTimer::singleShot(0, this, [this, painted] {
                QMessageBox::warning(this, m_report.caption,
                                     QStringLiteral("The report could not be printed: ") + painted.description());
            });
        }
    });

    // The default chooser proposes the caption as the file name, inside the user's documents
    // folder.
    m_choosePdfPath = [this] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"),
                                            folder + QLatin1Char('/') + m_report.caption + QStringLiteral(".pdf"),
                                            QStringLiteral("PDF files (*.pdf)"));
    };
    // The Save action is added only when the dialog's toolbar is found.
    if (QToolBar* toolbar = findChild<QToolBar*>()) {
        QAction* save = toolbar->addAction(QStringLiteral("Save as PDF"), this, &ReportPreview::saveAsPdf);
        save->setObjectName(QStringLiteral("actionSavePdf"));
        save->setToolTip(QStringLiteral("Save the report as a PDF file"));
    }
}

Status ReportPreview::savePdf(const QString& path) const
{
    return WriteReportPdf(m_report, path);
}

void ReportPreview::saveAsPdf()
{
    const QString path = m_choosePdfPath();
    if (path.isEmpty())
        return;
    const Status saved = savePdf(path);
    // Here the warning can be shown at once, since this runs from a toolbar click and not from a
    // paint request.
    if (!saved.ok())
        QMessageBox::warning(this, m_report.caption,
                             QStringLiteral("The report could not be saved: ") + saved.description());
}

}  // namespace parcelo
