#pragma once

#include "common/reports/ReportDocument.h"

#include <QSqlError>

namespace parcelo {

// A failed read of a report's rows, with SQLite's result code as its number.
[[nodiscard]] inline ReportResult ReportReadFailure(const QSqlError& error)
{
    bool numeric = false;
    const int number = error.nativeErrorCode().toInt(&numeric);
    return ReportResult::failure(numeric ? number : -1, error.text());
}

}  // namespace parcelo
