#pragma once

#include <QSqlDatabase>

#include <chrono>

namespace parcelo {

// Every connection opened by OpenSiteDatabase syncs each commit (write-ahead
// log, synchronous FULL): a committed row survives a killed process and a
// power loss alike. While a DeferredSync lives, commits on its connection are
// not synced (synchronous NORMAL); they still survive a killed process, and the
// next synced commit on the same file makes them durable too, since it syncs
// the log they were appended to.
//
// Only for rows whose loss in a power cut harms nothing until a later synced
// commit that depends on them: rows received in a POP3 session before the
// QUIT marks (the marks' commit syncs them before the QUIT goes out), or the
// hand-over mark of an outgoing message (a row back at status 0 is sent again,
// exactly as a row left at 1 would be; a synced sent mark syncs it), most sent
// marks (see SyncPacer), the pack counter (see NextPackNum).
class DeferredSync {
public:
    explicit DeferredSync(QSqlDatabase db);
    ~DeferredSync();
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

private:
    QSqlDatabase m_db;
};

// Paces the syncs of a series of commits that may each be deferred: one is due
// at least every `interval` (counted from start()), so a power cut undoes at
// most that much of the series. For marks whose loss only repeats work that is
// recognised downstream: an outgoing message marked sent goes again under the
// same Message-ID, and the receiving site deletes the copy it already holds.
class SyncPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit SyncPacer(std::chrono::milliseconds interval) : m_interval(interval) {}

    void start(Clock::time_point now) { m_lastSync = now; }
    [[nodiscard]] bool due(Clock::time_point now) const { return now - m_lastSync >= m_interval; }
    void synced(Clock::time_point now) { m_lastSync = now; }

private:
    std::chrono::milliseconds m_interval;
    Clock::time_point m_lastSync;
};

}  // namespace parcelo
