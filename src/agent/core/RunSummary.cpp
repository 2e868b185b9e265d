#include "agent/core/RunSummary.h"

#include "common/database/DbValues.h"

#include <algorithm>

namespace parcelo {

QString RunSummaryText(const RunCounters& c)
{
    // A session broken after reading but before committing can leave fewer
    // committed messages than free ones: no received count is shown below 0.
    const qint64 toReceive = std::max<qint64>(0, c.intMsgCount - c.intNotSystemCount);
    const qint64 received = std::max<qint64>(0, c.intDeletedCount - c.intNotSystemCount);
    return QStringLiteral("Messages To Receive \t") + SignedDecimal(toReceive) +
           QStringLiteral("\r\nMessages Received   \t") + SignedDecimal(received) +
           QStringLiteral("\r\nMessages To Send    \t") + SignedDecimal(c.intOutMail) +
           QStringLiteral("\r\nMessages Sent       \t\t") + SignedDecimal(c.intMailSent) + QStringLiteral("\r\n");
}

}  // namespace parcelo
