/*
 * Loads, adds, updates and removes rows of the mail settings table, and keeps the loaded records
 * in memory, keyed by id followed by K. Load fills the list from a SELECT through the record's
 * setters, failing on a Null in a required text column. Add and Update first bind every written
 * column through kWritten, and fail before any SQL runs when a number cannot fit its column. Each
 * successful write refiles the record so the list follows the table. Every failure carries the
 * site directory and the operation name.
 */
#include "settings/MailSettingss.h"

#include "common/database/SqlStatus.h"

#include "common/database/DbValues.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>
#include <optional>

namespace parcelo {
namespace {

constexpr int kOverflow = 6;
constexpr int kTypeMismatch = 13;
constexpr int kInvalidUseOfNull = 94;

Status queryError(const QSqlQuery& q)
{
    return SqlFailure(q.lastError());
}

// A column of a row as the setters take it.
class Row {
public:
    // The query is held by reference, so a Row reads whatever row its query is on and must not
    // outlive it.
    explicit Row(const QSqlQuery& q) : m_q(q), m_record(q.record()) {}

    [[nodiscard]] QVariant value(const char* column) const
    {
        const QVariant v = m_q.value(m_record.indexOf(QString::fromLatin1(column)));
        // A typed null becomes an empty Variant, so callers need to test only isValid.
        return v.isNull() ? QVariant() : v;
    }

    // The column as text; Null has no text.
    [[nodiscard]] std::optional<QString> text(const char* column) const
    {
        const QVariant v = value(column);
        if (!v.isValid())
            return std::nullopt;
        return v.toString();
    }

private:
    const QSqlQuery& m_q;
    QSqlRecord m_record;
};

// A Variant field as its integer column takes it, or the reason it cannot.
struct ColumnValue {
    QVariant value;
    std::optional<Status> error;
};

// Null or blank text writes Null. Otherwise the trimmed text must be a whole number within [min,
// max]. For example, for OutRmvDays "400" gives 400, "40000" fails as past 32767, and "4.5" fails
// as not a whole number.
ColumnValue wholeNumber(const QVariant& field, const char* column, qint64 min, qint64 max)
{
    if (!field.isValid() || field.isNull())
        return {QVariant(), std::nullopt};
    const QString text = field.toString().trimmed();
    if (text.isEmpty())
        return {QVariant(), std::nullopt};
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        return {{}, Status::failure(kTypeMismatch, QStringLiteral("Type mismatch: %1 takes a whole number, not \"%2\"")
                                                     .arg(QString::fromLatin1(column), field.toString()))};
    if (n < min || n > max)
        return {{}, Status::failure(kOverflow, QStringLiteral("Overflow: %1 takes a number from %2 to %3, not %4")
                                                 .arg(QString::fromLatin1(column))
                                                 .arg(min)
                                                 .arg(max)
                                                 .arg(n))};
    return {n, std::nullopt};
}

ColumnValue text(const QString& value)
{
    // Texts go in as texts even when empty: a Null text column would stop the next load.
    return {value.isNull() ? QString(QLatin1String("")) : value, std::nullopt};
}

constexpr qint64 kInt16Min = std::numeric_limits<qint16>::min();
constexpr qint64 kInt16Max = std::numeric_limits<qint16>::max();
constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min();
constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();

// Every column Add and Update write (all but id and ArchiveYN, which the
// editor does not show), with the value a record gives it.
struct WrittenColumn {
    const char* name;
    ColumnValue (*value)(const MailSettings&);
};

// The order here sets both the column list and the bind order of INSERT and UPDATE; bind and
// writtenNames walk it the same way.
const WrittenColumn kWritten[] = {
    {"CommUserName", [](const MailSettings& m) { return text(m.CommUserName()); }},
    {"CommUserPassword", [](const MailSettings& m) { return text(m.CommUserPassword()); }},
    {"CommAttachDir", [](const MailSettings& m) { return text(m.CommAttachDir()); }},
    {"CommSMTP", [](const MailSettings& m) { return text(m.CommSMTP()); }},
    {"CommPOP3", [](const MailSettings& m) { return text(m.CommPOP3()); }},
    {"DefMailAddr", [](const MailSettings& m) { return text(m.DefMailAddr()); }},
    {"SystemMailPrfx", [](const MailSettings& m) { return text(m.SystemMailPrfx()); }},
    {"OutMailCount", [](const MailSettings& m) { return text(m.OutMailCount()); }},
    {"OutMailDir", [](const MailSettings& m) { return text(m.OutMailDir()); }},
    {"OutMailPrfx", [](const MailSettings& m) { return text(m.OutMailPrfx()); }},
    {"OutRmvDays", [](const MailSettings& m) { return wholeNumber(m.OutRmvDays(), "OutRmvDays", kInt16Min, kInt16Max); }},
    {"InRmvDays", [](const MailSettings& m) { return wholeNumber(m.InRmvDays(), "InRmvDays", kInt16Min, kInt16Max); }},
    {"InSysMailDir", [](const MailSettings& m) { return text(m.InSysMailDir()); }},
    {"ZipPswd", [](const MailSettings& m) { return text(m.ZipPswd()); }},
    {"CompanyName", [](const MailSettings& m) { return text(m.CompanyName()); }},
    {"AppMode", [](const MailSettings& m) { return wholeNumber(m.AppMode(), "AppMode", kInt32Min, kInt32Max); }},
    {"AttExtention", [](const MailSettings& m) { return text(m.AttExtention()); }},
    {"SendOnly", [](const MailSettings& m) { return ColumnValue{m.SendOnly() ? kTrue : kFalse, std::nullopt}; }},
};

// The record's values in the order of kWritten, or the first that cannot be written.
struct BoundRecord {
    QVariantList values;
    std::optional<Status> error;
};

// Stops at the first failing column in kWritten order, so a bad OutRmvDays is the one reported
// even when AppMode is also bad.
BoundRecord bind(const MailSettings& m)
{
    BoundRecord out;
    for (const WrittenColumn& c : kWritten) {
        ColumnValue v = c.value(m);
        if (v.error)
            return {{}, v.error};
        out.values << v.value;
    }
    return out;
}

// For example, the suffix " = ?" gives "CommUserName = ?" and so on for UPDATE's SET list; an
// empty suffix gives the bare names for INSERT.
QStringList writtenNames(const QString& suffix)
{
    QStringList names;
    for (const WrittenColumn& c : kWritten)
        names << QString::fromLatin1(c.name) + suffix;
    return names;
}

// The text columns a load reads before and after the purge days; a Null in
// any of them fails the load.
using TextSetter = void (MailSettings::*)(const QString&);
struct TextColumn {
    const char* name;
    TextSetter set;
};

const TextColumn kTextsBeforeDays[] = {
    {"CommUserName", &MailSettings::setCommUserName},   {"CommUserPassword", &MailSettings::setCommUserPassword},
    {"CommAttachDir", &MailSettings::setCommAttachDir}, {"CommSMTP", &MailSettings::setCommSMTP},
    {"CommPOP3", &MailSettings::setCommPOP3},           {"DefMailAddr", &MailSettings::setDefMailAddr},
    {"SystemMailPrfx", &MailSettings::setSystemMailPrfx}, {"OutMailCount", &MailSettings::setOutMailCount},
    {"OutMailDir", &MailSettings::setOutMailDir},       {"OutMailPrfx", &MailSettings::setOutMailPrfx},
};
const TextColumn kTextsAfterDays[] = {
    {"InSysMailDir", &MailSettings::setInSysMailDir},
    {"ZipPswd", &MailSettings::setZipPswd},
    {"CompanyName", &MailSettings::setCompanyName},
};

// Sets the columns in order. On a Null it stops with the column name and the row's id in the
// message, leaving the record partly filled, and Load then returns without filing it.
std::optional<Status> setTexts(const Row& row, std::span<const TextColumn> columns, MailSettings& m)
{
    for (const TextColumn& c : columns) {
        const std::optional<QString> value = row.text(c.name);
        if (!value)
            return Status::failure(kInvalidUseOfNull, QStringLiteral("Invalid use of Null: the column %1 of the settings row %2 is empty")
                                                        .arg(QString::fromLatin1(c.name))
                                                        .arg(m.id()));
        (m.*c.set)(*value);
    }
    return std::nullopt;
}

// SendOnly is False for a stored 0 and for Null, as the agent runs the site:
// read as True, a Null would turn the site send-only at the next save without
// the operator touching the box. Anything else is True.
bool sendOnlyFlag(const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull())
        return false;
    bool isNumber = false;
    const qlonglong n = stored.toString().trimmed().toLongLong(&isNumber);
    // For example, a stored 0 or "0" gives False, while 1, -1 or "Y" give True.
    return !(stored.isValid() && isNumber && n == 0);
}

}  // namespace

MailSettingss::MailSettingss(QSqlDatabase db, const QString& siteDir) : m_db(std::move(db)), m_siteDir(siteDir) {}

QString MailSettingss::KeyOf(const MailSettings& Mail)
{
    // For example, id 12 gives the key "12K".
    return QString::number(Mail.id()) + QLatin1Char('K');
}

StoreStatus MailSettingss::Load()
{
    // An empty clause selects every row.
    QString none;
    return Load(none);
}

StoreStatus MailSettingss::Load(QString& WhereClause)
{
    // The caller's string is rewritten in place with WHERE in front, so it comes back changed.
    if (!WhereClause.isEmpty())
        WhereClause = QStringLiteral("WHERE ") + WhereClause;
    // The list is emptied before the query runs, so a failed load leaves it empty or holding only
    // the rows read before the failure.
    m_items.clear();

    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM ") + m_tableName + QLatin1Char(' ') + WhereClause))
        return failure("Load", queryError(q));
    while (q.next()) {
        const Row row(q);
        MailSettings m;
        // The setters compare against a fresh record's defaults, so a loaded record reports
        // IsDirty unless every value equals its default.
        m.setId(row.value("id").toInt());
        if (const auto error = setTexts(row, kTextsBeforeDays, m))
            return failure("Load", *error);
        // The purge days are taken as stored, Null included; they are checked only when written,
        // in wholeNumber.
        m.setOutRmvDays(row.value("OutRmvDays"));
        m.setInRmvDays(row.value("InRmvDays"));
        if (const auto error = setTexts(row, kTextsAfterDays, m))
            return failure("Load", *error);
        m.setAppMode(row.value("AppMode"));
        // Unlike the other texts, a Null AttExtention is taken as empty text rather than failing
        // the load.
        m.setAttExtention(row.text("AttExtention").value_or(QString()));
        m.setSendOnly(sendOnlyFlag(row.value("SendOnly")));
        // file replaces any record already under the same key, so when ids repeat, the last row
        // read is the one kept.
        file(m);
    }
    return {};
}

StoreStatus MailSettingss::Add(MailSettings& Mail)
{
    // Binding runs before the statement is prepared, so a value that cannot be written sends
    // nothing to the database.
    const BoundRecord values = bind(Mail);
    if (values.error)
        return failure("Add", *values.error);
    QStringList marks;
    for (qsizetype i = 0; i < values.values.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(m_db);
    // %2 and %3 list the same number of names and marks, one for each entry of kWritten.
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(m_tableName, writtenNames({}).join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        return failure("Add", queryError(q));
    for (const QVariant& v : values.values)
        q.addBindValue(v);
    if (!q.exec())
        return failure("Add", queryError(q));
    // The new row's id comes from the driver's last insert id and is stored in the caller's record
    // before it is filed.
    Mail.setId(q.lastInsertId().toInt());
    file(Mail);
    return {};
}

StoreStatus MailSettingss::Update(const MailSettings& Mail)
{
    const BoundRecord values = bind(Mail);
    if (values.error)
        return failure("Update", *values.error);
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE id = ?")
                       .arg(m_tableName, writtenNames(QStringLiteral(" = ?")).join(QStringLiteral(", ")))))
        return failure("Update", queryError(q));
    for (const QVariant& v : values.values)
        q.addBindValue(v);
    // The id binds to the last mark, after all the SET values.
    q.addBindValue(Mail.id());
    if (!q.exec())
        return failure("Update", queryError(q));
    // Refiling puts the updated record at the end of the list, so later records shift down one
    // position.
    unfile(KeyOf(Mail));
    file(Mail);
    return {};
}

StoreStatus MailSettingss::Remove(const MailSettings& Mail)
{
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(m_tableName)))
        return failure("Remove", queryError(q));
    q.addBindValue(Mail.id());
    if (!q.exec())
        return failure("Remove", queryError(q));
    // A DELETE that matches no row still succeeds, and the cached copy under this key, if any, is
    // dropped.
    unfile(KeyOf(Mail));
    return {};
}

const MailSettings* MailSettingss::Item(int position) const
{
    // Positions count from 1. For example, with 3 records, positions 1 to 3 return a record while
    // 0 or 4 return null.
    if (position < 1 || position > Count())
        return nullptr;
    return &m_items[static_cast<size_t>(position - 1)];
}

const MailSettings* MailSettingss::Item(const QString& key) const
{
    for (const MailSettings& m : m_items) {
        if (KeyOf(m) == key)
            return &m;
    }
    return nullptr;
}

void MailSettingss::file(const MailSettings& Mail)
{
    // A stale record under the same key (its row deleted behind the store's
    // back and the id handed out again) gives way to the new one.
    unfile(KeyOf(Mail));
    m_items.push_back(Mail);
}

void MailSettingss::unfile(const QString& key)
{
    std::erase_if(m_items, [&](const MailSettings& m) { return KeyOf(m) == key; });
}

StoreStatus MailSettingss::failure(const char* operation, const Status& error) const
{
    // For example, site directory "North" and the operation Add give "North.MailSettings.Add".
    return {error, m_siteDir + QStringLiteral(".MailSettings.") + QString::fromLatin1(operation)};
}

}  // namespace parcelo
