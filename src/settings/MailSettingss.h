#pragma once

#include "common/database/Database.h"
#include "settings/MailSettings.h"

#include <QSqlDatabase>
#include <QString>

#include <span>
#include <vector>

namespace parcelo {

// The outcome of a store operation. A failure carries the database's (or the
// value conversion's) number and description, and the operation it came from
// as the site folder followed by ".MailSettings.Load", ".Add", ".Update" or
// ".Remove".
struct [[nodiscard]] StoreStatus {
    Status status;
    QString source;  // empty when ok

    [[nodiscard]] bool ok() const { return status.ok(); }
};

// The settings rows as records, in the order loaded, each under the key made of
// its id and "K" (id 7: "7K"). The store writes through the program's shared
// connection, which belongs to the program: the store never closes it.
//
// Values enter the statements bound. The Variant fields go into their integer
// columns as whole numbers: a number or a text of one is written as that
// number, an empty field or a text of blanks as Null (which the agent reads as
// 0), anything else fails the write with "Type mismatch" (13) and a number
// beyond the column's range with "Overflow" (6), before anything is written.
class MailSettingss {
public:
    MailSettingss(QSqlDatabase db, const QString& siteDir);
    MailSettingss(const MailSettingss&) = delete;
    MailSettingss& operator=(const MailSettingss&) = delete;

    // Empties the store, then reads "SELECT * FROM MailSettings " + the clause.
    // A non-empty `WhereClause` is first turned into "WHERE " + clause, in the
    // caller's variable too. A Null in any text column but AttExtention fails
    // the load with "Invalid use of Null" (94), keeping the rows read before it;
    // a Null AttExtention reads as empty text, a Null SendOnly as True.
    StoreStatus Load(QString& WhereClause);
    StoreStatus Load();
    // Inserts `Mail` as a new row (the database picks its id, 1 in an empty
    // table), sets its id and files it under its key.
    StoreStatus Add(MailSettings& Mail);
    // Writes every field of `Mail` to the row of its id; no such row writes
    // nothing and is no error. `Mail` is filed under its key either way.
    StoreStatus Update(const MailSettings& Mail);
    // Deletes the row of `Mail`'s id and drops its key.
    StoreStatus Remove(const MailSettings& Mail);

    [[nodiscard]] int Count() const { return static_cast<int>(m_items.size()); }
    // The record at `position` counting from 1, or nullptr.
    [[nodiscard]] const MailSettings* Item(int position) const;
    // The record filed under `key` ("7K"), or nullptr.
    [[nodiscard]] const MailSettings* Item(const QString& key) const;
    // Every record in order, for walking them all.
    [[nodiscard]] std::span<const MailSettings> NextItem() const { return m_items; }

    // The key a record is filed under.
    [[nodiscard]] static QString KeyOf(const MailSettings& Mail);

private:
    void file(const MailSettings& Mail);
    void unfile(const QString& key);
    [[nodiscard]] StoreStatus failure(const char* operation, const Status& error) const;

    QSqlDatabase m_db;
    QString m_siteDir;
    QString m_tableName = QStringLiteral("MailSettings");
    std::vector<MailSettings> m_items;
};

}  // namespace parcelo
