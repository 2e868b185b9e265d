#include "agent/sending/Sending.h"

#include "agent/core/Run.h"
#include "agent/sending/OutMailStore.h"
#include "agent/sending/SmtpSession.h"
#include "common/database/DbValues.h"

#include <limits>

namespace parcelo {

int Sending::LoadOutMail()
{
    LoadedQueue loaded = OutMailStore(m_run.database()).LoadOutMail();
    if (!loaded.result.ok) {
        m_run.WriteLog(QStringLiteral("Error During LoadOutMail ") + SignedDecimal(loaded.result.error.number));
        m_run.WriteLog(loaded.result.error.description);
        m_run.ReportFailure();
        loaded.messages.clear();
    }
    // The run counts its queue in 16 bits; what does not fit waits for the next run.
    constexpr size_t kMostPerRun = std::numeric_limits<qint16>::max();
    if (loaded.messages.size() > kMostPerRun)
        loaded.messages.resize(kMostPerRun);
    const int count = static_cast<int>(loaded.messages.size());
    m_session.setQueue(std::move(loaded.messages));
    return count;
}

bool Sending::ConnectSMTP()
{
    return m_session.ConnectSMTP();
}

}  // namespace parcelo
