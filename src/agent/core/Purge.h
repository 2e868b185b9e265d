#pragma once

#include "agent/core/RunLogSink.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace parcelo {

// Removes old processed messages and their files at start-up; `now` sets the cut-offs.
void PurgeOldMessages(QSqlDatabase db, RunLogSink& log, const QDateTime& now);

}  // namespace parcelo
