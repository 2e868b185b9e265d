#pragma once

#include "agent/components/Pop.h"
#include "agent/components/Smtp.h"
#include "agent/core/RunLogSink.h"
#include "agent/core/clsMailSettings.h"
#include "agent/operations/CheckReport.h"
#include "agent/transfer/FtpOptions.h"

#include <QObject>

namespace parcelo {

// Logs in to the site's servers one after the other and moves nothing:
// POP3 login (with STAT, which gives the mailbox size) and QUIT, no DELE, so
// every message stays; SMTP login and QUIT, no MAIL FROM; FTP LogIn and
// LogOut when ALLOWFTP is 1. A send-only site's POP3 server is not checked.
// Each server gets a ServerCheck in the report, in that order; `finished` is
// emitted once, after the last. Every request is bounded by the components'
// time limits (set to `timeoutMs`), so the check always ends.
class ConnectionCheck : public QObject {
    Q_OBJECT
public:
    // `settings` is read during the check and must outlive it.
    ConnectionCheck(const clsMailSettings& settings, FtpOptions ftpOptions, QString siteDir, Clock clock,
                    int timeoutMs, QObject* parent = nullptr);

    // Starts the check; call from the event loop.
    void start();
    [[nodiscard]] const CheckReport& report() const { return m_report; }

Q_SIGNALS:
    void finished();

private:
    enum class Phase {
        Idle,  // not started
        Pop3,  // the POP3 login or QUIT is under way
        Smtp,  // the SMTP login or QUIT is under way
        Done,  // every server has its result; `finished` emitted
    };

    void startPop();
    void startSmtp();
    void checkFtp();
    void onPopProgress(int operation, int status, const QString& reply);
    void onSmtpProgress(int operation, int status, const QString& reply);
    void onError(int number, const QString& description);
    // Ends the current server's check: passed, or failed with `failure`.
    void conclude(bool passed, const QString& failure = {});
    void advance();
    [[nodiscard]] ServerCheck& current() { return m_report.servers.back(); }
    void noteCertificate(const QSslCertificate& certificate);
    [[nodiscard]] static ServerCheck begin(const char* protocol, const QString& setting, ServerProtocol kind);

    const clsMailSettings& m_settings;
    FtpOptions m_ftpOptions;
    Clock m_clock;
    Pop m_pop;
    Smtp m_smtp;
    CheckReport m_report;
    Phase m_phase = Phase::Idle;
};

}  // namespace parcelo
