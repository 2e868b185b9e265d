/*
 * Runs a POP3 client session as a state machine fed by a MailConnection. Login, Retrieve, Delete
 * and Logout each check the session state, send one command and return at once; the outcome
 * arrives later. Every read line goes through onReadyRead to handleLine, which either consumes it
 * as a listing entry or message content or parses it as a status reply for handleLoginLine or
 * handleRequestLine, chosen by the state. A request ends in complete(), which emits Progress and
 * returns to Idle or drops the session, or in failSession(), which drops the session and emits
 * Error. A content retrieval lists sizes with LIST, then fetches the listed messages one after
 * another into a reused spool file, parses each and announces it with MessageRetrieved, during
 * which MessageText() can read its text.
 */
#include "agent/components/Pop.h"

#include "agent/components/FileSync.h"
#include "agent/components/MailStatus.h"
#include "agent/components/SpooledMessageReader.h"

#include <QDir>
#include <QFile>

namespace parcelo {

// Warnings of this category show by default; the info and debug lines below appear only when the
// category is enabled for them.
Q_LOGGING_CATEGORY(lcPop, "parcelo.components.pop", QtWarningMsg)

namespace {

// Content progress is reported at most once per this many bytes (and at the
// end of every message): each event is a line in the run log.
constexpr qint64 kReportEvery = 1024 * 1024;
// A capability listing holds a dozen lines; one without end would grow the
// offered mechanisms without bound while its traffic keeps the time limit off.
constexpr int kMaxCapabilityLines = 1000;

}  // namespace

// Spool files for retrieved messages are created in the system's temporary directory.
Pop::Pop(QObject* parent) : PopComponent(parent), m_spoolDir(QDir::tempPath())
{
    m_connection.setTimeout(kPop3RequestTimeoutMs);
    connect(&m_connection, &MailConnection::ready, this, &Pop::onReady);
    connect(&m_connection, &MailConnection::encrypted, this, &Pop::onEncrypted);
    connect(&m_connection, &MailConnection::readyRead, this, &Pop::onReadyRead);
    connect(&m_connection, &MailConnection::failed, this, &Pop::onFailed);
}

Pop::~Pop() = default;

// Gives the name of a state for the debug log; a value outside the enum gives "?".
const char* Pop::stateName(SessionState state)
{
    switch (state) {
    case SessionState::Disconnected: return "Disconnected";
    case SessionState::Connecting: return "Connecting";
    case SessionState::Greeting: return "Greeting";
    case SessionState::Capa: return "Capa";
    case SessionState::CapaListing: return "CapaListing";
    case SessionState::Stls: return "Stls";
    case SessionState::TlsHandshake: return "TlsHandshake";
    case SessionState::AuthPlain: return "AuthPlain";
    case SessionState::AuthPlainData: return "AuthPlainData";
    case SessionState::User: return "User";
    case SessionState::Pass: return "Pass";
    case SessionState::Stat: return "Stat";
    case SessionState::Idle: return "Idle";
    case SessionState::Uidl: return "Uidl";
    case SessionState::UidlListing: return "UidlListing";
    case SessionState::List: return "List";
    case SessionState::ListListing: return "ListListing";
    case SessionState::Retr: return "Retr";
    case SessionState::RetrContent: return "RetrContent";
    case SessionState::Dele: return "Dele";
    case SessionState::Quit: return "Quit";
    }
    return "?";
}

void Pop::setState(SessionState state)
{
    // Setting the same state again is ignored, so the log records only real changes.
    if (state == m_state)
        return;
    qCDebug(lcPop) << stateName(m_state) << "->" << stateName(state);
    m_state = state;
}

// Folds the internal states into the public ones. Stat counts as logging in because Login is
// reported complete only after STAT, and every request state (listings, RETR, DELE, QUIT) is busy.
// handleLine uses this mapping to choose the handler for a status reply.
int Pop::State() const
{
    switch (m_state) {
    case SessionState::Disconnected:
        return kStateClosed;
    case SessionState::Idle:
        return kStateIdle;
    case SessionState::Connecting:
    case SessionState::Greeting:
    case SessionState::Capa:
    case SessionState::CapaListing:
    case SessionState::Stls:
    case SessionState::TlsHandshake:
    case SessionState::AuthPlain:
    case SessionState::AuthPlainData:
    case SessionState::User:
    case SessionState::Pass:
    case SessionState::Stat:
        return kStateLoggingIn;
    default:
        return kStateBusy;
    }
}

QString Pop::SessionSecurity() const
{
    // Empty before the first Login; after a session ends the last address still answers.
    if (m_address.host.isEmpty())
        return {};
    return SecurityName(m_address.security, ServerProtocol::Pop3);
}

void Pop::Trace(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
                const QString& receivedPrefix)
{
    m_connection.trace().open(path, append, timestamps, sentPrefix, receivedPrefix);
}

// A refused request changes nothing: the state and the connection stay as they were.
Status Pop::refuse(const QString& why) const
{
    return Status::failure(ErrorNumber(ComponentError::Refused), why);
}

// ---- requests --------------------------------------------------------------

Status Pop::Login(const QString& server, const QString& user, const QString& password)
{
    // A new session may start only when none is open; Logout, Abort and any failure all return to
    // Disconnected.
    if (m_state != SessionState::Disconnected)
        return refuse(QStringLiteral("POP3 login while a session is open"));
    const ServerAddressParse parse = ParseServerAddress(server, ServerProtocol::Pop3);
    if (!parse.address)
        return refuse(parse.error);
    // A line break in a credential would smuggle a command into the dialogue.
    const auto hasLineBreak = [](const QString& text) {
        // A NUL counts too: it would split the AUTH PLAIN credentials.
        return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar::Null);
    };
    if (hasLineBreak(user) || hasLineBreak(password))
        return refuse(QStringLiteral("POP3 user or password contains a line break"));
    m_address = *parse.address;
    m_user = user;
    m_password = password;
    // Everything learnt in an earlier session is reset here, so a repeated Login starts clean.
    m_capabilities = {};
    m_tlsUpgraded = false;
    m_loginReply.clear();
    m_messageCount = 0;
    m_mailboxSize = 0;
    m_mailboxOctets = 0;
    m_messages.clear();
    qCInfo(lcPop) << "connecting to" << server << "with" << SessionSecurity();
    setState(SessionState::Connecting);
    m_connection.connectTo(m_address);
    // Success only means the request was accepted: the login outcome comes later as a Progress
    // event or an Error.
    return Status::success();
}

Status Pop::Retrieve(int what)
{
    if (m_state != SessionState::Idle)
        return refuse(QStringLiteral("POP3 retrieve without an idle session"));
    if (what == pop_retrieve::kUniqueIds) {
        setState(SessionState::Uidl);
        m_connection.sendLine("UIDL");
        return Status::success();
    }
    if (what != pop_retrieve::kContents)
        return refuse(QStringLiteral("POP3 retrieve of unknown kind %1").arg(what));
    // Saving attachments needs a directory to save into; the check comes before anything is sent.
    if (m_saveAttachments && m_attachmentDir.isEmpty())
        return refuse(QStringLiteral("POP3 retrieve without an attachment directory"));
    m_sizes.clear();
    m_bytesSoFar = 0;
    m_total = 0;
    // The first content event fires once 1 MiB has been spooled (see reportContent).
    m_nextReportAt = kReportEvery;
    setState(SessionState::List);
    m_connection.sendLine("LIST");
    return Status::success();
}

Status Pop::Delete(const QString& position)
{
    if (m_state != SessionState::Idle)
        return refuse(QStringLiteral("POP3 delete without an idle session"));
    bool ok = false;
    // Surrounding spaces are ignored ("3 " is 3); text, zero and negatives are refused.
    const int n = position.trimmed().toInt(&ok);
    // Positions keep their numbers through a session, so the highest one listed counts.
    if (!ok || n < 1 || n > std::max<qsizetype>(m_messageCount, m_messages.size()))
        return refuse(QStringLiteral("POP3 delete of invalid position \"%1\"").arg(position));
    setState(SessionState::Dele);
    m_connection.sendLine("DELE " + QByteArray::number(n));
    return Status::success();
}

Status Pop::Logout()
{
    if (m_state != SessionState::Idle)
        return refuse(QStringLiteral("POP3 logout without an idle session"));
    // The attachment files of the session reach the disk before the QUIT that
    // lets the server delete their messages: one sync of their file system
    // for the whole session instead of one per file.
    if (m_filesWritten) {
        // When the sync fails the session stays Idle and QUIT is not sent, so the server keeps the
        // messages and the caller can retry.
        if (const QString failure = SyncFileSystemOf(m_attachmentDir); !failure.isEmpty())
            return Status::failure(ErrorNumber(ComponentError::Local), failure);
        m_filesWritten = false;
    }
    setState(SessionState::Quit);
    m_connection.sendLine("QUIT");
    return Status::success();
}

// Drops the session at once without QUIT and without any signal.
void Pop::Abort()
{
    dropSession();
}

// ---- connection events -----------------------------------------------------

void Pop::onReady()
{
    // A ready() that arrives after the session ended or moved on is ignored.
    if (m_state != SessionState::Connecting)
        return;
    setState(SessionState::Greeting);
    // Nothing is sent before the greeting, so the time limit must be armed explicitly.
    m_connection.expectReply();
}

void Pop::onEncrypted()
{
    // Only a handshake this session started with STLS counts.
    if (m_state != SessionState::TlsHandshake)
        return;
    m_tlsUpgraded = true;
    // What the server offers may differ once the connection is secured.
    m_capabilities = {};
    setState(SessionState::Capa);
    m_connection.sendLine("CAPA");
}

void Pop::onReadyRead()
{
    // The state is checked before each line because handleLine may end the session, and the
    // content flag is taken per line because a RETR reply switches to RetrContent in the middle of
    // a batch.
    while (m_state != SessionState::Disconnected) {
        bool whole = true;
        const bool content = m_state == SessionState::RetrContent;
        const std::optional<QByteArray> line = m_connection.readLine(!content, &whole);
        if (!line)
            return;
        handleLine(*line, whole);
    }
}

void Pop::onFailed(ComponentError error, const QString& description)
{
    // A failure reported after the session was already dropped (by Abort or an earlier failure) is
    // ignored.
    if (m_state == SessionState::Disconnected)
        return;
    failSession(static_cast<int>(error), description);
}

// ---- the dialogue ----------------------------------------------------------

void Pop::handleLine(const QByteArray& line, bool whole)
{
    // Listing and content states take raw lines before any status parsing: inside them a line
    // starting with "+OK" or "-ERR" is data.
    switch (m_state) {
    case SessionState::RetrContent:
        spoolLine(line, whole);
        return;
    case SessionState::CapaListing:
        if (line == ".") {
            afterCapabilities();
        } else if (++m_capabilityLines > kMaxCapabilityLines) {
            failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("%1 sent a CAPA listing of more than %2 lines")
                                            .arg(m_connection.peerName())
                                            .arg(kMaxCapabilityLines));
        } else {
            AddCapabilityLine(m_capabilities, line);
        }
        return;
    case SessionState::UidlListing:
        if (line == ".") {
            // The count becomes the highest position listed: UIDL lines for 1, 2 and 5 give five
            // slots and a count of 5.
            m_messageCount = static_cast<int>(m_messages.size());
            complete(pop_operation::kRetrieve, mail_status::kOk, m_lastReply);
        } else if (const auto entry = ParseUidlLine(line)) {
            // withinMailbox has already dropped the session when it returns false, so nothing more
            // may be done.
            if (!withinMailbox(entry->position, "UIDL"))
                return;
            // Empty slots fill the gap so that position n is always at index n - 1: a first line
            // "3 abc" adds three slots and sets the uid of the third.
            while (m_messages.size() < entry->position)
                m_messages.append(PopMessage{});
            m_messages[entry->position - 1].uid = entry->uid;
        } else {
            failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unreadable UIDL line from %1: %2")
                                            .arg(m_connection.peerName(), QString::fromUtf8(line)));
        }
        return;
    case SessionState::ListListing:
        if (line == ".") {
            // Slots are added up to the highest listed position so that finishMessage can store
            // every retrieved message at its position.
            while (m_messages.size() < (m_sizes.isEmpty() ? 0 : m_sizes.lastKey()))
                m_messages.append(PopMessage{});
            // The count here is the number of LIST entries, which can be below the highest
            // position when some were deleted.
            m_messageCount = static_cast<int>(m_sizes.size());
            // The map's keys are in ascending order, so messages are fetched lowest position
            // first; m_sizes must stay unchanged until the last one is done.
            m_nextRetr = m_sizes.constBegin();
            startNextRetr();
        } else if (const auto entry = ParseListLine(line)) {
            if (!withinMailbox(entry->position, "LIST"))
                return;
            m_sizes.insert(entry->position, entry->size);
            // The listed sizes add up to the total that content progress is reported against.
            m_total += entry->size;
        } else {
            failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unreadable LIST line from %1: %2")
                                            .arg(m_connection.peerName(), QString::fromUtf8(line)));
        }
        return;
    default:
        break;
    }

    const std::optional<PopReply> reply = ParsePopReply(line);
    if (m_state == SessionState::AuthPlain && line.startsWith('+') && !reply) {
        // The "+" continuation: the server waits for the credentials.
        const QByteArray credentials = '\0' + m_user.toUtf8() + '\0' + m_password.toUtf8();
        setState(SessionState::AuthPlainData);
        // Only "****" reaches the trace, never the encoded credentials.
        m_connection.sendLine(credentials.toBase64(), "****");
        return;
    }
    if (!reply) {
        failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unexpected reply from %1: %2")
                                        .arg(m_connection.peerName(), QString::fromUtf8(line)));
        return;
    }
    // Kept as the text of completions that end on a listing or a last RETR.
    m_lastReply = reply->line;
    if (State() == kStateLoggingIn)
        handleLoginLine(*reply);
    else
        handleRequestLine(*reply);
}

void Pop::handleLoginLine(const PopReply& reply)
{
    switch (m_state) {
    case SessionState::Greeting:
        // A refusing greeting ends the login and the session; no QUIT is sent.
        if (!reply.ok) {
            complete(pop_operation::kLogin, mail_status::kBad, reply.line, true);
            return;
        }
        setState(SessionState::Capa);
        m_connection.sendLine("CAPA");
        return;
    case SessionState::Capa:
        if (reply.ok) {
            m_capabilityLines = 0;
            setState(SessionState::CapaListing);
        }
        else
            afterCapabilities();  // a server without CAPA: USER/PASS, no STLS offered
        return;
    case SessionState::Stls:
        if (!reply.ok) {
            // A refused upgrade is a TLS failure of the session, not a login refusal, so plaintext
            // is never used in its place.
            failSession(static_cast<int>(ComponentError::Tls),
                        QStringLiteral("%1 refused STLS: %2").arg(m_connection.peerName(), reply.line));
            return;
        }
        setState(SessionState::TlsHandshake);
        m_connection.startTls();
        return;
    case SessionState::AuthPlain:
    case SessionState::AuthPlainData:
    case SessionState::Pass:
        // In AuthPlain an immediate positive reply is accepted too, without a "+" continuation.
        if (!reply.ok) {
            complete(pop_operation::kLogin, mail_status::kBad, reply.line, true);
            return;
        }
        // The authentication reply, not STAT's, becomes the text of the successful Login event.
        m_loginReply = reply.line;
        setState(SessionState::Stat);
        m_connection.sendLine("STAT");
        return;
    case SessionState::User:
        if (!reply.ok) {
            complete(pop_operation::kLogin, mail_status::kBad, reply.line, true);
            return;
        }
        setState(SessionState::Pass);
        m_connection.sendLine("PASS " + m_password.toUtf8(), "PASS ****");
        return;
    case SessionState::Stat: {
        const std::optional<PopStat> stat = reply.ok ? ParseStatReply(reply.line.toUtf8()) : std::nullopt;
        if (!stat) {
            complete(pop_operation::kLogin, mail_status::kBad, reply.line, true);
            return;
        }
        m_messageCount = stat->count;
        // The message count from STAT is the bound that withinMailbox holds later listings to.
        m_mailboxSize = stat->count;
        m_mailboxOctets = stat->size;
        qCInfo(lcPop) << "logged in," << m_messageCount << "messages";
        complete(pop_operation::kLogin, mail_status::kOk, m_loginReply);
        return;
    }
    default:
        failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unexpected reply from %1 while connecting: %2")
                                        .arg(m_connection.peerName(), reply.line));
        return;
    }
}

// A listed position above the mailbox's count ends the session as a protocol error: with 4
// messages, a LIST line "7 100" fails it.
bool Pop::withinMailbox(int position, const char* command)
{
    if (position <= m_mailboxSize)
        return true;
    failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("%1 from %2 names message %3 of a mailbox of %4")
                                    .arg(QLatin1String(command), m_connection.peerName())
                                    .arg(position)
                                    .arg(m_mailboxSize));
    return false;
}

void Pop::afterCapabilities()
{
    // STLS is sent at most once: after the upgrade a second CAPA arrives here with m_tlsUpgraded
    // set and goes on to authenticate.
    if (m_address.security == TransportSecurity::StartTls && !m_tlsUpgraded) {
        setState(SessionState::Stls);
        m_connection.sendLine("STLS");
        return;
    }
    authenticate();
}

void Pop::authenticate()
{
    // AUTH PLAIN is used only when CAPA offered it; a server that offered nothing, or failed CAPA,
    // gets USER and PASS.
    if (m_capabilities.offersSasl(QStringLiteral("PLAIN"))) {
        setState(SessionState::AuthPlain);
        m_connection.sendLine("AUTH PLAIN");
        return;
    }
    setState(SessionState::User);
    m_connection.sendLine("USER " + m_user.toUtf8());
}

void Pop::handleRequestLine(const PopReply& reply)
{
    switch (m_state) {
    case SessionState::Uidl:
        if (!reply.ok) {
            complete(pop_operation::kRetrieve, mail_status::kBad, reply.line);
            return;
        }
        // A new UIDL listing replaces all earlier entries, including messages retrieved before it.
        m_messages.clear();
        setState(SessionState::UidlListing);
        return;
    case SessionState::List:
        if (!reply.ok) {
            complete(pop_operation::kRetrieve, mail_status::kBad, reply.line);
            return;
        }
        setState(SessionState::ListListing);
        return;
    case SessionState::Retr:
        if (!reply.ok) {
            complete(pop_operation::kRetrieve, mail_status::kBad, reply.line);
            return;
        }
        // Content starts at the beginning of a line, and the byte count starts again for each
        // message.
        m_atLineStart = true;
        m_messageBytes = 0;
        setState(SessionState::RetrContent);
        return;
    case SessionState::Dele:
        // A refused DELE is reported as Bad but leaves the session open.
        complete(pop_operation::kDelete, reply.ok ? mail_status::kOk : mail_status::kBad, reply.line);
        return;
    case SessionState::Quit:
        // QUIT ends the session whatever the reply.
        complete(pop_operation::kLogout, reply.ok ? mail_status::kOk : mail_status::kBad, reply.line, true);
        return;
    default:
        failSession(ErrorNumber(ComponentError::Protocol), QStringLiteral("Unexpected reply from %1: %2")
                                        .arg(m_connection.peerName(), reply.line));
        return;
    }
}

// ---- content retrieval -----------------------------------------------------

void Pop::startNextRetr()
{
    // All listed messages are done; the size map is emptied and the retrieval completes with the
    // last status reply read.
    if (m_nextRetr == m_sizes.constEnd()) {
        m_sizes = {};
        complete(pop_operation::kRetrieve, mail_status::kOk, m_lastReply);
        return;
    }
    m_retrPosition = m_nextRetr.key();
    ++m_nextRetr;
    // Each message gets a freshly opened spool file; finishMessage empties it again afterwards.
    if (!m_spool.open(m_spoolDir)) {
        failSession(ErrorNumber(ComponentError::Local), QStringLiteral("Cannot create a spool file: %1").arg(m_spool.errorString()));
        return;
    }
    setState(SessionState::Retr);
    m_connection.sendLine("RETR " + QByteArray::number(m_retrPosition));
}

void Pop::spoolLine(const QByteArray& line, bool whole)
{
    // Only a whole "." line at a line start ends the message; a "." that is the piece of a longer
    // line is content.
    if (m_atLineStart && whole && line == ".") {
        m_connection.trace().received(QStringLiteral("(%1 octets of message %2)")
                                          .arg(m_messageBytes)
                                          .arg(m_retrPosition)
                                          .toUtf8());
        m_connection.trace().received(".");
        finishMessage();
        return;
    }
    // A line of the message that begins with "." travels with one more ".".
    const qsizetype skip = m_atLineStart && line.startsWith('.') ? 1 : 0;
    bool written = m_spool.append(line.constData() + skip, line.size() - skip);
    if (whole)
        written = written && m_spool.append("\r\n", 2);
    if (!written) {
        failSession(ErrorNumber(ComponentError::Local), QStringLiteral("Cannot write %1").arg(m_spool.errorString()));
        return;
    }
    // Counted after unstuffing: a whole ".." line adds 1 + 2 = 3 bytes.
    const qint64 bytes = line.size() - skip + (whole ? 2 : 0);
    m_messageBytes += bytes;
    m_bytesSoFar += bytes;
    // The next piece begins a line only when this one ended one.
    m_atLineStart = whole;
    reportContent(false);
}

void Pop::finishMessage()
{
    // The spool is flushed before ReadSpooledMessage reads it back.
    if (!m_spool.flush()) {
        failSession(ErrorNumber(ComponentError::Local), QStringLiteral("Cannot write %1").arg(m_spool.errorString()));
        return;
    }
    const SpooledMessage read = ReadSpooledMessage(m_spool, m_attachmentDir, m_saveAttachments);
    PopMessage& slot = m_messages[m_retrPosition - 1];
    // The uid learnt from an earlier UIDL survives the parsed message replacing the slot.
    const QString uid = slot.uid;
    slot = read.message;
    slot.uid = uid;
    if (!read.ok()) {
        // One message whose files cannot be written must not hold up the ones
        // behind it: it is reported, without files, and stays on the server.
        qCWarning(lcPop) << "message" << m_retrPosition << "not kept:" << read.error;
        for (MessagePart& part : slot.parts)
            if (!part.fileName.isEmpty()) {
                QFile::remove(part.fileName);
                part.fileName.clear();
            }
        slot.failure = read.error;
    }
    // Any file kept from this message makes Logout sync the attachment directory first.
    for (const MessagePart& part : slot.parts)
        m_filesWritten = m_filesWritten || !part.fileName.isEmpty();
    // The handlers of this event and of MessageRetrieved may end the session, so the state is
    // checked after each before going on.
    reportContent(true);
    if (m_state != SessionState::RetrContent)
        return;  // the handler of the event ended the session
    // MessageText() hands out the spool only inside this window.
    m_announcing = true;
    Q_EMIT MessageRetrieved(m_retrPosition);
    m_announcing = false;
    if (m_state != SessionState::RetrContent)
        return;
    // The space goes back now, not at the next message: the last one may be large.
    if (!m_spool.clear())
        m_spool.close();
    startNextRetr();
}

// Outside the MessageRetrieved signal it gives null.
std::unique_ptr<QIODevice> Pop::MessageText()
{
    return m_announcing ? m_spool.reader() : nullptr;
}

void Pop::reportContent(bool force)
{
    if (!force && m_bytesSoFar < m_nextReportAt)
        return;
    // The next threshold moves past the bytes so far in 1 MiB steps: a jump from 0.9 MiB to 3.2
    // MiB gives one event and moves it from 1 MiB to 4 MiB.
    while (m_nextReportAt <= m_bytesSoFar)
        m_nextReportAt += kReportEvery;
    Q_EMIT Progress(pop_operation::kRetrieve, mail_status::kContent, QString(), m_retrPosition, m_bytesSoFar,
                    m_total);
}

// ---- endings ---------------------------------------------------------------

void Pop::complete(int operation, int status, const QString& reply, bool closeSession)
{
    // The session is settled before Progress is emitted, so a handler can start the next request
    // or a new Login at once.
    if (closeSession) {
        dropSession();
    } else {
        m_connection.idle();
        setState(SessionState::Idle);
    }
    Q_EMIT Progress(operation, status, reply, 0, 0, 0);
}

void Pop::failSession(int number, const QString& description)
{
    qCWarning(lcPop) << "session failed:" << description;
    // Dropped before Error is emitted, so a handler sees Disconnected and may log in again.
    dropSession();
    Q_EMIT Error(number, description);
}

void Pop::dropSession()
{
    m_connection.close();
    m_spool.close();
    // The password does not outlive the session; a new Login supplies it again.
    m_password.clear();
    setState(SessionState::Disconnected);
}

}  // namespace parcelo
