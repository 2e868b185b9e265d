#pragma once

#include "agent/sending/clsOutMail.h"

#include <QString>

namespace parcelo {

// The Message-ID (without angle brackets) a queued row is sent with. It is made
// from the row's identity alone (its id, when it was prepared and the sender's
// domain), so a row sent again after a broken run carries the same id and the
// receiver can tell the repeat from a new message.
[[nodiscard]] QString OutMailMessageId(const clsOutMail& mail);

}  // namespace parcelo
