#include "agent/sending/PackNumber.h"

#include "common/database/Durability.h"
#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace parcelo {
namespace {

constexpr int kWidth = 5;

}  // namespace

QString NextPackNumber(const QString& stored)
{
    const QString upper = stored.toUpper();
    if (upper.trimmed().isEmpty())
        return QStringLiteral("00001");
    QString digits = upper.size() < kWidth ? upper.trimmed().rightJustified(kWidth, QLatin1Char('0')) : upper.left(kWidth);

    for (qsizetype i = kWidth - 1; i >= 0; --i) {
        const char16_t c = digits.at(i).unicode();
        if ((c >= u'/' && c <= u'8') || (c >= u'@' && c <= u'Y')) {
            digits[i] = QChar(c + 1);
            break;
        }
        if (c == u'9') {
            digits[i] = QLatin1Char('A');
            break;
        }
        if (c == u'Z')
            digits[i] = QLatin1Char('0');
        else if (c < u'/')
            digits[i] = QLatin1Char('A');
        // Any other character stays; the count moves one place left.
    }
    return digits == QLatin1String("00000") ? QStringLiteral("00001") : digits;
}

QString ArchiveName(const QString& outMailPrfx, const QString& packNumber, const QString& attExtention)
{
    const QString extension = attExtention.trimmed().isEmpty() ? QStringLiteral("z00") : attExtention;
    return outMailPrfx + packNumber + QLatin1Char('.') + extension;
}

PackNumberResult PackNumberStore::NextPackNum() const
{
    QSqlDatabase db = m_db;
    // Lost in a power cut, the counter steps back to a number whose archive, if
    // one was written, is still in the outgoing mail folder, and packing skips a
    // taken name; the message queued under the number syncs the counter with it.
    const DeferredSync deferred(db);
    if (!db.transaction())
        return {{}, SqlFailure(db.lastError(), QStringLiteral("Cannot begin the transaction"))};
    auto fail = [&db](Status failure) {
        db.rollback();
        return PackNumberResult{{}, std::move(failure)};
    };
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT OutMailCount FROM MailSettings WHERE id = 1")))
        return fail(SqlFailure(q.lastError()));
    if (!q.next())
        return fail(Status::failure(-1, QStringLiteral("The settings row 1 is missing: no pack number")));
    const QString number = NextPackNumber(q.value(0).toString());
    q.finish();
    if (!q.prepare(QStringLiteral("UPDATE MailSettings SET OutMailCount = ? WHERE id = 1")))
        return fail(SqlFailure(q.lastError()));
    q.addBindValue(number);
    if (!q.exec())
        return fail(SqlFailure(q.lastError()));
    if (!db.commit())
        return fail(SqlFailure(db.lastError(), QStringLiteral("Cannot store the pack number")));
    return {number, Status::success()};
}

}  // namespace parcelo
