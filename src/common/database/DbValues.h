#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace parcelo {

// Booleans as stored and held in memory.
inline constexpr int kTrue = -1;
inline constexpr int kFalse = 0;

// Dates are stored as local-time text in this form, so that text order is time order.
inline constexpr const char* kDbDateFormat = "yyyy-MM-dd HH:mm:ss";

[[nodiscard]] QString ToDbDate(const QDateTime& when);
// Null for empty or unparsable text.
[[nodiscard]] QDateTime FromDbDate(const QVariant& stored);

// The "single-space-signed decimal" of log lines and the summary: " 3", "-3".
[[nodiscard]] QString SignedDecimal(qint64 value);

}  // namespace parcelo
