#pragma once

#include "common/status/Status.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace parcelo {

// The record of a site's last run, kept as JSON in Parcelo.lastrun in the site
// folder (not in log/: a run that fails at start-up makes no log folder):
// written whole (through a temporary file and a rename) when a run ends, so a
// reader sees the previous record or the new one, never a part. A run killed before its
// end leaves the previous record; the site lock tells that a run is going.
struct LastRunRecord {
    QDateTime start;
    QDateTime end;
    int exitStatus = 0;  // the agent's exit status (see ExitStatusMeaning)
};

[[nodiscard]] QString LastRunPath(const QString& siteDir);
// Writes the record.
[[nodiscard]] Status RecordLastRun(const QString& siteDir, const LastRunRecord& record);
// Nothing when no run has been recorded or the record cannot be read.
[[nodiscard]] std::optional<LastRunRecord> ReadLastRun(const QString& siteDir);

// What an exit status of the agent says, for people: "normal", "start-up
// failed", ...; "unknown" for a number the agent does not give.
[[nodiscard]] QString ExitStatusMeaning(int exitStatus);

}  // namespace parcelo
