#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/components/PopMessage.h"
#include "agent/receiving/InMailMarkers.h"
#include "agent/receiving/ReceivedFiles.h"
#include "agent/receiving/UnstorableMessages.h"
#include "agent/receiving/clsInMail.h"
#include "common/database/Durability.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace parcelo {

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

// What became of one message.
struct MessageIntake {
    // Stored (or stored already, set aside, not system mail): to be deleted from
    // the server. False: it stays there for the next run.
    bool handled = false;
    // Handled: as the session keeps it, DeleteFlag kDue.
    HandledMessage mail;
};

// GetMessages, one message at a time: the session hands each message over as
// soon as the component has parsed it, so that nothing of a message but its ids
// and flags outlives its handling. System mail is stored (with commit marker -1), other
// mail only counted, and every handled message is marked for deletion. A
// system message that cannot be stored (its files could not be written, its row
// not inserted) goes to UnstorableMessages: it stays on the server, or, failed
// often enough, is set aside and deleted. A message in `storedEarlier` is
// stored already: it is not stored again, only marked for deletion under its
// existing row.
//
// The rows stored while an object lives are committed without a sync
// (DeferredSync): they are uncommitted until MarkQuitSent, whose synced commit
// makes them durable before the QUIT. So it must be gone before that commit.
class GetMessages {
public:
    // `storedEarlier` must outlive the object. `serverUids`: the unique ids the
    // server listed. `setAsideFolder`: where messages that can never be stored are copied.
    GetMessages(IntakeContext intake, const QHash<QString, StoredCopy>& storedEarlier, const QSet<QString>& serverUids,
                const QString& setAsideFolder);
    GetMessages(const GetMessages&) = delete;
    GetMessages& operator=(const GetMessages&) = delete;

    // Handles the message at server `position` of `count`; `text` gives its
    // text as received, asked for only when it is to be set aside or compared.
    [[nodiscard]] MessageIntake take(const PopMessage& message, int position, int count,
                                     const UnstorableMessages::TextSource& text);
    // Handled messages that were not system mail.
    [[nodiscard]] qint16 intNotSystemCount() const { return m_notSystem; }

private:
    // Stores a system message; its failure says why it could not be.
    [[nodiscard]] Status store(const PopMessage& message, clsInMail& mail);

    IntakeContext m_intake;
    const QHash<QString, StoredCopy>& m_storedEarlier;
    DeferredSync m_deferred;
    ReceivedFiles m_received;
    UnstorableMessages m_unstorable;
    qint16 m_notSystem = 0;
};

// True when the subject, blanks on both ends removed, opens with the six-character
// prefix (case-sensitive); a prefix of another length never matches.
[[nodiscard]] bool IsSystemMail(const QString& subject, const QString& systemMailPrefix);

// The message's own date from its Date header (see ReadMailDate), in local
// time; kZeroDate when it cannot be read as a date or falls outside the years
// 1 to 9999 in local time.
[[nodiscard]] QDateTime ParseDateSent(const QString& dateHeader);

}  // namespace parcelo
