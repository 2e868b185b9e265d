#include "agent/core/Purge.h"

namespace parcelo {

void PurgeOldMessages(QSqlDatabase, RunLogSink&, const QDateTime&)
{
    // Nothing is purged: every message is kept.
}

}  // namespace parcelo
