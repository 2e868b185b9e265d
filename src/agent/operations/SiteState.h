#pragma once

#include "agent/operations/LastRun.h"
#include "agent/operations/SiteLock.h"
#include "common/status/Status.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace parcelo {

// One message as the status lists it.
struct MessageAge {
    qint32 id = 0;
    QString address;      // the recipient of a sent message, the sender of a received one
    QString subject;
    QDateTime date;       // prepared, sent or received; invalid when the row has none
    qint64 ageSeconds = -1;  // now - date; -1 when the date is unknown
};

// Messages of one kind: how many there are, and the oldest of them, oldest first.
struct MessageGroup {
    qint64 count = 0;
    std::vector<MessageAge> oldest;  // at most kListedMessages
};

// A site's state at a glance, gathered without a run.
struct SiteState {
    // Each group lists at most this many messages; `count` tells the rest.
    static constexpr int kListedMessages = 50;

    QString siteDir;
    QDateTime now;
    std::optional<SiteLockHolder> running;  // a run is going now
    std::optional<LastRunRecord> lastRun;
    MessageGroup queued;                 // OutMail status 0 (or 1, left by a broken run): waiting to be sent
    MessageGroup sentUnconfirmed;        // data messages sent (status 2) whose acknowledgement has not come
    MessageGroup receivedUndistributed;  // InMail status 0: stored, not yet handled by distribution
    // Received messages that could not be stored (InMailUnstored): left on the
    // server and tried again by the next run, and set aside into the site's
    // SetAside folder after failing too many runs.
    qint64 receivedNotStored = 0;
    qint64 receivedSetAside = 0;
};

// Fills the three message groups and the counts of received messages not
// stored from the site's database (read-only
// statements only); ages are counted to `now`. A statement that fails ends the
// reading with its failure.
[[nodiscard]] Status ReadMessageGroups(QSqlDatabase db, const QDateTime& now, SiteState& state);

// The state as people read it, one fact per line.
[[nodiscard]] QString SiteStateText(const SiteState& state);
// The state as one JSON document, for monitoring (dates in ISO 8601 with their UTC offset).
[[nodiscard]] QByteArray SiteStateJson(const SiteState& state);

// "45 s", "12 min", "3 h 05 min", "2 d 04 h".
[[nodiscard]] QString AgeText(qint64 seconds);

}  // namespace parcelo
