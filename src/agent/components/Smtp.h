#pragma once

#include "agent/components/MailConnection.h"
#include "agent/components/SmtpComponent.h"
#include "agent/components/SmtpDataEncoder.h"
#include "agent/components/SmtpReply.h"
#include "agent/components/SpoolFile.h"

#include <QList>

namespace parcelo {

// The SMTP session of the mail transport component, on one MailConnection.
//
// Login: connect (implicit TLS for smtps://), greeting, EHLO (HELO when EHLO is
// refused), STARTTLS when the address demands it (smtp://; it must succeed),
// then AUTH PLAIN, else AUTH LOGIN, when a user is given and the server offers
// one of them. Send: the message is composed into the session's spool file first (a
// composition fault fails the call at once), then MAIL FROM, RCPT TO for every
// recipient, DATA, the spool file streamed, and the final dot. While the
// content goes, Progress(2, 4) reports the bytes done and the spool size, at
// most once per percent (the first carries the 354 reply). Logout: QUIT.
//
// Completions: a server's "no" completes the request with Progress status 1
// and the reply (a refused login closes the session; a refused message leaves
// it logged in, after RSET). A message over the site's own size limit or
// the one the server announces with SIZE fails Send() at once (TooLarge),
// before anything is sent. A connection that cannot be made, breaks, fails
// its TLS or stays silent past the time limit raises Error with a
// ComponentError number (a connection failure, Protocol or Local), and closes the
// session. Exactly one completion per issued request, and none after Abort().
class Smtp : public SmtpComponent {
    Q_OBJECT
public:

    explicit Smtp(QObject* parent = nullptr);
    ~Smtp() override;

    // kSmtpRequestTimeoutMs unless set: how long the server may stay silent during a request.
    void setTimeout(int milliseconds) override;
    // Accepted for any value and changes nothing: the session chooses ESMTP,
    // STARTTLS and the authentication mechanism from what the server offers.
    Status Setup(int value) override;
    Status Login(const QString& server, int port, const QString& user, const QString& password) override;
    [[nodiscard]] OutgoingMessage& Message() override { return m_message; }
    void setMaxMessageSize(qint64 bytes) override { m_maxMessageSize = bytes; }
    Status Send() override;
    Status Logout() override;
    void Abort() override;
    [[nodiscard]] int State() const override;

    void Trace(const QString& path, bool append, bool timestamps, const QString& sentPrefix,
               const QString& receivedPrefix) override;

    // A PEM file of CA certificates trusted besides the system's.
    void setExtraCaFile(const QString& path) { m_connection.setExtraCaFile(path); }
    // Where spool files are written (the system's temporary folder unless set).
    void setSpoolDirectory(const QString& path) { m_spoolDirectory = path; }
    // The security the session runs with.
    [[nodiscard]] TransportSecurity security() const { return m_address.security; }
    [[nodiscard]] QString SessionSecurity() const override;
    // The server's certificate from the last TLS handshake (see MailConnection).
    [[nodiscard]] const QSslCertificate& PeerCertificate() const { return m_connection.peerCertificate(); }
    // True once the last login authenticated (AUTH accepted); a server that
    // offers no mechanism the session uses is logged in without.
    [[nodiscard]] bool Authenticated() const { return m_authenticated; }

private:
    enum class Session {
        Closed,             // no connection
        Connecting,         // connecting (and implicit TLS), awaiting the greeting
        Ehlo,               // EHLO sent
        Helo,               // EHLO refused, HELO sent
        StartTls,           // STARTTLS sent, awaiting 220
        TlsHandshake,       // TLS handshake on the connection after STARTTLS
        AuthPlain,          // AUTH PLAIN with the credentials sent, awaiting 235
        AuthLogin,          // AUTH LOGIN sent, awaiting 334 for the user name
        AuthLoginUser,      // user name sent, awaiting 334 for the password
        AuthLoginPassword,  // password sent, awaiting 235
        Idle,               // logged in, no request under way
        MailFrom,           // MAIL FROM sent
        RcptTo,             // RCPT TO sent for recipient m_recipient
        Data,               // DATA sent, awaiting 354
        Content,            // the message content is streaming
        DataEnd,            // the final dot sent, awaiting the server's verdict
        Reset,              // RSET sent after a refused message
        Quit,               // QUIT sent
    };

    void setSession(Session next);
    void onReadyRead();
    void onReply(int code, const QByteArray& lastLine);
    void onEncrypted();
    void onFailed(ComponentError error, const QString& description);

    void sendEhlo();
    void afterHello(const QByteArray& lastLine);
    void authenticateOrFinish(const QByteArray& lastLine);
    void loginDone(const QByteArray& lastLine);
    void loginRefused(const QByteArray& lastLine);
    void sendRecipient();
    void messageRefused(const QByteArray& lastLine);
    void pumpContent();
    void fail(int number, const QString& description);
    void dropSpool();
    void closeSpool();
    [[nodiscard]] QString sessionName() const;

    MailConnection m_connection;
    Session m_session = Session::Closed;
    ServerAddress m_address;
    QString m_user;
    QString m_password;
    OutgoingMessage m_message;
    QString m_spoolDirectory;
    qint64 m_maxMessageSize = 0;
    bool m_authenticated = false;

    // The reply being read.
    QList<QByteArray> m_replyTexts;
    SmtpCapabilities m_capabilities;

    // The message being sent.
    SpoolFile m_spool;  // open from the first Send() to the end of the session
    QByteArray m_envelopeFrom;
    QList<QByteArray> m_envelopeTo;
    qsizetype m_recipient = 0;
    qint64 m_size = 0;
    qint64 m_done = 0;
    int m_percentReported = -1;
    SmtpDataEncoder m_encoder;
    QByteArray m_refusal;
};

}  // namespace parcelo
