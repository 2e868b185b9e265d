#include "common/database/Schema.h"

#include "common/database/SqlStatus.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <span>

namespace parcelo {
namespace {

// Version 1: every table both programs use. Dates are local-time text
// "yyyy-MM-dd HH:mm:ss"; Booleans are -1 (True) and 0 (False).
const char* const kVersion1[] = {
    R"(CREATE TABLE MailSettings (
        id               INTEGER PRIMARY KEY,
        CommUserName     TEXT,
        CommUserPassword TEXT,
        CommAttachDir    TEXT,
        CommSMTP         TEXT,
        CommPOP3         TEXT,
        DefMailAddr      TEXT,
        SystemMailPrfx   TEXT,
        OutMailCount     TEXT,
        OutMailDir       TEXT,
        OutMailPrfx      TEXT,
        OutRmvDays       INTEGER,
        InRmvDays        INTEGER,
        InSysMailDir     TEXT,
        ZipPswd          TEXT,
        AppMode          INTEGER,
        AttExtention     TEXT,
        CompanyName      TEXT,
        SendOnly         INTEGER,
        ArchiveYN        INTEGER NOT NULL DEFAULT 0))",
    R"(CREATE TABLE InFileLoc (
        id       INTEGER PRIMARY KEY,
        MailPrfx TEXT,
        FileDir  TEXT))",
    R"(CREATE TABLE OutFileLoc (
        id      INTEGER PRIMARY KEY,
        FileDir TEXT,
        FileExt TEXT,
        EMail   TEXT,
        Active  INTEGER))",
    R"(CREATE TABLE InMail (
        message_id    INTEGER PRIMARY KEY,
        MessageNumber INTEGER,
        Sender        TEXT,
        Subject       TEXT,
        UID           TEXT,
        Status        INTEGER,
        DateReceived  TEXT,
        System        INTEGER,
        datesent      TEXT,
        DateProcessed TEXT,
        FASent        INTEGER NOT NULL DEFAULT 0,
        OutBoundYN    INTEGER))",
    R"(CREATE TABLE InMailMessage (
        message_id INTEGER NOT NULL REFERENCES InMail(message_id) ON DELETE CASCADE,
        header     INTEGER,
        line       TEXT))",
    R"(CREATE TABLE InMailAttachment (
        message_id INTEGER NOT NULL REFERENCES InMail(message_id) ON DELETE CASCADE,
        attachment TEXT))",
    R"(CREATE TABLE OutMail (
        message_id   INTEGER PRIMARY KEY,
        FromAddress  TEXT,
        ToAddress    TEXT,
        Subject      TEXT,
        DatePrepared TEXT,
        System       INTEGER,
        Status       INTEGER NOT NULL DEFAULT 0,
        DateSent     TEXT,
        DateReceived TEXT,
        Mode         TEXT))",
    R"(CREATE TABLE OutMailMessage (
        message_id INTEGER NOT NULL REFERENCES OutMail(message_id) ON DELETE CASCADE,
        Line       TEXT))",
    R"(CREATE TABLE OutMailAttachment (
        message_id INTEGER NOT NULL REFERENCES OutMail(message_id) ON DELETE CASCADE,
        Attachment TEXT))",
    R"(CREATE TABLE tblTransLogHeader (
        Message_id INTEGER,
        type       INTEGER,
        TransDate  TEXT,
        ToAddr     TEXT,
        FromAddr   TEXT,
        Subject    TEXT))",
    // The columns the run filters and joins on.
    "CREATE INDEX InMailMessage_message_id ON InMailMessage(message_id)",
    "CREATE INDEX InMailAttachment_message_id ON InMailAttachment(message_id)",
    "CREATE INDEX OutMailMessage_message_id ON OutMailMessage(message_id)",
    "CREATE INDEX OutMailAttachment_message_id ON OutMailAttachment(message_id)",
    "CREATE INDEX InMail_MessageNumber ON InMail(MessageNumber)",
    "CREATE INDEX InMail_Status ON InMail(Status)",
    "CREATE INDEX InMail_UID ON InMail(UID)",
    "CREATE INDEX InMail_DateProcessed ON InMail(DateProcessed)",
    "CREATE INDEX OutMail_Status ON OutMail(Status)",
    "CREATE INDEX OutMail_DateSent ON OutMail(DateSent)",
};

// Version 2: InMail.QuitSent, True (-1) while the QUIT that deletes a stored row's
// message has been sent and its reply not yet seen (the receiving session's
// commit markers say more).
const char* const kVersion2[] = {
    "ALTER TABLE InMail ADD COLUMN QuitSent INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX InMail_QuitSent ON InMail(QuitSent)",
};

// Version 3: OutMail.Refusal, why a message was set aside (Status 4, refused):
// the server refused it for good, an attachment was missing or its addresses
// could not be composed. The queue no longer loads it, so it stops nothing behind it.
const char* const kVersion3[] = {
    "ALTER TABLE OutMail ADD COLUMN Refusal TEXT",
};

// Version 4: the Message-ID a received message carried, so that a message the
// partner's agent sent again (it cannot know whether its server took the first
// copy) is recognised and not stored, placed and answered twice.
const char* const kVersion4[] = {
    "ALTER TABLE InMail ADD COLUMN MailMessageId TEXT",
    "CREATE INDEX InMail_MailMessageId ON InMail (MailMessageId)",
};

// Version 5: received messages that could not be stored, by the server's unique
// id (as the server gives it): how many runs failed to store each, the last
// reason and when. A row goes when its message is stored after all; a message
// that failed often enough is copied, as received, into the site's SetAside
// folder (SetAsidePath) and then deleted from the server, so that it does not
// come back in every run.
const char* const kVersion5[] = {
    R"(CREATE TABLE InMailUnstored (
        UID          TEXT PRIMARY KEY,
        FailedRuns   INTEGER NOT NULL DEFAULT 0,
        Reason       TEXT,
        FirstFailed  TEXT,
        LastFailed   TEXT,
        SetAsidePath TEXT))",
};

// Version 6: indexes for the lookups a run makes once per message, which
// otherwise read the whole table each time: an acknowledgement's reference
// among the sent messages, a packed file's path among the queued attachments,
// and a received file's name among the stored ones.
const char* const kVersion6[] = {
    "CREATE INDEX OutMail_Reference ON OutMail (substr(Subject, 10, 8))",
    "CREATE INDEX OutMailAttachment_Path ON OutMailAttachment (trim(Attachment))",
    "CREATE INDEX InMailAttachment_Attachment ON InMailAttachment (attachment)",
};

// Each version's steps, in order; a database at version v runs every step above it.
struct VersionSteps {
    int version;
    std::span<const char* const> statements;
};
const VersionSteps kVersions[] = {
    {1, kVersion1}, {2, kVersion2}, {3, kVersion3}, {4, kVersion4}, {5, kVersion5}, {6, kVersion6},
};

int userVersion(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec("PRAGMA user_version") || !q.next())
        return -1;
    return q.value(0).toInt();
}

}  // namespace

Status EnsureSchema(QSqlDatabase& db)
{
    const int version = userVersion(db);
    if (version < 0)
        return SqlFailure(db.lastError());
    if (version == kSchemaVersion)
        return Status::success();
    if (version > kSchemaVersion)
        return Status::failure(-1, QStringLiteral("The database was written by a newer Parcelo (schema version %1; "
                                                  "this program knows %2)")
                                       .arg(version)
                                       .arg(kSchemaVersion));

    if (!db.transaction())
        return SqlFailure(db.lastError());
    QSqlQuery q(db);
    auto fail = [&](const QSqlError& error) {
        db.rollback();
        return SqlFailure(error);
    };
    for (const VersionSteps& steps : kVersions) {
        if (version >= steps.version)
            continue;
        for (const char* statement : steps.statements) {
            if (!q.exec(QString::fromLatin1(statement)))
                return fail(q.lastError());
        }
    }
    // A later version adds its statements and a row to kVersions.
    if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion)))
        return fail(q.lastError());
    if (!db.commit())
        return fail(db.lastError());
    return Status::success();
}

}  // namespace parcelo
