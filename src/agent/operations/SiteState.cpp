/*
 * Gathers a site's state for the status start and renders it in two forms. ReadMessageGroups runs,
 * through readGroup, one count query and one capped, oldest-first list query for each of three
 * message groups. It then counts the rows of InMailUnstored when that table exists. SiteStateText
 * and SiteStateJson format the same SiteState: the text through appendGroup and AgeText, the JSON
 * through groupJson and isoDate. Reading only fills the struct, and formatting touches no
 * database.
 */
#include "agent/operations/SiteState.h"

#include "agent/core/SystemSubject.h"
#include "common/database/DbValues.h"
#include "common/database/SqlStatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace parcelo {
namespace {

// What one group is made of: the rows it counts and how its list reads them.
struct GroupQuery {
    // Spliced into both statements of readGroup, and its ? placeholders are bound to the same
    // values each time, so the count and the list see the same rows.
    const char* from;        // FROM and WHERE, with its bound values below
    const char* columns;     // id, address, subject, date
    const char* dateColumn;  // the order, oldest first
};

// Queued: status 0, or 1 left by a run that broke off (the next queue load sends it again).
const GroupQuery kQueued{"FROM OutMail WHERE Status IN (0, 1)", "message_id, ToAddress, Subject, DatePrepared",
                         "DatePrepared"};
// Only data messages are ever confirmed: an acknowledgement gets no answer of its own.
const GroupQuery kSentUnconfirmed{"FROM OutMail WHERE Status = 2 AND substr(Subject, 7, 3) = ?",
                                  "message_id, ToAddress, Subject, DateSent", "DateSent"};
// Has no placeholders, so it is read with an empty value list.
const GroupQuery kReceivedUndistributed{"FROM InMail WHERE Status = 0", "message_id, Sender, Subject, DateReceived",
                                        "DateReceived"};

Status readGroup(QSqlDatabase db, const GroupQuery& query, const QVariantList& values, const QDateTime& now,
                 MessageGroup& group)
{
    // Forward-only, because each result is read once, in order.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto run = [&](const QString& sql) { return ExecBound(q, sql, values); };
    const QString from = QString::fromLatin1(query.from);
    if (Status s = run(QStringLiteral("SELECT count(*) ") + from); !s.ok())
        return s;
    // count(*) always gives one row; the 0 is a fallback only.
    group.count = q.next() ? q.value(0).toLongLong() : 0;
    // For kQueued this gives "SELECT message_id, ToAddress, Subject, DatePrepared FROM OutMail
    // WHERE Status IN (0, 1) ORDER BY DatePrepared, message_id LIMIT 50". message_id breaks ties
    // between equal dates, so the order stays stable.
    if (Status s = run(QStringLiteral("SELECT %1 %2 ORDER BY %3, message_id LIMIT %4")
                           .arg(QString::fromLatin1(query.columns), from, QString::fromLatin1(query.dateColumn))
                           .arg(SiteState::kListedMessages));
        !s.ok())
        return s;
    // Cleared so a group that is read twice does not keep rows from the earlier read.
    group.oldest.clear();
    while (q.next()) {
        MessageAge m;
        // The column positions follow GroupQuery::columns: id, address, subject, date.
        m.id = q.value(0).toInt();
        m.address = q.value(1).toString().trimmed();
        m.subject = q.value(2).toString().trimmed();
        m.date = FromDbDate(q.value(3));
        // Example: dated 10:00:00 with now at 10:02:30 gives 150. A date after `now` clamps to 0,
        // and an unreadable date gives -1.
        m.ageSeconds = m.date.isValid() ? std::max<qint64>(0, m.date.secsTo(now)) : -1;
        group.oldest.push_back(m);
    }
    return Status::success();
}

QString isoDate(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    // Shifted to a fixed offset equal to its own, so the ISO text carries that UTC offset
    // explicitly. An invalid date gives empty text here, while jsonDate turns it into null.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonValue jsonDate(const QDateTime& when)
{
    return when.isValid() ? QJsonValue(isoDate(when)) : QJsonValue(QJsonValue::Null);
}

QJsonObject groupJson(const MessageGroup& group, const char* addressName, const char* dateName)
{
    QJsonArray messages;
    for (const MessageAge& m : group.oldest) {
        messages.append(QJsonObject{{QStringLiteral("id"), m.id},
                                    {QString::fromLatin1(addressName), m.address},
                                    {QStringLiteral("subject"), m.subject},
                                    {QString::fromLatin1(dateName), jsonDate(m.date)},
                                    {QStringLiteral("ageSeconds"),
                                     m.ageSeconds < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(m.ageSeconds)}});
    }
    // The list is oldest first, so its front is the oldest message; an empty list gives null.
    const qint64 oldestAge = group.oldest.empty() ? -1 : group.oldest.front().ageSeconds;
    return {{QStringLiteral("count"), group.count},
            {QStringLiteral("oldestAgeSeconds"), oldestAge < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(oldestAge)},
            {QStringLiteral("messages"), messages}};
}

// A file no run has opened since the table came (schema version 5) has none of it.
Status readNotStored(QSqlDatabase db, SiteState& state)
{
    // Zeroed first so that a missing table, or a kind with no rows, reads as 0.
    state.receivedNotStored = 0;
    state.receivedSetAside = 0;
    if (!db.tables().contains(QStringLiteral("InMailUnstored")))
        return Status::success();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // GROUP BY 1 gives at most two rows: first column 1 for rows with a set-aside path, 0 for
    // those still tried again.
    if (!q.exec(QStringLiteral("SELECT SetAsidePath IS NOT NULL, count(*) FROM InMailUnstored GROUP BY 1")))
        return SqlFailure(q.lastError());
    while (q.next())
        (q.value(0).toInt() != 0 ? state.receivedSetAside : state.receivedNotStored) = q.value(1).toLongLong();
    return Status::success();
}

void appendGroup(QStringList& lines, const QString& title, const MessageGroup& group, const QString& direction)
{
    // Example: "Queued to send: 73", then one indented line for each listed message.
    lines << QStringLiteral("%1: %2").arg(title).arg(group.count);
    for (const MessageAge& m : group.oldest) {
        const QString age = m.ageSeconds < 0 ? QStringLiteral("age unknown") : AgeText(m.ageSeconds);
        // A width of -10 left-aligns the age in ten characters: "45 s" is padded to "45 s      ",
        // and "3 h 05 min" fills the width exactly.
        lines << QStringLiteral("  #%1  %2  %3 %4  %5").arg(m.id).arg(age, -10).arg(direction, m.address, m.subject);
    }
    // Example: a count of 73 with 50 listed adds "  ... and 23 more".
    if (group.count > static_cast<qint64>(group.oldest.size()))
        lines << QStringLiteral("  ... and %1 more").arg(group.count - static_cast<qint64>(group.oldest.size()));
}

}  // namespace

Status ReadMessageGroups(QSqlDatabase db, const QDateTime& now, SiteState& state)
{
    // The groups are read in this order; the first failure returns at once, and groups read before
    // it keep their values.
    if (Status s = readGroup(db, kQueued, {}, now, state.queued); !s.ok())
        return s;
    // kDataKind is compared with characters 7 to 9 of the subject (SQLite substr counts from 1),
    // so only data messages are counted.
    if (Status s = readGroup(db, kSentUnconfirmed, {QString::fromLatin1(kDataKind)}, now, state.sentUnconfirmed);
        !s.ok())
        return s;
    if (Status s = readGroup(db, kReceivedUndistributed, {}, now, state.receivedUndistributed); !s.ok())
        return s;
    return readNotStored(db, state);
}

QString AgeText(qint64 seconds)
{
    // The divisions truncate, and the smaller unit is zero-padded to two digits. Example: 3900 s
    // is 65 min, which gives "1 h 05 min"; 100800 s is 28 h, which gives "1 d 04 h".
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 d %2 h").arg(hours / 24).arg(hours % 24, 2, 10, QLatin1Char('0'));
}

QString SiteStateText(const SiteState& state)
{
    QStringList lines;
    lines << QStringLiteral("Site %1, %2").arg(state.siteDir, ToDbDate(state.now));
    // A pid above 0 means the holder has written its record; otherwise only the lock itself is
    // known.
    if (state.running) {
        lines << (state.running->pid > 0 ? QStringLiteral("Run going now: pid %1, since %2")
                                                .arg(state.running->pid)
                                                .arg(ToDbDate(state.running->since))
                                          : QStringLiteral("Run going now: just starting"));
    } else {
        lines << QStringLiteral("Run going now: none");
    }
    if (state.lastRun) {
        lines << QStringLiteral("Last run: ended %1 (started %2), exit status %3: %4")
                     .arg(ToDbDate(state.lastRun->end), ToDbDate(state.lastRun->start))
                     .arg(state.lastRun->exitStatus)
                     .arg(ExitStatusMeaning(state.lastRun->exitStatus));
    } else {
        lines << QStringLiteral("Last run: none recorded");
    }
    appendGroup(lines, QStringLiteral("Queued to send"), state.queued, QStringLiteral("to"));
    appendGroup(lines, QStringLiteral("Sent, not yet confirmed"), state.sentUnconfirmed, QStringLiteral("to"));
    appendGroup(lines, QStringLiteral("Received, not yet distributed"), state.receivedUndistributed,
                QStringLiteral("from"));
    lines << QStringLiteral("Received, could not be stored, tried again: %1").arg(state.receivedNotStored);
    lines << QStringLiteral("Received, could never be stored, set aside in SetAside/: %1").arg(state.receivedSetAside);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray SiteStateJson(const SiteState& state)
{
    // Unlike the text form, dates here use ISO 8601 with their offset rather than the database's
    // date text.
    QJsonObject json{{QStringLiteral("site"), state.siteDir}, {QStringLiteral("now"), isoDate(state.now)}};
    json.insert(QStringLiteral("running"),
                state.running ? QJsonValue(QJsonObject{{QStringLiteral("pid"), state.running->pid},
                                                       {QStringLiteral("since"), jsonDate(state.running->since)}})
                              : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("lastRun"),
                state.lastRun ? QJsonValue(QJsonObject{
                                    {QStringLiteral("start"), jsonDate(state.lastRun->start)},
                                    {QStringLiteral("end"), jsonDate(state.lastRun->end)},
                                    {QStringLiteral("exitStatus"), state.lastRun->exitStatus},
                                    {QStringLiteral("result"), ExitStatusMeaning(state.lastRun->exitStatus)}})
                              : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("queued"), groupJson(state.queued, "to", "prepared"));
    json.insert(QStringLiteral("sentUnconfirmed"), groupJson(state.sentUnconfirmed, "to", "sent"));
    json.insert(QStringLiteral("receivedUndistributed"), groupJson(state.receivedUndistributed, "from", "received"));
    // Plain counts; both are 0 when the InMailUnstored table does not exist.
    json.insert(QStringLiteral("receivedNotStored"), state.receivedNotStored);
    json.insert(QStringLiteral("receivedSetAside"), state.receivedSetAside);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

}  // namespace parcelo
