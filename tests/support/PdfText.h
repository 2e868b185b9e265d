#pragma once

#include <QString>
#include <QStringList>

namespace parcelo::test {

// The text of each page of a PDF as pdftotext (poppler-utils) lays it out,
// every line with its runs of blanks shrunk to one and empty lines dropped.
// Fails the test when pdftotext does not run or does not end within its bound.
[[nodiscard]] QStringList PdfPages(const QString& pdfPath);

}  // namespace parcelo::test
