// The SMTP session against a real aiosmtpd that delivers into maildirs:
// messages arrive whole over every transport security, and every failure
// ends the request exactly once.
#include "agent/components/MailStatus.h"
#include "agent/components/ParsedMail.h"
#include "agent/components/Smtp.h"
#include "servers/CuttingProxy.h"
#include "servers/SharedMailServers.h"
#include "support/QtPrinters.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace parcelo {
namespace {

using test::CuttingProxy;
using test::MailServers;

// One event of the component, as the run's handlers receive it.
struct Event {
    bool error = false;
    int operation = -1;  // or the error number
    int status = -1;
    QString text;        // reply or error description
    qint64 count = 0;
    // For kSize transfer reports, count is bytes sent so far and size is the total, and count
    // reaches size in the last report.
    qint64 size = 0;
};

// Records the component's events and waits for them, bounded in time.
class Recorder {
public:
    explicit Recorder(Smtp& smtp)
    {
        // Every event quits the loop, including transfer reports. waitForCompletion then rescans
        // and goes back to waiting when nothing new completes.
        QObject::connect(&smtp, &Smtp::Progress, [this](int op, int status, const QString& reply, qint64 count, qint64 size) {
            events.push_back({false, op, status, reply, count, size});
            m_loop.quit();
        });
        QObject::connect(&smtp, &Smtp::Error, [this](int number, const QString& description) {
            events.push_back({true, number, -1, description});
            m_loop.quit();
        });
    }

    // Waits until an event completes a request (anything but a transfer report); returns it.
    Event waitForCompletion(int timeoutMs = 30000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Scanning starts at m_seen and moves it past the event returned, so consecutive calls
            // return consecutive completions, never the same one twice.
            for (qsizetype i = m_seen; i < events.size(); ++i) {
                if (events.at(i).error || events.at(i).status != mail_status::kSize) {
                    m_seen = i + 1;
                    return events.at(i);
                }
            }
            if (deadline.hasExpired())
                return {true, -1, -1, QStringLiteral("no completion within %1 ms").arg(timeoutMs)};
            // Each round arms a fresh timer for the time left. A timer left from an earlier round
            // can only end exec early, and the loop then rescans and waits again.
            QTimer::singleShot(deadline.remainingTime(), &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
    }

    [[nodiscard]] QList<Event> transferReports() const
    {
        QList<Event> out;
        for (const Event& e : events)
            if (!e.error && e.status == mail_status::kSize)
                out << e;
        return out;
    }
    // Counts the same events that waitForCompletion returns: errors and every status but kSize.
    [[nodiscard]] int completions() const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.error || e.status != mail_status::kSize;
        return n;
    }

    QList<Event> events;

private:
    QEventLoop m_loop;
    qsizetype m_seen = 0;
};

QByteArray Pattern(qsizetype size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // A 32-bit xorshift sequence gives bytes that look random but depend only on size and seed, so
    // the sender and receiver can be compared and different seeds give different data.
    quint32 x = 2463534242u + static_cast<quint32>(seed);
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x & 0xff);
    }
    return data;
}

class SmtpTest : public parcelo::test::SharedMailServers {
protected:
    void SetUp() override
    {
        SharedMailServers::SetUp();
        if (HasFatalFailure())
            return;
        // Each test gets the test CA, its own spool folder and a trace file in its temporary
        // directory.
        m_smtp.setExtraCaFile(s_servers->caFile());
        m_smtp.setSpoolDirectory(m_dir.path());
        m_smtp.Trace(m_dir.filePath(QStringLiteral("trace.00")), true, true, QStringLiteral("---> \r\n"),
                     QStringLiteral("<--- \r\n"));
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        QFile out(m_dir.filePath(name));
        // EXPECT, not ASSERT, because this helper returns a value.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return out.fileName();
    }

    // Logs in the way the run does and waits for the completion.
    Event login(const QString& server, const QString& password = QStringLiteral("secret"))
    {
        m_smtp.setTimeout(kSmtpRequestTimeoutMs);
        EXPECT_TRUE(m_smtp.Setup(5).ok());
        const Status issued = m_smtp.Login(server, 0, QStringLiteral("testuser"), password);
        EXPECT_TRUE(issued.ok()) << issued.description().toStdString();
        // Right after Login is issued the request is under way, so the state must be neither
        // closed nor idle.
        EXPECT_NE(m_smtp.State(), SmtpComponent::kStateClosed);
        EXPECT_NE(m_smtp.State(), SmtpComponent::kStateIdle);
        return m_events.waitForCompletion();
    }

    void fillMessage(const QString& to, const QStringList& attachments)
    {
        OutgoingMessage& message = m_smtp.Message();
        // Clear drops what an earlier fillMessage set, so each call describes exactly one message.
        message.Clear();
        message.AddTo(to);
        message.from = QStringLiteral("branch7@example.org");
        message.subject = QStringLiteral("DAT Lieferung für Zürich — 42");
        // The body ends in a line holding only a dot, which must be stuffed on the wire and come
        // back unchanged.
        message.text = QStringLiteral("Anbei zwei Dateien.\r\n.\r\n");
        for (const QString& path : attachments)
            message.Attach(path);
    }

    [[nodiscard]] QByteArray trace() const
    {
        QFile in(m_dir.filePath(QStringLiteral("trace.00")));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    Smtp m_smtp;
    Recorder m_events{m_smtp};
};

struct Transport {
    const char* name;
    std::function<QString(const MailServers&)> server;
    const char* traced;  // a line only this security puts in the trace
};
void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class SmtpDeliveryTest : public SmtpTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(SmtpDeliveryTest, DeliversTheMessageWithItsAttachmentsIntact)
{
    // 700 KiB of pattern bytes, and a table whose second line starts with a dot.
    const QByteArray archive = Pattern(700 * 1024, 1);
    const QByteArray table = "Nr;Name\r\n.1;Straße\r\n";
    fillMessage(QStringLiteral("central@example.org"),
                {writeFile(QStringLiteral("Att00042.z00"), archive), writeFile(QStringLiteral("Übersicht März.csv"), table)});

    const Event loggedIn = login(GetParam().server(*s_servers));
    ASSERT_FALSE(loggedIn.error) << loggedIn.text.toStdString();
    EXPECT_EQ(loggedIn.operation, smtp_operation::kLogin);
    EXPECT_EQ(loggedIn.status, mail_status::kOk);
    EXPECT_TRUE(loggedIn.text.startsWith(QStringLiteral("235"))) << loggedIn.text.toStdString();
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateIdle);

    ASSERT_TRUE(m_smtp.Send().ok());
    // The run reads the state right after issuing: the send is under way.
    EXPECT_NE(m_smtp.State(), SmtpComponent::kStateIdle);
    EXPECT_NE(m_smtp.State(), SmtpComponent::kStateClosed);
    const Event sent = m_events.waitForCompletion();
    ASSERT_FALSE(sent.error) << sent.text.toStdString();
    EXPECT_EQ(sent.operation, smtp_operation::kSend);
    EXPECT_EQ(sent.status, mail_status::kOk);
    EXPECT_TRUE(sent.text.startsWith(QStringLiteral("250"))) << sent.text.toStdString();
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateIdle);

    const QList<Event> reports = m_events.transferReports();
    // The first report follows the 354 reply with nothing sent yet. The counts then rise strictly
    // until the last equals the total, with no more than 101 reports in all.
    ASSERT_GE(reports.size(), 2);
    EXPECT_TRUE(reports.first().text.startsWith(QStringLiteral("354"))) << reports.first().text.toStdString();
    EXPECT_EQ(reports.first().count, 0);
    EXPECT_LE(reports.size(), 101);
    for (qsizetype i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports.at(i).count, reports.at(i - 1).count);
    EXPECT_EQ(reports.last().count, reports.last().size);

    ASSERT_TRUE(m_smtp.Logout().ok());
    const Event loggedOut = m_events.waitForCompletion();
    EXPECT_FALSE(loggedOut.error) << loggedOut.text.toStdString();
    EXPECT_EQ(loggedOut.operation, smtp_operation::kLogout);
    EXPECT_EQ(loggedOut.status, mail_status::kOk);
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateClosed);
    // Login, send and logout each completed exactly once.
    EXPECT_EQ(m_events.completions(), 3);

    const QList<QByteArray> delivered = s_servers->mailbox(QStringLiteral("central"));
    ASSERT_FALSE(delivered.isEmpty());
    const QByteArray raw = delivered.last();
    // The Received line the server adds shows whether the submission was authenticated.
    EXPECT_TRUE(raw.contains("with ESMTPSA")) << "not authenticated";
    const test::ParsedMail mail = test::ParseMail(raw);
    ASSERT_TRUE(mail.parsed);
    EXPECT_EQ(mail.subject, QStringLiteral("DAT Lieferung für Zürich — 42"));
    EXPECT_EQ(mail.from, QStringLiteral("branch7@example.org"));
    EXPECT_EQ(mail.to, QStringList{QStringLiteral("central@example.org")});
    // Line endings are normalized because the received text may use either ending.
    EXPECT_EQ(QString(mail.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
              QStringLiteral("Anbei zwei Dateien.\n.\n"));
    ASSERT_EQ(mail.attachments.size(), 2);
    EXPECT_EQ(mail.attachments.at(0).first, QStringLiteral("Att00042.z00"));
    EXPECT_TRUE(mail.attachments.at(0).second == archive) << "the archive arrived damaged";
    EXPECT_EQ(mail.attachments.at(1).first, QStringLiteral("Übersicht März.csv"));
    EXPECT_EQ(mail.attachments.at(1).second, table);

    const QByteArray log = trace();
    EXPECT_TRUE(log.contains("AUTH PLAIN ********")) << log.constData();
    // The explicit length of 16 keeps the embedded NUL bytes, which the C-string constructor would
    // stop at. That is 1 + 8 (user) + 1 + 6 (password), and the base64 of this SASL PLAIN string
    // must not appear.
    EXPECT_FALSE(log.contains(QByteArray("\0testuser\0secret", 16).toBase64()));
    // An empty traced string means this transport adds no line of its own to the trace, so nothing
    // more is checked.
    if (GetParam().traced[0] != '\0') {
        EXPECT_TRUE(log.contains(GetParam().traced)) << log.constData();
    }
    // The spool file made for sending must be removed once the send has completed.
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("parcelo-smtp-*")}, QDir::Files), QStringList())
        << "the spool file is left behind";
}

INSTANTIATE_TEST_SUITE_P(Security, SmtpDeliveryTest,
    ::testing::Values(Transport{"Plaintext", [](const MailServers& s) { return s.smtp(); }, ""},
                      Transport{"StartTls", [](const MailServers& s) { return s.smtpStartTls(); }, "STARTTLS"},
                      Transport{"ImplicitTls", [](const MailServers& s) { return s.smtps(); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpTest, AWrongPasswordFailsTheLoginOnceAndClosesTheSession)
{
    // A refused password completes the login with kBad and the server's 535 reply, closes the
    // session, and makes a later Send fail at issue.
    const Event refused = login(s_servers->smtp(), QStringLiteral("wrong"));
    EXPECT_FALSE(refused.error) << refused.text.toStdString();
    EXPECT_EQ(refused.operation, smtp_operation::kLogin);
    EXPECT_EQ(refused.status, mail_status::kBad);
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("535"))) << refused.text.toStdString();
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateClosed);
    EXPECT_EQ(m_events.completions(), 1);
    EXPECT_FALSE(m_smtp.Send().ok());
}

TEST_F(SmtpTest, AServerThatCannotBeReachedRaisesError)
{
    // Nothing is expected to listen on this port, so the connect fails and ends the login as a
    // CouldNotConnect error.
    const quint16 closedPort = test::FreeLoopbackPort();
    const Event failed = login(QStringLiteral("127.0.0.1:%1").arg(closedPort));
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(failed.operation, static_cast<int>(ComponentError::CouldNotConnect)) << failed.text.toStdString();
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateClosed);
}

TEST_F(SmtpTest, ARefusedMessageFailsTheSendAndTheSessionGoesOn)
{
    // A separate server set that requires authentication before accepting a message, started just
    // for this test.
    MailServers strict(MailServers::Options{{QStringLiteral("testuser:secret")}, true});
    const QString error = strict.start();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    fillMessage(QStringLiteral("central@example.org"), {});

    // No credentials: the server refuses MAIL FROM.
    ASSERT_TRUE(m_smtp.Login(strict.smtp(), 0, QString(), QString()).ok());
    // Login without credentials still completes with kOk; the refusal only comes with the send.
    ASSERT_EQ(m_events.waitForCompletion().status, mail_status::kOk);
    ASSERT_TRUE(m_smtp.Send().ok());
    const Event refused = m_events.waitForCompletion();
    EXPECT_FALSE(refused.error) << refused.text.toStdString();
    EXPECT_EQ(refused.operation, smtp_operation::kSend);
    EXPECT_EQ(refused.status, mail_status::kBad);
    EXPECT_TRUE(refused.text.startsWith(QStringLiteral("530"))) << refused.text.toStdString();
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateIdle);

    // A message that cannot be made fails at once and leaves the session as it was.
    m_smtp.Message().Attach(m_dir.filePath(QStringLiteral("gone.z00")));
    const Status missing = m_smtp.Send();
    EXPECT_EQ(missing.number(), ErrorNumber(ComponentError::Message));
    EXPECT_TRUE(missing.description().contains(QStringLiteral("gone.z00")));
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateIdle);

    // Nor can an address that would end the command line and start another.
    fillMessage(QStringLiteral("\"x@example.org>\r\nRCPT TO:<evil\"@example.org"), {});
    EXPECT_EQ(m_smtp.Send().number(), ErrorNumber(ComponentError::Message));
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateIdle);

    ASSERT_TRUE(m_smtp.Logout().ok());
    EXPECT_EQ(m_events.waitForCompletion().status, mail_status::kOk);
    // Only login, the refused send and logout completed; the two Sends refused at issue added no
    // events.
    EXPECT_EQ(m_events.completions(), 3);
    EXPECT_TRUE(strict.mailbox(QStringLiteral("central")).isEmpty());
}

// A server that never ends its reply must not make the session gather lines
// for ever: traffic keeps the time limit from firing, so only a bound stops it.
TEST(SmtpEndlessReply, IsAProtocolErrorBeforeTheTimeLimit)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QTcpServer::newConnection, [&server] {
        QTcpSocket* peer = server.nextPendingConnection();
        QByteArray lines;
        // 5000 continuation lines and never a final one. Steady traffic keeps the 5000 ms limit
        // from firing, so only a bound on reply lines can end the login, as a Protocol error.
        for (int i = 0; i < 5000; ++i)
            lines += "220-still greeting\r\n";
        peer->write(lines);
    });
    Smtp smtp;
    Recorder events(smtp);
    smtp.setTimeout(5000);
    ASSERT_TRUE(smtp.Login(QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), 0, QString(), QString()).ok());
    const Event done = events.waitForCompletion(20000);
    EXPECT_TRUE(done.error);
    EXPECT_EQ(done.operation, ErrorNumber(ComponentError::Protocol)) << done.text.toStdString();
    EXPECT_EQ(smtp.State(), SmtpComponent::kStateClosed);
}

struct Breakdown {
    const char* name;
    CuttingProxy::Cut how;
    ComponentError expected;
    const char* said;  // part of the error text
};
void PrintTo(const Breakdown& b, std::ostream* os) { *os << b.name; }

class SmtpBreakdownTest : public SmtpTest, public ::testing::WithParamInterface<Breakdown> {};

TEST_P(SmtpBreakdownTest, AServerLostInTheMiddleOfDataRaisesErrorWithinTheTimeLimit)
{
    CuttingProxy proxy(s_servers->smtpPort());
    ASSERT_TRUE(proxy.listen());
    // The proxy cuts once 256 KiB of client data has followed DATA. The 8 MiB attachment makes
    // sure the transfer is still running at that point.
    proxy.cutAfter(CuttingProxy::Direction::FromClient, "DATA\r\n", 256 * 1024, GetParam().how);
    fillMessage(QStringLiteral("central@example.org"), {writeFile(QStringLiteral("big.z00"), Pattern(8 * 1024 * 1024, 2))});
    ASSERT_EQ(login(QStringLiteral("127.0.0.1:%1").arg(proxy.port())).status, mail_status::kOk);

    constexpr int kLimitMs = 1500;
    // The limit is lowered only after login, so it governs just the send. Its value also appears
    // in the expected "within 1500 ms" text.
    m_smtp.setTimeout(kLimitMs);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(m_smtp.Send().ok());
    const Event failed = m_events.waitForCompletion(20000);
    EXPECT_TRUE(proxy.hasCut());
    EXPECT_TRUE(failed.error) << failed.text.toStdString();
    EXPECT_EQ(failed.operation, static_cast<int>(GetParam().expected)) << failed.text.toStdString();
    EXPECT_TRUE(failed.text.contains(QString::fromUtf8(GetParam().said))) << failed.text.toStdString();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(m_smtp.State(), SmtpComponent::kStateClosed);
    // Two completions: the login and the single error that ends the send.
    EXPECT_EQ(m_events.completions(), 2);
    // Either nothing was delivered, or the latest delivery is not this message.
    EXPECT_TRUE(s_servers->mailbox(QStringLiteral("central")).isEmpty()
                || !s_servers->mailbox(QStringLiteral("central")).last().contains("big.z00"));

    // Nothing follows the error, not even once the event loop has run on.
    QEventLoop settle;
    // Waiting past the time limit lets any late timeout fire, so a second event for the broken
    // send would be counted.
    QTimer::singleShot(kLimitMs + 500, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(m_events.completions(), 2);
}

INSTANTIATE_TEST_SUITE_P(Proxy, SmtpBreakdownTest,
    ::testing::Values(Breakdown{"ConnectionCut", CuttingProxy::Cut::Close, ComponentError::ConnectionLost,
                                "lost (SMTP sending the message content)"},
                      Breakdown{"ServerSilent", CuttingProxy::Cut::Stall, ComponentError::TimedOut, "within 1500 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace parcelo
