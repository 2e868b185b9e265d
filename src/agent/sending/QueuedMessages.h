#pragma once

#include "common/status/Status.h"

#include <QSqlDatabase>
#include <QString>

namespace parcelo {

// A yes-or-no question to the outbound tables; `status` says when it could not be asked.
struct Answer {
    bool yes = false;
    Status status;
};

// What packaging asks the outbound tables before it writes into OutMailDir and
// when it settles a claim left by a broken run. Attachment paths are compared
// without the blanks around them, as the sender reads them.
class QueuedMessages {
public:
    explicit QueuedMessages(QSqlDatabase db) : m_db(std::move(db)) {}

    // Whether the message `id` has the attachment `path`.
    [[nodiscard]] Answer hasAttachment(qint32 id, const QString& path) const;
    // Whether the message `id` exists with this sender, recipient and subject.
    [[nodiscard]] Answer isMessage(qint32 id, const QString& from, const QString& to, const QString& subject) const;
    // Whether a message not yet sent (status 0 or 1) attaches `path`: its file must not be replaced.
    [[nodiscard]] Answer waitsToSend(const QString& path) const;
    // Whether any message attaches `path`.
    [[nodiscard]] Answer isAttached(const QString& path) const;

private:
    [[nodiscard]] Answer ask(const QString& sql, std::initializer_list<QVariant> values) const;

    QSqlDatabase m_db;
};

}  // namespace parcelo
