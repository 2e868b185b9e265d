#pragma once

#include "common/status/Status.h"
#include "agent/components/PopMessage.h"
#include "agent/components/ProtocolTrace.h"

#include <QIODevice>
#include <QObject>

#include <memory>

namespace parcelo {

// What Retrieve fetches.
namespace pop_retrieve {
inline constexpr int kContents = 0;   // every message whole (LIST, RETR)
inline constexpr int kUniqueIds = 2;  // the unique ids only (UIDL)
}  // namespace pop_retrieve

// The component's mode property: set before the login, switched once a login has completed.
namespace pop_mode {
inline constexpr int kBeforeLogin = 0;
inline constexpr int kLoggedIn = 3;
}  // namespace pop_mode

// The POP3 side of the mail transport component. Requests return at once; each
// issued request completes with exactly one Progress event of status 0 (done) or
// 1 (failed), or with the Error event (connection refused or lost, time limit).
// Only one request is outstanding at a time.
class PopComponent : public QObject, public ProtocolTrace {
    Q_OBJECT
public:
    // State(): no session. Any other value: connected.
    static constexpr int kStateClosed = 0;

    using QObject::QObject;

    // `server` is a host, host:port, or pop3:// / pop3s:// URL (pop3:// requires STLS).
    virtual Status Login(const QString& server, const QString& user, const QString& password) = 0;
    // pop_retrieve::kUniqueIds: unique ids only (UIDL); pop_retrieve::kContents:
    // whole messages (RETR), parsed into Messages(), each announced by
    // MessageRetrieved as soon as it is parsed.
    virtual Status Retrieve(int what) = 0;
    // Marks the message at a 1-based position (decimal text) deleted (DELE).
    virtual Status Delete(const QString& position) = 0;
    // QUIT: completes only when the server accepted it (deletions done).
    virtual Status Logout() = 0;
    // Drops the session at once without QUIT (nothing is deleted); no event follows.
    virtual void Abort() = 0;

    // kStateClosed: no session; anything else: connected.
    [[nodiscard]] virtual int State() const = 0;
    // Messages on the server, as the last login or retrieval found them.
    [[nodiscard]] virtual int MessageCount() const = 0;
    // The message collection, 1-based positions as on the server. A message
    // keeps what was parsed of it until the caller drops it (PopMessage::keepOnlyUid).
    [[nodiscard]] virtual QList<PopMessage>& Messages() = 0;
    // The text of the message that the MessageRetrieved event under way announces,
    // exactly as the server sent it (lines ending in CRLF, the transfer's extra
    // leading dots removed), open for reading from its start. Valid only until
    // that event's handler returns. Null when the component keeps no such text.
    [[nodiscard]] virtual std::unique_ptr<QIODevice> MessageText() { return nullptr; }
    // How the current or last session was secured, for the run log: "plaintext",
    // "STLS" or "implicit TLS"; empty before the first login.
    [[nodiscard]] virtual QString SessionSecurity() const { return {}; }

    virtual void setMode(int mode) = 0;
    virtual void setAttachmentDirectory(const QString& dir) = 0;
    // True: attachments are decoded into the attachment directory while contents arrive.
    virtual void setRetrieveOption(bool on) = 0;

Q_SIGNALS:
    void Progress(int operation, int status, const QString& reply, int index, qint64 bytesSoFar, qint64 total);
    void Error(int number, const QString& description);
    // During Retrieve(pop_retrieve::kContents): the message at `position` has
    // arrived and is parsed into Messages(); once per message, in server order,
    // before the retrieval's completion. The handler may take it and drop it,
    // read MessageText(), or end the session (Abort); the next RETR goes out
    // only after it returns.
    void MessageRetrieved(int position);
};

}  // namespace parcelo
