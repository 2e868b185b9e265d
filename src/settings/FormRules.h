#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace parcelo {

// The items of the report-mode list, in AppMode order: "Standard" (0),
// "Full report" (1), "Unattended" (2).
[[nodiscard]] const QStringList& ReportModes();

// The item a stored AppMode selects, or -1 (no selection) for any other value.
[[nodiscard]] int ReportModeIndex(const QVariant& appMode);

// The AppMode a report-mode text sets; a text that is none of the items,
// compared case-sensitively, sets none and leaves AppMode as it was.
[[nodiscard]] std::optional<int> ReportModeOf(const QString& text);

// Whether the zip file extension field may be left with `text`: not when its
// text without surrounding blanks is longer than 3 characters, and not when it
// is exactly empty or exactly one blank. Two blanks pass: the rule is literal.
[[nodiscard]] bool IsAcceptedAttExtention(const QString& text);

// The box shown for a rejected extension.
inline constexpr const char* kAttExtentionRejected =
    "The lengh of this field can't be empty or exceed of 3 charachters";

}  // namespace parcelo
