#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace parcelo {

// Cell styles that draw a report's rules: under the column captions, over a group's totals.
inline constexpr const char* kRuleBelow = "border-bottom:1px solid #000000";
inline constexpr const char* kRuleAbove = "border-top:1px solid #000000";
// A small gap between sections; an empty paragraph would take no room at all.
inline constexpr const char* kSectionGap = "<p style=\"font-size:4pt; margin:0px\">&nbsp;</p>";

// The columns of a report's lines. Captions in the page header and the detail
// lines in the body are separate tables laid out over the same width, so giving
// them the same columns keeps every caption over its column on every page.
class ReportColumns {
public:
    struct Column {
        int percent;              // share of the line's width
        bool alignRight = false;  // numbers
    };

    explicit ReportColumns(std::vector<Column> columns) : m_columns(std::move(columns)) {}

    // A table of these columns holding `rows`, each a list of report texts (see
    // ReportText), one per column; missing cells stay empty. `cellStyle` is CSS
    // for every cell, such as "font-weight:bold" or kRuleBelow.
    [[nodiscard]] QString table(const std::vector<QStringList>& rows, const QString& cellStyle = {}) const;

private:
    std::vector<Column> m_columns;
};

}  // namespace parcelo
