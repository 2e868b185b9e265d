#pragma once

#include "common/status/Status.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace parcelo {

// A received row not yet handled by distribution (Status 0), with its attachments.
struct ReceivedMessage {
    qint32 messageId = 0;
    QString sender;   // as stored, trailing blank included
    QString subject;  // as stored
    bool faSent = false;
    // Distribution began on it in an earlier run and did not finish (DateProcessed
    // is set while Status is still 0): its files may be in place already.
    bool begun = false;
    // One entry per InMailAttachment row, as stored; a message without
    // attachments has one empty entry, as the joined row it is read from.
    QStringList attachments;
};

// One row of InFileLoc: a subject code and the folder its files go to.
struct Destination {
    QString mailPrfx;
    QString fileDir;
};

// The statements of distribution. Every value is bound; texts are stored as
// they come. A received row moves like this:
//
//   Status 0, DateProcessed empty   stored, not handled yet
//   Status 0, DateProcessed set     placing its files began (MarkBegun) and did not
//                                   finish (the run was interrupted, or its folder
//                                   could not take them): the next run places them
//                                   knowing some may be there already
//   Status 1 or 2                   handled (MarkHandled); 2: its acknowledgement
//                                   was queued first
//
// Rows stored and not yet sent off with a QUIT are never read here: their
// messages are still on the server. Rows whose deletion is in doubt are, like
// committed ones: they may be the only copy.
class DistributionStore {
public:
    explicit DistributionStore(QSqlDatabase db) : m_db(std::move(db)) {}

    // System mail in the order of the messages' own dates (undated first), then
    // of arrival; a message's attachments in stored order.
    [[nodiscard]] Status SystemMail(QList<ReceivedMessage>& messages) const;
    // Other mail in the order of arrival.
    [[nodiscard]] Status OtherMail(QList<ReceivedMessage>& messages) const;
    [[nodiscard]] Status Destinations(QList<Destination>& destinations) const;

    // A transaction log row of type 1 (received).
    [[nodiscard]] Status LogReceived(qint32 messageId, const QDateTime& runStart, const QString& sender,
                                     const QString& subject) const;
    // A transaction log row of type 2 (confirmation received) for `reference`.
    [[nodiscard]] Status LogConfirmation(qint32 messageId, const QDateTime& runStart, const QString& sender,
                                         const QString& reference) const;
    [[nodiscard]] Status MarkBegun(qint32 messageId, const QDateTime& now) const;
    [[nodiscard]] Status MarkHandled(qint32 messageId, int status, const QDateTime& now) const;
    // Confirms our sent data messages whose subject carries `reference` in
    // positions 10-17: status 3, received on `answered`. Only sent rows
    // (status 2) are confirmed: a row not yet sent must still go out, and one
    // confirmed earlier keeps the day of its first acknowledgement.
    [[nodiscard]] Status ConfirmSent(const QString& reference, const QDate& answered) const;

private:
    [[nodiscard]] Status readMessages(const QString& where, const QString& order, QList<ReceivedMessage>& messages) const;

    QSqlDatabase m_db;
};

// The folder of the first InFileLoc row whose code equals `strPrefix`, both
// without surrounding blanks and compared case-sensitively, itself without
// surrounding blanks; empty when no row has that code.
[[nodiscard]] QString getPathFromSubject(const QString& strPrefix, const QList<Destination>& rsPrefix);

}  // namespace parcelo
