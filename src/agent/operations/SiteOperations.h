#pragma once

#include "agent/core/RunLogSink.h"

#include <QString>

#include <cstdio>

namespace parcelo {

// The agent's starts that are no exchange run. Both read the database without
// writing to it and take no site lock, so they may run beside a run.

// How long each request of the connection check may stay unanswered.
inline constexpr int kCheckTimeoutMs = 30000;

// `parcelo --check`: logs in to the site's servers (ConnectionCheck) and
// writes the report to `out`. Needs a Qt application; runs its own event loop.
// Exit status: 0 every checked server passed, 3 one failed, 1 the database or
// the settings cannot be read (told on `err`).
[[nodiscard]] int RunSiteCheck(const QString& siteDir, const Clock& clock, std::FILE* out = stdout,
                               std::FILE* err = stderr);

// `parcelo --status [--json]`: the site's state (SiteState) on `out`, as text
// or JSON. Exit status 0, or 1 when the database cannot be read (told on `err`).
[[nodiscard]] int RunSiteStatus(const QString& siteDir, bool json, const Clock& clock, std::FILE* out = stdout,
                                std::FILE* err = stderr);

}  // namespace parcelo
