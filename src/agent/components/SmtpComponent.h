#pragma once

#include "common/status/Status.h"
#include "agent/components/OutgoingMessage.h"
#include "agent/components/ProtocolTrace.h"

#include <QObject>

namespace parcelo {

// The SMTP side of the mail transport component. Requests return at once; each
// issued request completes with exactly one Progress event of status 0 or 1, or
// with the Error event. While a send runs, Progress reports status 4 with the
// bytes done and the message size.
class SmtpComponent : public QObject, public ProtocolTrace {
    Q_OBJECT
public:
    // No session.
    static constexpr int kStateClosed = 0;
    // Logged in and idle: no request under way.
    static constexpr int kStateIdle = 3;

    using QObject::QObject;

    // Milliseconds each request may take before it fails with the Error event.
    virtual void setTimeout(int milliseconds) = 0;
    virtual Status Setup(int value) = 0;
    // `server` is a host, host:port, or smtp:// (STARTTLS required) / smtps:// URL; `port` 0 = default.
    virtual Status Login(const QString& server, int port, const QString& user, const QString& password) = 0;
    [[nodiscard]] virtual OutgoingMessage& Message() = 0;
    // The largest message the site lets go, in bytes as composed; 0: no limit
    // of its own. Send() refuses a larger message with ComponentError::TooLarge,
    // as it does one larger than the server announces (SIZE).
    virtual void setMaxMessageSize(qint64 bytes) { (void)bytes; }
    virtual Status Send() = 0;
    virtual Status Logout() = 0;
    // Drops the session at once; no event follows.
    virtual void Abort() = 0;
    // kStateClosed, kStateIdle, or another value while a request is under way.
    // A request counts as under way from the moment it is issued.
    [[nodiscard]] virtual int State() const = 0;
    // How the current or last session was secured, for the run log: "plaintext",
    // "STARTTLS" or "implicit TLS"; empty before the first login.
    [[nodiscard]] virtual QString SessionSecurity() const { return {}; }

Q_SIGNALS:
    void Progress(int operation, int status, const QString& reply, qint64 count, qint64 size);
    void Error(int number, const QString& description);
};

}  // namespace parcelo
