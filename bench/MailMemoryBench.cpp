// Peak memory of the agent's process while one large attachment is sent over
// SMTP to the test server and fetched back over POP3 (attachment decoded to its
// file). Memory must stay flat: messages are spooled to disk and streamed, so
// the peak must not grow with the attachment.
//
// usage: bench_mail_memory [attachment MiB = 200] [limit MiB = 64] [plain]
// (plain: without STARTTLS)
// Exit status 0 when the peak stays under the limit, 1 when not, 2 on failure.
#include "agent/components/MailStatus.h"
#include "agent/components/Pop.h"
#include "agent/components/Smtp.h"
#include "servers/MailServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

using parcelo::Smtp;

// ru_maxrss is the process's high-water resident size, in KiB on Linux. It never falls, so each
// reading is the peak of everything run so far.
long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool WriteAttachment(const QString& path, qint64 bytes)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // One 1 MiB block is reused for every write, so the writer itself holds 1 MiB whatever the
    // attachment size.
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Fixed seed: every run writes the same pseudo-random bytes.
    quint32 x = 2463534242u;
    for (qint64 done = 0; done < bytes; done += block.size()) {
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        // The last write is cut short, so the file holds exactly `bytes`: 2.5 MiB is written as 1,
        // 1 and 0.5 MiB. The size check after the fetch relies on this.
        if (out.write(block.constData(), std::min<qint64>(block.size(), bytes - done)) < 0)
            return false;
    }
    return true;
}

// Issues one request and runs the event loop until it completes; false on failure.
bool Complete(Smtp& smtp, const std::function<parcelo::Status()>& request, const char* what)
{
    bool ok = false;
    // done records a completion that came before the loop could start, such as a request that was
    // not issued, so loop.exec is never entered with nothing left to end it.
    bool done = false;
    QEventLoop loop;
    const auto progress = QObject::connect(&smtp, &Smtp::Progress, [&](int, int status, const QString& reply, qint64, qint64) {
        // kSize progress events are intermediate. Any other status ends the request, and only kOk
        // counts as success.
        if (status == parcelo::mail_status::kSize)
            return;
        ok = status == parcelo::mail_status::kOk;
        if (!ok)
            std::fprintf(stderr, "%s refused: %s\n", what, qPrintable(reply));
        done = true;
        loop.quit();
    });
    const auto error = QObject::connect(&smtp, &Smtp::Error, [&](int number, const QString& description) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, number, qPrintable(description));
        done = true;
        loop.quit();
    });
    // The handlers are connected before the request is issued, so no completion emitted during the
    // call is missed.
    const parcelo::Status issued = request();
    if (!issued.ok()) {
        std::fprintf(stderr, "%s not issued: %s\n", what, qPrintable(issued.description()));
        done = true;
    }
    if (!done)
        loop.exec();
    // Disconnected before returning, because the lambdas capture locals of this call.
    QObject::disconnect(progress);
    QObject::disconnect(error);
    return ok;
}

// The same wait as Complete, for a Pop request; kContent progress events are the intermediate ones
// here.
bool CompletePop(parcelo::Pop& pop, const std::function<parcelo::Status()>& request, const char* what)
{
    bool ok = false;
    bool done = false;
    QEventLoop loop;
    const auto progress = QObject::connect(&pop, &parcelo::Pop::Progress,
        [&](int, int status, const QString& reply, int, qint64, qint64) {
            if (status == parcelo::mail_status::kContent)
                return;
            ok = status == parcelo::mail_status::kOk;
            if (!ok)
                std::fprintf(stderr, "%s refused: %s\n", what, qPrintable(reply));
            done = true;
            loop.quit();
        });
    const auto error = QObject::connect(&pop, &parcelo::Pop::Error, [&](int number, const QString& description) {
        std::fprintf(stderr, "%s failed: %d %s\n", what, number, qPrintable(description));
        done = true;
        loop.quit();
    });
    const parcelo::Status issued = request();
    if (!issued.ok()) {
        std::fprintf(stderr, "%s not issued: %s\n", what, qPrintable(issued.description()));
        done = true;
    }
    if (!done)
        loop.exec();
    QObject::disconnect(progress);
    QObject::disconnect(error);
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Non-numeric arguments read as 0.
    const qint64 mib = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const long limitMiB = argc > 2 ? QByteArray(argv[2]).toLong() : 64;
    const bool plain = argc > 3 && QByteArray(argv[3]) == "plain";

    parcelo::test::MailServers::Options options;
    options.smtpSizeLimit = 0;
    // testuser sends over SMTP and central fetches over POP3.
    options.users = {QStringLiteral("testuser:secret"), QStringLiteral("central:secret")};
    parcelo::test::MailServers servers(options);
    if (const QString error = servers.start(); !error.isEmpty()) {
        std::fprintf(stderr, "test servers: %s\n", qPrintable(error));
        return 2;
    }
    // The attachment, both spool folders and the received folder all live here and are removed
    // when dir goes out of scope.
    QTemporaryDir dir;
    const QString attachment = dir.filePath(QStringLiteral("Att00001.z00"));
    if (!WriteAttachment(attachment, mib * 1024 * 1024)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(attachment));
        return 2;
    }
    // The baseline is taken after the attachment is written and before any mail component exists.
    const long before = PeakRssKiB();

    Smtp smtp;
    smtp.setSpoolDirectory(dir.path());
    smtp.setExtraCaFile(servers.caFile());
    // 300000 ms is five minutes per reply wait.
    smtp.setTimeout(300000);
    QElapsedTimer clock;
    clock.start();
    if (!Complete(smtp, [&] { return smtp.Login(plain ? servers.smtp() : servers.smtpStartTls(), 0, QStringLiteral("testuser"), QStringLiteral("secret")); }, "login"))
        return 2;
    smtp.Message().AddTo(QStringLiteral("central@example.org"));
    smtp.Message().from = QStringLiteral("branch7@example.org");
    smtp.Message().subject = QStringLiteral("DAT bench");
    smtp.Message().text = QStringLiteral("bench\r\n");
    smtp.Message().Attach(attachment);
    if (!Complete(smtp, [&] { return smtp.Send(); }, "send"))
        return 2;
    // The send time covers login and send but not logout.
    const qint64 sendMs = clock.elapsed();
    if (!Complete(smtp, [&] { return smtp.Logout(); }, "logout"))
        return 2;

    const long peakSent = PeakRssKiB();

    parcelo::Pop pop;
    const QString attachDir = dir.filePath(QStringLiteral("received"));
    QDir().mkpath(attachDir);
    pop.setSpoolDirectory(dir.path());
    pop.setExtraCaFile(servers.caFile());
    pop.setTimeout(300000);
    pop.setMode(0);
    pop.setAttachmentDirectory(attachDir);
    pop.setRetrieveOption(true);
    clock.restart();
    const QString popServer = plain ? servers.pop3() : servers.pop3StartTls();
    // Each step runs only if the one before it succeeded.
    if (!CompletePop(pop, [&] { return pop.Login(popServer, QStringLiteral("central"), QStringLiteral("secret")); }, "POP3 login")
        || !CompletePop(pop, [&] { return pop.Retrieve(0); }, "retrieve")
        || !CompletePop(pop, [&] { return pop.Logout(); }, "POP3 logout"))
        return 2;
    const qint64 fetchMs = clock.elapsed();
    // The decoded file keeps the attachment's name and must match its size exactly: 200 MiB is
    // 209715200 bytes.
    const qint64 received = QFileInfo(attachDir + QStringLiteral("/Att00001.z00")).size();
    if (received != mib * 1024 * 1024) {
        std::fprintf(stderr, "fetched attachment has %lld bytes\n", static_cast<long long>(received));
        return 2;
    }

    // Because ru_maxrss only grows, this one reading covers both the send and the fetch.
    const long peak = PeakRssKiB();
    const char* security = plain ? "plaintext" : "STARTTLS";
    std::printf("attachment            %lld MiB\n", static_cast<long long>(mib));
    // Throughput is mib * 1000 / ms: 200 MiB in 4000 ms gives 50.0 MiB/s. A zero time prints 0.0
    // instead of dividing by zero.
    std::printf("send (%s)  %lld ms, %.1f MiB/s\n", security, static_cast<long long>(sendMs),
                sendMs > 0 ? mib * 1000.0 / sendMs : 0.0);
    std::printf("fetch (%s) %lld ms, %.1f MiB/s\n", security, static_cast<long long>(fetchMs),
                fetchMs > 0 ? mib * 1000.0 / fetchMs : 0.0);
    std::printf("peak RSS before       %.1f MiB\n", before / 1024.0);
    std::printf("peak RSS after send   %.1f MiB\n", peakSent / 1024.0);
    std::printf("peak RSS after fetch  %.1f MiB (limit %ld MiB)\n", peak / 1024.0, limitMiB);
    // The limit in MiB is compared with the peak in KiB: 64 becomes 65536 KiB, and a peak equal to
    // it passes.
    return peak <= limitMiB * 1024 ? 0 : 1;
}
