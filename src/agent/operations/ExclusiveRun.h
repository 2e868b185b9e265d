#pragma once

#include "agent/core/RunLogSink.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace parcelo {

// Runs one exchange run of the site while holding its SiteLock, and records
// its start, end and exit status as the site's last run.
//
// A second start while a run of the site is going ends at once: one line on
// `err` naming the site and the run that holds it, and the exit status
// ExitStatus::AlreadyRunning; `run` is not called and the last run's record
// is left as it is. A lock that cannot be taken at all (the site folder is
// missing or not writable) is told the same way and gives StartupFailed.
// Returns `run`'s exit status otherwise.
[[nodiscard]] int RunExclusively(const QString& siteDir, const Clock& clock, const std::function<int()>& run,
                                 std::FILE* err = stderr);

}  // namespace parcelo
