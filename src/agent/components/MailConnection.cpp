/*
 * Wraps one QSslSocket as the connection of a mail session, with a phase of Closed, Connecting,
 * Handshaking or Open. Socket signals are passed on as ready, encrypted, readyRead and
 * bytesWritten only in the matching phase. Every problem goes through fail, which closes first, so
 * later socket events find the phase Closed and are ignored. A single-shot timer is armed by
 * expectReply when a request goes out, restarted by traffic while armed and stopped by idle, which
 * gives the reply timeout. readLine hands out lines in pieces of at most kMaxLineLength bytes.
 */
#include "agent/components/MailConnection.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace parcelo {

MailConnection::MailConnection(QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // Bounds what the socket buffers in memory, so a large download waits in the kernel instead of
    // piling up in the process.
    m_socket.setReadBufferSize(kReadBufferSize);
    connect(&m_timer, &QTimer::timeout, this, &MailConnection::onTimeout);
    connect(&m_socket, &QSslSocket::connected, this, [this] {
        m_tcpConnected = true;
        // With implicit TLS the session opens only in onEncrypted. m_tcpConnected is still set, so
        // onSocketError can tell a TLS failure from a failed connect.
        if (m_state == Phase::Connecting && m_address.security != TransportSecurity::ImplicitTls) {
            m_state = Phase::Open;
            // Restarted, not started: connectTo armed the timer, and it now waits for the
            // greeting.
            restartTimerIfArmed();
            Q_EMIT ready();
        }
    });
    connect(&m_socket, &QSslSocket::encrypted, this, &MailConnection::onEncrypted);
    connect(&m_socket, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            m_sslErrors << e.errorString();
        // The certificate is kept even when the handshake then fails, so it can be reported.
        m_peerCertificate = m_socket.peerCertificate();
    });
    connect(&m_socket, &QSslSocket::readyRead, this, [this] {
        // Data that arrives during a handshake or after close is not passed on.
        if (m_state != Phase::Open)
            return;
        restartTimerIfArmed();
        Q_EMIT readyRead();
    });
    connect(&m_socket, &QSslSocket::bytesWritten, this, [this](qint64 bytes) {
        if (m_state == Phase::Closed)
            return;
        restartTimerIfArmed();
        Q_EMIT bytesWritten(bytes);
    });
    // With TLS, bytesWritten only says the data was encrypted; the wire is
    // drained as encryptedBytesWritten reports.
    connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, [this](qint64 bytes) {
        if (m_state == Phase::Closed)
            return;
        restartTimerIfArmed();
        Q_EMIT bytesWritten(bytes);
    });
    connect(&m_socket, &QSslSocket::errorOccurred, this, &MailConnection::onSocketError);
    connect(&m_socket, &QSslSocket::disconnected, this, &MailConnection::onDisconnected);
}

MailConnection::~MailConnection()
{
    m_state = Phase::Closed;
    m_socket.abort();
}

QString MailConnection::peerName() const
{
    const QString host = m_address.host.contains(QLatin1Char(':'))
                             ? QStringLiteral("[%1]").arg(m_address.host)
                             : m_address.host;
    return host + QLatin1Char(':') + QString::number(m_address.port);
}

void MailConnection::connectTo(const ServerAddress& address)
{
    // Ends any previous session first, so its socket and timer do not carry over into this one.
    close();
    m_address = address;
    m_sslErrors.clear();
    m_peerCertificate = QSslCertificate();
    m_tcpConnected = false;
    m_state = Phase::Connecting;
    expectReply();
    // A TLS setup failure is reported from the event loop; the phase check drops it if the
    // connection was closed or moved on meanwhile.
    if (address.security != TransportSecurity::Plain && !prepareTls()) {
        // Reported from the event loop, as every other outcome of a connect.
        QTimer::singleShot(0, this, [this] {
            if (m_state == Phase::Connecting)
                fail(ComponentError::Tls, tlsErrorText());
        });
        return;
    }
    if (address.security == TransportSecurity::ImplicitTls)
        m_socket.connectToHostEncrypted(address.host, address.port);
    else
        m_socket.connectToHost(address.host, address.port);
}

bool MailConnection::prepareTls()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The extra CA certificates are added to the system ones. An extra file with nothing readable
    // in it fails rather than silently falling back to the system set.
    QList<QSslCertificate> cas = QSslConfiguration::systemCaCertificates();
    if (!m_extraCaFile.isEmpty()) {
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(m_extraCaFile, QSsl::Pem);
        if (extra.isEmpty()) {
            m_sslErrors << QStringLiteral("no CA certificate could be read from %1").arg(m_extraCaFile);
            return false;
        }
        cas += extra;
    }
    config.setCaCertificates(cas);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket.setSslConfiguration(config);
    m_socket.setPeerVerifyName(m_address.host);
    return true;
}

void MailConnection::startTls()
{
    if (m_state != Phase::Open)
        return;
    m_sslErrors.clear();
    m_state = Phase::Handshaking;
    expectReply();
    // Plaintext that came after the server's go-ahead would be read after the
    // handshake as if the TLS server had sent it: anyone on the path can
    // append it, so the upgrade is refused.
    if (m_socket.bytesAvailable() > 0)
        m_sslErrors << QStringLiteral("the server sent data ahead of the TLS handshake");
    if (!m_sslErrors.isEmpty() || !prepareTls()) {
        QTimer::singleShot(0, this, [this] {
            if (m_state == Phase::Handshaking)
                fail(ComponentError::Tls, tlsErrorText());
        });
        return;
    }
    m_socket.startClientEncryption();
}

void MailConnection::close()
{
    m_timer.stop();
    // Already closed with an unconnected socket, there is nothing to do; otherwise abort drops the
    // connection and any unsent data at once.
    if (m_state == Phase::Closed && m_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    m_state = Phase::Closed;
    m_socket.abort();
}

void MailConnection::sendLine(const QByteArray& line)
{
    sendLine(line, line);
}

void MailConnection::sendLine(const QByteArray& line, const QByteArray& traceText)
{
    // Outside Open the line is dropped without notice; the trace records traceText instead of the
    // bytes actually sent.
    if (m_state != Phase::Open)
        return;
    m_trace.sent(traceText);
    m_socket.write(line + "\r\n");
    expectReply();
}

void MailConnection::write(const QByteArray& data)
{
    if (m_state != Phase::Open)
        return;
    m_socket.write(data);
    expectReply();
}

std::optional<QByteArray> MailConnection::readLine(bool trace, bool* complete)
{
    if (m_state != Phase::Open)
        return std::nullopt;
    if (m_lineBuffer.isEmpty())
        m_lineBuffer.resize(kMaxLineLength + 3);  // a piece, its CRLF and the NUL readLine() adds
    qint64 length = 0;
    bool whole = true;
    if (m_socket.canReadLine()) {
        // A line longer than the buffer comes back without its "\n", so whole is false and the
        // rest follows as further pieces.
        length = m_socket.readLine(m_lineBuffer.data(), m_lineBuffer.size());
        whole = length > 0 && m_lineBuffer.at(length - 1) == '\n';
    } else if (m_socket.bytesAvailable() >= kMaxLineLength) {
        length = m_socket.read(m_lineBuffer.data(), kMaxLineLength);
        whole = false;
    } else {
        return std::nullopt;
    }
    // readLine may return -1 on error, which is treated as an empty read.
    length = qMax<qint64>(length, 0);
    if (whole) {
        // Drops LF and then CR: "250 OK\r\n" has length 8 and becomes 6.
        --length;
        if (length > 0 && m_lineBuffer.at(length - 1) == '\r')
            --length;
    } else if (length > 0 && m_lineBuffer.at(length - 1) == '\r') {
        // The CR may begin the line end: it waits for the next piece, which
        // then tells line end from content.
        --length;
        // The CR goes back into the socket and is read again as the first byte of the next piece.
        m_socket.ungetChar('\r');
    }
    QByteArray line(m_lineBuffer.constData(), length);
    if (complete)
        *complete = whole;
    if (trace)
        m_trace.received(line);
    return line;
}

void MailConnection::idle()
{
    m_timer.stop();
}

void MailConnection::expectReply()
{
    m_timer.start(m_timeoutMs);
}

void MailConnection::restartTimerIfArmed()
{
    // Only a timer that is waiting for a reply is restarted; an idle connection stays unarmed.
    if (m_timer.isActive())
        m_timer.start(m_timeoutMs);
}

void MailConnection::onEncrypted()
{
    m_peerCertificate = m_socket.peerCertificate();
    // Connecting means implicit TLS has just come up and the session is ready; Handshaking means a
    // STARTTLS upgrade has finished.
    if (m_state == Phase::Connecting) {
        m_state = Phase::Open;
        restartTimerIfArmed();
        Q_EMIT ready();
    } else if (m_state == Phase::Handshaking) {
        m_state = Phase::Open;
        restartTimerIfArmed();
        Q_EMIT encrypted();
    }
}

void MailConnection::onSocketError(QAbstractSocket::SocketError error)
{
    switch (m_state) {
    case Phase::Closed:
        return;
    case Phase::Connecting:
        // Once TCP was up, an error during Connecting can only come from the implicit TLS
        // handshake.
        if (m_tcpConnected || error == QAbstractSocket::SslHandshakeFailedError)
            fail(ComponentError::Tls, tlsErrorText());
        else
            fail(ComponentError::CouldNotConnect,
                 QStringLiteral("Could not connect to %1: %2").arg(peerName(), m_socket.errorString()));
        return;
    case Phase::Handshaking:
        fail(ComponentError::Tls, tlsErrorText());
        return;
    case Phase::Open:
        // An error while open is treated as a disconnect, so data the server already sent is still
        // read.
        onDisconnected();
        return;
    }
}

void MailConnection::onDisconnected()
{
    if (m_state != Phase::Open)
        return;
    // What the server said before closing is read first: a reply and a close
    // (the answer to QUIT) must not turn into a loss.
    if (m_socket.bytesAvailable() > 0)
        Q_EMIT readyRead();
    // A readyRead handler may have closed the connection, for example after the reply to QUIT;
    // then no loss is reported.
    if (m_state != Phase::Open)
        return;
    fail(ComponentError::ConnectionLost, QStringLiteral("Connection to %1 lost").arg(peerName()));
}

void MailConnection::onTimeout()
{
    if (m_state == Phase::Closed)
        return;
    fail(ComponentError::TimedOut,
         QStringLiteral("No reply from %1 within %2 ms").arg(peerName()).arg(m_timeoutMs));
}

QString MailConnection::tlsErrorText() const
{
    // The collected TLS errors are preferred; the socket's own error text is used only when there
    // are none.
    QString why = m_sslErrors.join(QStringLiteral("; "));
    if (why.isEmpty())
        why = m_socket.errorString();
    return QStringLiteral("TLS with %1 failed: %2").arg(peerName(), why);
}

void MailConnection::fail(ComponentError error, const QString& description)
{
    // Closing before the signal lets the handler find the connection Closed and safely call
    // connectTo again.
    close();
    Q_EMIT failed(error, description);
}

}  // namespace parcelo
