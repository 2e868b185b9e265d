#pragma once

#include <QSqlDatabase>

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
// exactly as a row left at 1 would be; the sent mark's commit syncs it).
class DeferredSync {
public:
    explicit DeferredSync(QSqlDatabase db);
    ~DeferredSync();
    DeferredSync(const DeferredSync&) = delete;
    DeferredSync& operator=(const DeferredSync&) = delete;

private:
    QSqlDatabase m_db;
};

}  // namespace parcelo
