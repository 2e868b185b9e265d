/*
 * Runs g_mime_init at most once per process, even when several threads call it first.
 */
#include "agent/components/GMimeSupport.h"

#include <mutex>

namespace parcelo {

void EnsureGMimeInitialized()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace parcelo
