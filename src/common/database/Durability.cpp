#include "common/database/Durability.h"

#include <QSqlQuery>

namespace parcelo {

DeferredSync::DeferredSync(QSqlDatabase db) : m_db(std::move(db))
{
    // A failure leaves the connection syncing every commit: slower, never less safe.
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

DeferredSync::~DeferredSync()
{
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous = FULL"));
}

}  // namespace parcelo
