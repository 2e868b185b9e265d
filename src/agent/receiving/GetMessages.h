#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/receiving/InMailMarkers.h"
#include "agent/receiving/clsInMail.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

class PopComponent;

// What GetMessages stores into and reports to.
struct IntakeContext {
    QSqlDatabase db;
    RunLogSink& log;
    Clock clock;               // the time received, read once per stored message
    QString systemMailPrefix;  // the subject prefix of system mail
    // Where stored messages' files go: the component writes them elsewhere
    // (a private folder) and they are moved here once their row is stored.
    QString attachmentDir;
};

struct GetMessagesResult {
    bool completed = false;       // false after an error that ended the walk
    qint16 intMsgCount = 0;       // messages on the server, as the component counts them
    qint16 intNotSystemCount = 0; // handled messages that were not system mail
};

// Handles every message the POP3 component holds after a retrieval of contents,
// in server order: system mail is stored (with commit marker -1), other mail only
// counted, and every handled message is appended to `colInMail` marked for
// deletion. A system message that cannot be stored (its files could not be
// written, its row not inserted) is logged and neither appended nor marked: it
// stays on the server for the next run, and the walk goes on with the next one. A message in
// `storedEarlier` is already stored: it is not stored again, only marked for
// deletion under its existing row. After an error that ended the walk the
// component has been aborted and the messages handled before keep their marks.
[[nodiscard]] GetMessagesResult GetMessages(PopComponent& pop, const IntakeContext& intake,
                                            QList<clsInMail>& colInMail,
                                            const QHash<QString, StoredCopy>& storedEarlier);

// True when the subject, blanks on both ends removed, opens with the six-character
// prefix (case-sensitive); a prefix of another length never matches.
[[nodiscard]] bool IsSystemMail(const QString& subject, const QString& systemMailPrefix);

// The message's own date from its Date header (see ReadMailDate), in local
// time; kZeroDate when it cannot be read as a date or falls outside the years
// 1 to 9999 in local time.
[[nodiscard]] QDateTime ParseDateSent(const QString& dateHeader);

}  // namespace parcelo
