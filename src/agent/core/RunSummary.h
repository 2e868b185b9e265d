#pragma once

#include "agent/core/RunSteps.h"

#include <QString>

namespace parcelo {

inline constexpr const char* kSummaryTitle = "Parcelo Report";

// The counters of one run, read by the summary.
struct RunCounters {
    qint16 intOutMail = 0;         // messages loaded for sending
    qint16 intMsgCount = 0;        // messages on the POP3 server when their contents were read
    qint16 intNotSystemCount = 0;  // messages of this run that were not system mail
    qint16 intDeletedCount = 0;    // received messages whose server deletion was committed
    qint16 intMailSent = 0;        // messages marked sent

    [[nodiscard]] static RunCounters of(const ReceivingCounts& in, const SendingCounts& out)
    {
        return {out.intOutMail, in.intMsgCount, in.intNotSystemCount, in.intDeletedCount, out.intMailSent};
    }
};

// The four lines of the summary box; the last count follows two tabs.
[[nodiscard]] QString RunSummaryText(const RunCounters& counters);

}  // namespace parcelo
