#pragma once

#include "common/status/Status.h"

#include <QSqlDatabase>
#include <QString>

namespace parcelo {

// The pack number: 5 characters, each "0"-"9" or "A"-"Z", counting in base 36
// (0-9, then A-Z; the rightmost character moves fastest): 00001, ..., 00009,
// 0000A, ..., 0000Z, 00010, ..., ZZZZZ, then 00001 again. "00000" is never
// handed out. The last number handed out is MailSettings.OutMailCount of row 1.

// The number after `stored` (the counter as stored, any case). Empty or blank:
// "00001". Shorter than 5 characters: the trimmed text is padded with leading
// zeros ("12" counts on as "00012"). Of a longer text the first 5 characters
// count. Characters are stepped from the right by their code: "/" to "8" step
// to the next code and stop, "9" becomes "A" and stops, "@" to "Y" step to the
// next code and stop, "Z" becomes "0" and carries, anything below "/" becomes
// "A" and carries, anything else (":" to "?", above "Z") stays and carries.
[[nodiscard]] QString NextPackNumber(const QString& stored);

// The archive of a packed file: `outMailPrfx`, the pack number, "." and
// `attExtention` as stored, or "z00" when it is blank ("ACM0000B.z00").
[[nodiscard]] QString ArchiveName(const QString& outMailPrfx, const QString& packNumber, const QString& attExtention);

struct PackNumberResult {
    QString number;  // empty when the counter could not be read or stored
    Status status;
};

// The stored counter.
class PackNumberStore {
public:
    explicit PackNumberStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // NextPackNum: reads the counter, hands out the next number and stores it
    // as the last one used, in one transaction. A number is used up when it is
    // handed out, whether or not a message follows.
    [[nodiscard]] PackNumberResult NextPackNum() const;

private:
    QSqlDatabase m_db;
};

}  // namespace parcelo
