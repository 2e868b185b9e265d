#pragma once

#include "agent/components/MailConnection.h"
#include "agent/components/PopComponent.h"
#include "agent/components/PopReplies.h"
#include "agent/components/SpoolFile.h"

#include <QLoggingCategory>
#include <QMap>

#include <memory>

namespace parcelo {

Q_DECLARE_LOGGING_CATEGORY(lcPop)

// The POP3 client of the mail transport component, on one MailConnection.
//
// Completions, one per issued request:
// - Login: Progress(0, 0) once logged in and STAT has given the message count;
//   Progress(0, 1, reply) when the server refuses the greeting or the
//   credentials (the connection is closed then: State() is 0).
// - Retrieve(2): UIDL; Messages() holds one entry per listed message with only
//   its uid. Retrieve(0): LIST, then RETR of every listed message in turn, each
//   spooled to a file and parsed from it (attachments decoded into the
//   attachment directory); Progress(4, 5, "", position, bytesSoFar, total)
//   while content arrives (total = the sum of the LIST sizes) and at the end
//   of each message, then MessageRetrieved(position) for that message (its
//   text readable through MessageText() during the event), and after the last
//   one Progress(4, 0).
//   A -ERR gives Progress(4, 1, reply); the session stays logged in.
// - Delete: DELE; Progress(2, 0) or Progress(2, 1, reply).
// - Logout: QUIT; Progress(1, 0) only when the server answered +OK (its
//   deletions are then done), else Progress(1, 1, reply); the connection is
//   closed either way. Before the QUIT goes out, the attachment files written
//   in the session are synced to the disk (one syncfs); when that fails the
//   call fails with Local and no QUIT is sent.
// - Error(number, description) instead, and the session is dropped, when the
//   connection cannot be made, is lost, stays silent past the time limit, TLS
//   fails (also when a pop3:// server refuses STLS), the server answers out of
//   protocol, or the spool file cannot be written. Numbers: the
//   ComponentError values (Local, Protocol and the connection's four).
//   A message whose attachment files cannot be written does not end the
//   retrieval: it is held with PopMessage::failure set and no files, and the
//   next message is fetched.
// Events are emitted after the component's state is updated, so a handler may
// issue the next request from inside the event; it must not delete the component
// there.
class Pop : public PopComponent {
    Q_OBJECT
public:

    // Values of State() besides kStateClosed.
    static constexpr int kStateLoggingIn = 1;
    static constexpr int kStateBusy = 2;
    static constexpr int kStateIdle = 3;

    explicit Pop(QObject* parent = nullptr);
    ~Pop() override;

    Status Login(const QString& server, const QString& user, const QString& password) override;
    Status Retrieve(int what) override;
    Status Delete(const QString& position) override;
    Status Logout() override;
    void Abort() override;

    // kStateClosed, kStateLoggingIn, kStateBusy (a request under way) or kStateIdle.
    [[nodiscard]] int State() const override;
    [[nodiscard]] int MessageCount() const override { return m_messageCount; }
    [[nodiscard]] QList<PopMessage>& Messages() override { return m_messages; }
    [[nodiscard]] std::unique_ptr<QIODevice> MessageText() override;
    [[nodiscard]] QString SessionSecurity() const override;
    // The mailbox's size in bytes as STAT gave it at the last login.
    [[nodiscard]] qint64 MailboxOctets() const { return m_mailboxOctets; }
    // The server's certificate from the last TLS handshake (see MailConnection).
    [[nodiscard]] const QSslCertificate& PeerCertificate() const { return m_connection.peerCertificate(); }

    // Kept for the caller's sake; the protocol does not depend on it.
    void setMode(int mode) override { m_mode = mode; }
    void setAttachmentDirectory(const QString& dir) override { m_attachmentDir = dir; }
    void setRetrieveOption(bool on) override { m_saveAttachments = on; }
    void Trace(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
               const QString& receivedPrefix) override;

    // Milliseconds of silence after which a request fails (default kPop3RequestTimeoutMs).
    void setTimeout(int milliseconds) { m_connection.setTimeout(milliseconds); }
    // A PEM file of CA certificates trusted besides the system's.
    void setExtraCaFile(const QString& path) { m_connection.setExtraCaFile(path); }
    // Where messages are spooled while they arrive (default: the system's temp folder).
    void setSpoolDirectory(const QString& dir) { m_spoolDir = dir; }

private:
    enum class SessionState {
        Disconnected,   // no session
        Connecting,     // TCP connect (and implicit TLS handshake) under way
        Greeting,       // connected, awaiting the server's greeting
        Capa,           // CAPA sent, awaiting its status line
        CapaListing,    // reading the capability listing
        Stls,           // STLS sent, awaiting the reply
        TlsHandshake,   // STLS accepted, TLS handshake under way
        AuthPlain,      // "AUTH PLAIN" sent, awaiting the "+" continuation
        AuthPlainData,  // credentials sent, awaiting the verdict
        User,           // USER sent, awaiting the reply
        Pass,           // PASS sent, awaiting the verdict
        Stat,           // STAT sent: the login's last step, gives the message count
        Idle,           // logged in, no request under way
        Uidl,           // UIDL sent, awaiting its status line
        UidlListing,    // reading the unique-id listing
        List,           // LIST sent (start of a content retrieval), awaiting its status line
        ListListing,    // reading the size listing
        Retr,           // RETR sent, awaiting its status line
        RetrContent,    // spooling the message content until the "." line
        Dele,           // DELE sent, awaiting the reply
        Quit,           // QUIT sent, awaiting the reply
    };
    static const char* stateName(SessionState state);
    void setState(SessionState state);

    void onReady();
    void onEncrypted();
    void onReadyRead();
    void onFailed(ComponentError error, const QString& description);

    void handleLine(const QByteArray& line, bool whole);
    void handleLoginLine(const PopReply& reply);
    void handleRequestLine(const PopReply& reply);
    void afterCapabilities();
    // A listing's message number must lie within the mailbox STAT counted at
    // login (numbers hold for the whole session); else the session fails.
    [[nodiscard]] bool withinMailbox(int position, const char* command);
    void authenticate();
    void startNextRetr();
    void spoolLine(const QByteArray& line, bool whole);
    void finishMessage();
    void reportContent(bool force);

    // Ends the current request: the session stays (Idle) or is closed first.
    void complete(int operation, int status, const QString& reply, bool closeSession = false);
    // Drops the session and raises the Error event.
    void failSession(int number, const QString& description);
    void dropSession();
    [[nodiscard]] Status refuse(const QString& why) const;

    MailConnection m_connection;
    SessionState m_state = SessionState::Disconnected;
    ServerAddress m_address;
    QString m_user;
    QString m_password;
    PopCapabilities m_capabilities;
    int m_capabilityLines = 0;  // lines of the capability listing read so far
    bool m_tlsUpgraded = false;
    QString m_loginReply;

    int m_mode = 0;
    QString m_attachmentDir;
    bool m_saveAttachments = true;
    QString m_spoolDir;

    int m_messageCount = 0;
    int m_mailboxSize = 0;  // messages counted by STAT at login: the highest valid number
    qint64 m_mailboxOctets = 0;
    QList<PopMessage> m_messages;

    // Content retrieval: positions and sizes from LIST, the one being spooled.
    QMap<int, qint64> m_sizes;
    QMap<int, qint64>::const_iterator m_nextRetr;
    int m_retrPosition = 0;
    SpoolFile m_spool;  // open from the first RETR to the end of the session
    bool m_announcing = false;  // a MessageRetrieved event is under way: the spool holds its message
    bool m_filesWritten = false;  // attachment files written and not yet synced
    bool m_atLineStart = true;
    qint64 m_messageBytes = 0;
    qint64 m_bytesSoFar = 0;
    qint64 m_total = 0;
    qint64 m_nextReportAt = 0;
    QString m_lastReply;
};

}  // namespace parcelo
