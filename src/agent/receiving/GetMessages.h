#pragma once

#include "agent/receiving/InMailMarkers.h"
#include "agent/receiving/clsInMail.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace parcelo {

class PopComponent;
class Run;

// Handles every message the POP3 component holds after a retrieval of contents,
// in server order: system mail is stored (with commit marker -1), other mail only
// counted, and every handled message is appended to `colInMail` marked for
// deletion. A system message that cannot be stored is neither appended nor
// marked: it stays on the server for the next run. A message in
// `storedEarlier` is already stored: it is not stored again, only marked for
// deletion under its existing row. Sets intMsgCount and intNotSystemCount.
// False after an error that ended the walk; the component has then been aborted
// and the messages handled before keep their marks.
[[nodiscard]] bool GetMessages(Run& run, PopComponent& pop, QList<clsInMail>& colInMail,
                               const QHash<QString, StoredCopy>& storedEarlier);

// True when the subject, blanks on both ends removed, opens with the six-character
// prefix (case-sensitive); a prefix of another length never matches.
[[nodiscard]] bool IsSystemMail(const QString& subject, const QString& systemMailPrefix);

// The message's own date from its Date header, in local time; kZeroDate when it
// cannot be read as a date.
[[nodiscard]] QDateTime ParseDateSent(const QString& dateHeader);

}  // namespace parcelo
