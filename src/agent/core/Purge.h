#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"

#include <QDateTime>
#include <QSqlDatabase>

namespace parcelo {

// Removes old messages at start-up, in this order, each message with its child
// rows and its attachment files:
//   1. received data messages handled by distribution (Status above 0) before
//      the day InRmvDays days before `now`;
//   2. received acknowledgements handled before the day 30 days before `now`;
//   3. sent data messages confirmed by their receiver (Status 3) and sent before
//      the day OutRmvDays days before `now`;
//   4. sent acknowledgements sent before the day 30 days before `now`.
// A day count of 0 or less switches its purge (1 or 3) off. The cut-off is
// strict and falls at midnight: with 1 day, what was handled at any time
// yesterday stays, what was handled the day before goes. A row without its date
// is never purged.
//
// Files go first, then the rows in one transaction: a run killed in between
// leaves rows whose files are (partly) gone, and the next purge selects them
// again and finishes; never a file that no row names. A file that a message
// which stays names too (an outgoing file copied under its own name is named
// again by the next message sending a file of that name) is left in place. A
// message whose attachment file cannot be deleted keeps its row, so that the
// next run deletes the file; the failure is logged, as is a statement that
// fails, and the purge goes on with its next step.
void PurgeOldMessages(QSqlDatabase db, const clsMailSettings& settings, RunLogSink& log, const QDateTime& now);

}  // namespace parcelo
