/*
 * Builds the transmission log report from 150 logged rows, opens it in ReportPreview, and saves it
 * as a PDF through the preview's own toolbar action. The page count shown in the preview widget
 * must equal the number of pages in the saved file, and the first page must give that total. The
 * save dialog is replaced by a fixed path so the test runs without user input.
 */
#include "support/PdfText.h"
#include "common/reports/rptTransLog.h"
#include "common/reportview/ReportPreview.h"
#include "support/SiteFolder.h"

#include <QAction>
#include <QPrintPreviewWidget>

#include <gtest/gtest.h>

using parcelo::test::PdfPages;
using parcelo::test::SiteFolder;

namespace {

TEST(ReportPreview, ShowsEveryPageAndSavesThePdfFromItsToolbar)
{
    SiteFolder site;
    for (int id = 1; id <= 150; ++id)
        site.exec("INSERT INTO tblTransLogHeader (Message_id, type, TransDate, ToAddr, Subject) "
                  "VALUES (?, 0, '2026-12-05 15:30:00', 'partner@b.test', 'Package')",
                  {id});
    const parcelo::BuiltReport built =
        parcelo::BuildTransLogReport(site.db(), "Acme Freight", QDateTime(QDate(2026, 12, 5), QTime(15, 35, 52)));
    ASSERT_TRUE(built.result.ok());

    parcelo::ReportPreview preview(built.document);
    EXPECT_EQ(preview.windowTitle(), "Transmission Log");
    preview.show();
    auto* pages = preview.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(pages, nullptr);
    // Forces the widget to lay out its pages so that pageCount is filled in before it is compared.
    pages->updatePreview();

    const QString pdf = site.path("saved.pdf");
    // The chooser returns a fixed path in place of asking the user.
    preview.setPdfPathChooser([&] { return pdf; });
    // The save action is found by its object name, so that name must stay "actionSavePdf".
    auto* save = preview.findChild<QAction*>("actionSavePdf");
    ASSERT_NE(save, nullptr);
    save->trigger();
    const QStringList saved = PdfPages(pdf);
    ASSERT_GT(saved.size(), 1);
    EXPECT_EQ(pages->pageCount(), saved.size());
    EXPECT_TRUE(saved[0].contains(QStringLiteral("Page 1 Of %1").arg(saved.size())));
    preview.close();
}

}  // namespace
