#pragma once

#include "agent/components/ComponentError.h"
#include "agent/components/ServerAddress.h"
#include "agent/components/TimeLimits.h"
#include "agent/components/TraceWriter.h"

#include <QByteArray>
#include <QObject>
#include <QSslCertificate>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include <optional>

namespace parcelo {

// One line-based connection to a mail server (POP3 or SMTP), shared by both
// sessions. It connects in plaintext or with implicit TLS, upgrades with
// startTls() on demand, reads CRLF lines, writes lines and raw data, keeps a
// time limit and writes the protocol trace.
//
// Time limit: armed by connectTo(), startTls() and every sendLine(); restarted
// by any traffic while armed; stopped by idle(). A session calls idle() when a
// request has completed, so a logged-in session may rest between requests. A
// request that is making progress (a long RETR or DATA) never times out; a
// silent one fails with TimedOut after timeout() ms of silence.
//
// Failure: failed() is emitted at most once, with one of the connection's
// kinds (CouldNotConnect, ConnectionLost, TimedOut, Tls); the socket is closed by then and
// no further signal follows. close() ends the connection silently. Lines the
// server sent before closing are offered through readyRead() before the loss is
// reported, so a reply followed by a close (QUIT) is read first. Do not delete
// the connection from inside one of its signals (use deleteLater()).
//
// Memory: nothing is buffered beyond what the socket holds, which is bounded
// (kReadBufferSize); over-long lines are handed out in pieces (see readLine()).
class MailConnection : public QObject {
    Q_OBJECT
public:
    // A line longer than this is handed out in pieces of this size.
    static constexpr qsizetype kMaxLineLength = 64 * 1024;
    // About this much received data waits in the socket for the session to
    // read it (with TLS, as much again still encrypted); reading from the
    // network pauses while it is full, so a server that sends faster than the
    // session spools cannot grow memory. Above kMaxLineLength, so a line piece
    // always fits.
    static constexpr qint64 kReadBufferSize = 1024 * 1024;

    explicit MailConnection(QObject* parent = nullptr);
    ~MailConnection() override;

    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    [[nodiscard]] int timeout() const { return m_timeoutMs; }
    // A PEM file of CA certificates trusted besides the system's; empty: none.
    void setExtraCaFile(const QString& path) { m_extraCaFile = path; }
    // The trace of this connection's dialogue (open it through TraceWriter::open).
    [[nodiscard]] TraceWriter& trace() { return m_trace; }

    // Connects; ready() follows once the greeting can be read (after the TLS
    // handshake for implicit TLS), or failed(). StartTls addresses connect in
    // plaintext: the session calls startTls() at its point of the dialogue.
    void connectTo(const ServerAddress& address);
    // Starts the TLS handshake on the open plaintext connection; encrypted()
    // follows, or failed() with ComponentError::Tls (also when unread data
    // is waiting: it did not come through TLS).
    void startTls();
    // Ends the connection now, without any signal.
    void close();

    [[nodiscard]] bool isOpen() const { return m_state == Phase::Open; }
    [[nodiscard]] bool isEncrypted() const { return m_socket.isEncrypted(); }
    // The certificate the server showed in the last TLS handshake, kept after
    // the connection closes and also when it was refused (null when no
    // handshake got that far), for a connection check to report.
    [[nodiscard]] const QSslCertificate& peerCertificate() const { return m_peerCertificate; }
    [[nodiscard]] const ServerAddress& address() const { return m_address; }
    // "host:port", for error texts.
    [[nodiscard]] QString peerName() const;

    // Writes `line` and CRLF, traces it, arms the time limit.
    void sendLine(const QByteArray& line);
    // The same, tracing `traceText` instead (passwords, AUTH payloads).
    void sendLine(const QByteArray& line, const QByteArray& traceText);
    // Writes raw bytes (message content), untraced; the time limit is armed.
    // Stream large content by watching bytesToWrite() and bytesWritten().
    void write(const QByteArray& data);
    // Everything not yet on the wire: with TLS, QSslSocket's own bytesToWrite()
    // leaves out what is already encrypted but still queued, which would let a
    // streaming writer buffer a whole message.
    [[nodiscard]] qint64 bytesToWrite() const { return m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite(); }

    // The next line without its line end, or nothing when no whole line has
    // arrived. A line longer than kMaxLineLength comes out in pieces; `complete`
    // (when given) tells whether the piece ends a line. `trace` false keeps the
    // line out of the trace (message content).
    std::optional<QByteArray> readLine(bool trace = true, bool* complete = nullptr);

    // Stops the time limit: the request has completed.
    void idle();
    // Arms the time limit while nothing is sent (e.g. awaiting a greeting).
    void expectReply();

Q_SIGNALS:
    void ready();
    void encrypted();
    // Lines may be read.
    void readyRead();
    // Some of what was written went out (with TLS, also as encrypted bytes leave).
    void bytesWritten(qint64 bytes);
    void failed(parcelo::ComponentError error, const QString& description);

private:
    enum class Phase {
        Closed,       // no socket connection
        Connecting,   // TCP connect (and implicit TLS handshake) under way
        Open,         // connected; lines flow
        Handshaking,  // startTls() handshake under way on an open connection
    };

    void fail(ComponentError error, const QString& description);
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onEncrypted();
    void onTimeout();
    void restartTimerIfArmed();
    [[nodiscard]] bool prepareTls();
    [[nodiscard]] QString tlsErrorText() const;

    QSslSocket m_socket;
    // What readLine() reads into, allocated once: a line costs one allocation
    // of its own size, not one of kMaxLineLength.
    QByteArray m_lineBuffer;
    QTimer m_timer;
    TraceWriter m_trace;
    ServerAddress m_address;
    QString m_extraCaFile;
    QStringList m_sslErrors;
    QSslCertificate m_peerCertificate;
    int m_timeoutMs = kPop3RequestTimeoutMs;
    Phase m_state = Phase::Closed;
    bool m_tcpConnected = false;  // the TCP connection came up (tells a TLS failure from a refusal)
};

}  // namespace parcelo
