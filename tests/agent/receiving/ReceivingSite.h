#pragma once

#include "ScriptedPop.h"
#include "agent/components/XZip.h"
#include "agent/core/Run.h"
#include "agent/receiving/Acknowledgements.h"
#include "agent/receiving/FileDistribution.h"
#include "agent/receiving/PopSession.h"
#include "agent/receiving/Receiving.h"
#include "agent/transfer/frmFtp.h"
#include "support/SiteFixture.h"

#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace parcelo::test {

// Sending as far as the receiving session sees it: records the calls; with a
// queue, the SMTP session "runs" for one event-loop turn and then closes the run.
struct RecordingSending : SendingSteps {
    QStringList calls;
    int queued = 0;

    void MakeMail() override { calls << QStringLiteral("MakeMail"); }
    int LoadOutMail() override
    {
        calls << QStringLiteral("LoadOutMail");
        return queued;
    }
    bool ConnectSMTP(const QDateTime&) override
    {
        calls << QStringLiteral("ConnectSMTP");
        QTimer::singleShot(0, this, [this] { Q_EMIT Ended(RunEnding::SmtpLoggedOut); });
        return true;
    }
    void Stop() override {}
    [[nodiscard]] SendingCounts counts() const override { return {static_cast<qint16>(queued), 0}; }
};

// A receiving site: settings for a normal (not send-only), unattended run with
// the "PARCEL" system-mail prefix, and receiving wired as the agent wires it:
// the POP3 session on `pop`, the acknowledgements and the distribution.
class ReceivingSite {
public:
    ReceivingSite()
    {
        site.writeSettings({{QStringLiteral("SendOnly"), 0}});
    }

    // Runs the agent once with a fresh session on `pop`; returns its exit status.
    int runAgent(PopComponent& pop)
    {
        const int status = site.runAgent([this, &pop](Run& run) {
            session = std::make_unique<PopSession>(pop, run.settings(), run.connectionName(), run, run.clock());
            acknowledgements =
                std::make_unique<Acknowledgements>(run.settings(), run.connectionName(), run, run.clock());
            distribution = std::make_unique<FileDistribution>(run.settings(), run.connectionName(), run,
                                                              run.clock(), zip, ftp);
            receiving = std::make_unique<Receiving>(*session, *acknowledgements, *distribution);
            run.setReceiving(*receiving);
            run.addTrace(pop);
            run.setSending(sending);
        });
        ++m_runs;
        return status;
    }
    // The run log of the last run, without its header.
    [[nodiscard]] QStringList log() const
    {
        QStringList lines = site.logLines(QStringLiteral("Log.%1").arg(m_runs - 1, 2, 10, QLatin1Char('0')));
        if (!lines.isEmpty())
            lines.removeFirst();
        return lines;
    }
    [[nodiscard]] QStringList rows(const QString& sql) { return site.rows(sql); }
    [[nodiscard]] int count(const QString& table) { return site.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt(); }
    [[nodiscard]] QString attachDir() const { return site.path(QStringLiteral("attach")); }
    [[nodiscard]] QStringList attachFiles() const { return QDir(attachDir()).entryList(QDir::Files, QDir::Name); }

    SiteFixture site;
    RecordingSending sending;
    XZip zip;
    frmFtp ftp;
    std::unique_ptr<PopSession> session;
    std::unique_ptr<Acknowledgements> acknowledgements;
    std::unique_ptr<FileDistribution> distribution;
    std::unique_ptr<Receiving> receiving;

private:
    int m_runs = 0;
};

// A message as the server holds it.
inline PopMessage Message(const QString& uid, const QString& subject, const QString& from,
                          const QString& text = QStringLiteral("body\r\n"), const QList<MessagePart>& parts = {},
                          const QString& date = QStringLiteral("Sat, 05 Dec 2026 10:00:00 +0000"))
{
    PopMessage m;
    m.uid = uid;
    m.subject = subject;
    m.from = from;
    m.firstTo = QStringLiteral("site@example.test");
    m.text = parts.isEmpty() ? text : QString();
    m.parts = parts;
    m.headers = {{QStringLiteral("Return-Path"), QLatin1Char('<') + from + QLatin1Char('>')},
                 {QStringLiteral("Date"), date}};
    return m;
}
inline MessagePart TextPart(const QString& text)
{
    return {QString(), QStringLiteral("text/plain; charset=utf-8"), text, QString()};
}
inline MessagePart FilePart(const QString& name)
{
    return {name, QStringLiteral("application/octet-stream"), QString(), QString()};
}

}  // namespace parcelo::test
