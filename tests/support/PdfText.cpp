/*
 * Runs pdftotext with -layout, writing to stdout, and splits the output into pages at form feeds.
 * Each page is then normalised line by line, so tests can compare text without caring about column
 * spacing.
 */
#include "support/PdfText.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace parcelo::test {

QStringList PdfPages(const QString& pdfPath)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    // A start failure, the 30 s timeout, a crash or a nonzero exit each add a non-fatal gtest
    // failure and yield an empty list.
    if (!pdftotext.waitForFinished(30000) || pdftotext.exitStatus() != QProcess::NormalExit ||
        pdftotext.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdfPath.toStdString() << ": "
                      << pdftotext.readAllStandardError().toStdString() << pdftotext.errorString().toStdString();
        return {};
    }
    // For example, "A\fB\f" splits into "A", "B" and an empty tail, which the next step drops.
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();  // the form feed after the last page
    for (QString& page : pages) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            // A line such as "  Total    12  " becomes "Total 12"; lines of only whitespace are
            // dropped.
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        }
        page = lines.join(QLatin1Char('\n'));
    }
    return pages;
}

}  // namespace parcelo::test
