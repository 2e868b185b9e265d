#pragma once

#include "agent/core/RunLogSink.h"
#include "agent/receiving/SetAsideFolder.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace parcelo {

// The bounded rule for a received message that cannot be stored (its files
// cannot be written, its row cannot be inserted): left on the server it would
// be fetched and fail again in every run, and could fill the mailbox.
//
// Table InMailUnstored counts, by the message's unique id, the runs that
// failed to store it, with the last reason and the dates. Below
// kSetAsideAfterRuns failed runs the message stays on the server and is tried
// again. At that run it is set aside: its text, exactly as received, is
// copied into the SetAside folder (SetAsideFolder), and only once that copy is
// on the disk may the message be deleted from the server; the row keeps the
// copy's path. A message stored after all loses its row. A copy that cannot be
// made leaves the message on the server, to be tried again.
//
// The path is recorded before the copy is written, so whatever moment a run
// breaks at, the next one finds the copy under that path (whole, or not yet
// there) and never makes a second one.
class UnstorableMessages {
public:
    static constexpr int kSetAsideAfterRuns = 3;

    // The text of the message being handled, read from its start; null when
    // there is none to read.
    using TextSource = std::function<std::unique_ptr<QIODevice>()>;

    // Failures are logged to `log`; `clock` dates the rows and names the copies.
    UnstorableMessages(QSqlDatabase db, const QString& setAsideFolder, RunLogSink& log, Clock clock);

    // Reads the table (a handful of rows at most): once per session, before its
    // first message. The failures of a message no longer among `serverUids`
    // (someone else took it off the server) are forgotten; the rows of copies
    // set aside stay as their record.
    void load(const QSet<QString>& serverUids);

    // True when the message at `position` (unique id `uid`) was set aside
    // already by a session whose QUIT did not take effect, and `text` is that
    // very message: it is to be deleted from the server without being stored. Logged.
    [[nodiscard]] bool setAsideEarlier(int position, const QString& uid, const TextSource& text);
    // The message has been stored: the runs that failed it are forgotten.
    void stored(const QString& uid);
    // The message could not be stored because of `reason`: this run's failure
    // is counted and the message stays on the server, or, at the
    // kSetAsideAfterRuns-th failed run, is set aside. True when it has been set
    // aside (its copy is on the disk): it is to be deleted from the server. Logs
    // what became of it either way.
    [[nodiscard]] bool failed(int position, const QString& uid, const QString& reason, const TextSource& text);

private:
    struct Record {
        int failedRuns = 0;
        QString setAsidePath;  // empty until a copy is chosen
    };

    // Adds this run's failure to the row of `uid`; the runs counted, 0 when that cannot be recorded (logged).
    [[nodiscard]] int countFailure(const QString& uid, const QString& reason);
    // Makes the copy (recording its path first); the path, or why not.
    [[nodiscard]] Status setAside(const QString& uid, QIODevice& text, QString& path);
    void logError(const Status& failure);

    QSqlDatabase m_db;
    SetAsideFolder m_folder;
    RunLogSink& m_log;
    Clock m_clock;
    QHash<QString, Record> m_records;
};

}  // namespace parcelo
