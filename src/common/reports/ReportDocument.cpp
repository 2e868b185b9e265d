#include "common/reports/ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace parcelo {
namespace {

// Reports are laid out at this resolution whatever the device, so that on the
// same paper a report breaks into the same pages in the preview, on the printer
// and in a PDF; the painter scales to the device's own resolution.
constexpr int kLayoutDpi = 600;
// Page fields change the page count only by a digit's width; more rounds than
// this would mean the layout does not settle.
constexpr int kMaxLayoutRounds = 4;

QString withPageFields(QString section, int page, int pageCount)
{
    section.replace(QLatin1String(kPageNumberField), QString::number(page));
    section.replace(QLatin1String(kPageCountField), QString::number(pageCount));
    return section;
}

// A paint device that only fixes the resolution the text is measured at.
QImage& layoutDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(kLayoutDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

std::unique_ptr<QTextDocument> layOutSection(const QString& html, const QFont& font, qreal width)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->documentLayout()->setPaintDevice(&layoutDevice());
    doc->setUseDesignMetrics(true);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    doc->setHtml(html);
    doc->setTextWidth(width);
    return doc;
}

qreal sectionHeight(const QString& html, const QFont& font, qreal width)
{
    return html.isEmpty() ? 0.0 : layOutSection(html, font, width)->size().height();
}

// The vertical extents of the document's text lines, overlapping ones merged
// (the cells of one table row), in document order.
std::vector<std::pair<qreal, qreal>> occupiedBands(const QTextDocument& doc)
{
    std::vector<std::pair<qreal, qreal>> lines;
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const qreal top = layout->blockBoundingRect(block).top();
        const QTextLayout* text = block.layout();
        for (int i = 0; text && i < text->lineCount(); ++i) {
            const QRectF line = text->lineAt(i).rect();
            lines.emplace_back(top + line.top(), top + line.bottom());
        }
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::pair<qreal, qreal>> bands;
    for (const auto& line : lines) {
        if (!bands.empty() && line.first < bands.back().second)
            bands.back().second = std::max(bands.back().second, line.second);
        else
            bands.push_back(line);
    }
    return bands;
}

// One page's share of the body: [top, bottom) in body coordinates.
struct BodySlice {
    qreal top = 0;
    qreal bottom = 0;
};

// Cuts the body into pages of the given heights (the first page's differs),
// never through a line unless a single line is taller than a page.
std::vector<BodySlice> cutIntoPages(const QTextDocument& body, qreal firstHeight, qreal otherHeight)
{
    const qreal end = body.size().height();
    const auto bands = occupiedBands(body);
    std::vector<BodySlice> pages;
    qreal top = 0;
    do {
        const qreal limit = top + (pages.empty() ? firstHeight : otherHeight);
        qreal bottom = std::min(limit, end);
        if (limit < end) {
            const auto cut = std::find_if(bands.begin(), bands.end(),
                                          [&](const auto& band) { return band.first < limit && limit < band.second; });
            if (cut != bands.end() && cut->first > top)
                bottom = cut->first;
        }
        pages.push_back({top, bottom});
        top = bottom;
    } while (top < end);
    return pages;
}

// The report laid out for one printable area, in layout units.
class LaidOutReport {
public:
    LaidOutReport(const ReportDocument& report, QSizeF area) : m_report(report), m_area(area) {}

    Status layOut()
    {
        int pageCount = 1;
        for (int round = 0; round < kMaxLayoutRounds; ++round) {
            m_reportHeaderHeight = sectionHeight(withPageFields(m_report.reportHeader, 1, pageCount), m_report.font,
                                                 m_area.width());
            m_pageHeaderHeight = sectionHeight(withPageFields(m_report.pageHeader, pageCount, pageCount),
                                               m_report.font, m_area.width());
            const qreal first = m_area.height() - m_reportHeaderHeight - m_pageHeaderHeight;
            const qreal other = m_area.height() - m_pageHeaderHeight;
            if (first < minimumBodyHeight())
                return Status::failure(-1, QStringLiteral("The report's headers leave no room for its lines on a page"));
            m_body = layOutSection(withPageFields(m_report.body, 1, pageCount), m_report.font, m_area.width());
            m_pages = cutIntoPages(*m_body, first, other);
            if (int(m_pages.size()) == pageCount)
                return Status::success();
            pageCount = int(m_pages.size());
        }
        return Status::failure(-1, QStringLiteral("The report's page count does not settle"));
    }

    [[nodiscard]] int pageCount() const { return int(m_pages.size()); }

    // Paints page `index` (from 0) with the painter in layout units at the area's top left.
    void paintPage(QPainter& painter, int index) const
    {
        const int page = index + 1;
        qreal y = 0;
        if (index == 0 && !m_report.reportHeader.isEmpty()) {
            paintSection(painter, withPageFields(m_report.reportHeader, page, pageCount()), y, m_reportHeaderHeight);
            y += m_reportHeaderHeight;
        }
        if (!m_report.pageHeader.isEmpty()) {
            paintSection(painter, withPageFields(m_report.pageHeader, page, pageCount()), y, m_pageHeaderHeight);
            y += m_pageHeaderHeight;
        }
        // The text layout draws every line that touches the clip, even one that
        // only starts at its bottom edge: pulled in by a hair, the clip keeps a line
        // at a cut off the neighbouring page (where a PDF would still carry its text).
        const BodySlice& slice = m_pages.at(index);
        const qreal hair = 1;
        painter.save();
        painter.translate(0, y - slice.top);
        m_body->drawContents(&painter, QRectF(0, slice.top + hair, m_area.width(), slice.bottom - slice.top - 2 * hair));
        painter.restore();
    }

private:
    // A page must hold at least two lines of the report's font.
    [[nodiscard]] qreal minimumBodyHeight() const { return 2 * sectionHeight(QStringLiteral("X"), m_report.font, m_area.width()); }

    void paintSection(QPainter& painter, const QString& html, qreal y, qreal height) const
    {
        const auto doc = layOutSection(html, m_report.font, m_area.width());
        painter.save();
        painter.translate(0, y);
        doc->drawContents(&painter, QRectF(0, 0, m_area.width(), height));
        painter.restore();
    }

    const ReportDocument& m_report;
    QSizeF m_area;
    qreal m_reportHeaderHeight = 0;
    qreal m_pageHeaderHeight = 0;
    std::unique_ptr<QTextDocument> m_body;
    std::vector<BodySlice> m_pages;
};

// Text layout and PDF output need the fonts a QGuiApplication provides; a
// plain QCoreApplication would end in a crash inside Qt instead of an error.
Status guiApplicationPresent()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Status::failure(-1, QStringLiteral("Reports need a QGuiApplication for their fonts"));
    return Status::success();
}

}  // namespace

QPageLayout DefaultReportPageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

QFont DefaultReportFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9);
    return font;
}

QString ReportText(const QString& value)
{
    QString text = value.toHtmlEscaped();
    text.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    text.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return text;
}

Status PaintReport(const ReportDocument& report, QPagedPaintDevice& device)
{
    if (Status r = guiApplicationPresent(); !r.ok())
        return r;
    const qreal scaleX = qreal(device.logicalDpiX()) / kLayoutDpi;
    const qreal scaleY = qreal(device.logicalDpiY()) / kLayoutDpi;
    if (scaleX <= 0 || scaleY <= 0)
        return Status::failure(-1, QStringLiteral("The device has no resolution"));
    LaidOutReport laidOut(report, QSizeF(device.width() / scaleX, device.height() / scaleY));
    if (Status r = laidOut.layOut(); !r.ok())
        return r;

    const QPageRanges ranges = device.pageRanges();
    QPainter painter;
    if (!painter.begin(&device))
        return Status::failure(-1, QStringLiteral("The report cannot be printed on this device"));
    painter.scale(scaleX, scaleY);
    bool first = true;
    for (int index = 0; index < laidOut.pageCount(); ++index) {
        if (!ranges.isEmpty() && !ranges.contains(index + 1))
            continue;
        if (!first && !device.newPage()) {
            painter.end();
            return Status::failure(-1, QStringLiteral("The device refused page %1 of the report").arg(index + 1));
        }
        first = false;
        laidOut.paintPage(painter, index);
    }
    if (!painter.end())
        return Status::failure(-1, QStringLiteral("The report could not be finished on this device"));
    return Status::success();
}

Status WriteReportPdf(const ReportDocument& report, const QString& path)
{
    if (Status r = guiApplicationPresent(); !r.ok())
        return r;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(-1, QStringLiteral("%1: %2").arg(path, file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(report.pageLayout);
        writer.setTitle(report.caption);
        writer.setCreator(QStringLiteral("Parcelo"));
        if (Status r = PaintReport(report, writer); !r.ok()) {
            file.cancelWriting();
            return r;
        }
    }
    if (!file.commit())
        return Status::failure(-1, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return Status::success();
}

}  // namespace parcelo
