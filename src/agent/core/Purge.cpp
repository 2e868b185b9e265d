#include "agent/core/Purge.h"

namespace parcelo {

void PurgeOldMessages(Run&)
{
    // Nothing is purged yet: the purge of old messages arrives with its own change.
}

}  // namespace parcelo
