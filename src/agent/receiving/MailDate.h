#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace parcelo {

// The instant a Date header names, in UTC, read as mailers write it: the
// current form ("Sat, 05 Dec 2026 15:30:00 +0100") and the obsolete ones a
// reader must still accept: a named zone (UT, GMT, the North American
// EST/EDT/CST/CDT/MST/MDT/PST/PDT, a military letter or another name, which
// count as UTC), a two-digit year (below 50 in 20xx, from 50 in 19xx) or a
// three-digit one (1900 + n), no seconds, no day name, comments in
// parentheses anywhere, a day name that does not match the date. Nothing when
// the text is not a date of that form or names an impossible one (30 Feb,
// 24:00).
[[nodiscard]] std::optional<QDateTime> ReadMailDate(const QString& text);

}  // namespace parcelo
