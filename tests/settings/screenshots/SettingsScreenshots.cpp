// Takes a picture of every tab of the settings editor, shown on a real X
// server with a small site of realistic rows: see take-screenshots.sh.
// Usage: settings_screenshots OUTPUT_DIR (DISPLAY must name the server).
#include "common/database/Database.h"
#include "settings/ParceloMain.h"
#include "settings/SettingsSite.h"
#include "settings/WidgetMessageSink.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Runs one prepared statement on `db`, binding `values` by position in order. On failure it prints
// the driver's error text to stderr and returns false, so callers can chain `ok = ok && exec(...)`
// and no further inserts run after the first failure.
bool exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// A site "alpha" that exchanges with "beta" and "gamma": a few days of traffic.
bool fillSite(const QString& dir)
{
    // Opens the site database in `dir` under the connection name "fill"; the end of this function
    // closes and removes that connection again.
    const parcelo::Status opened = parcelo::OpenSiteDatabase(dir, QStringLiteral("fill"));
    if (!opened.ok())
        return false;
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("fill"));
    // Writes the one MailSettings row, id 1; its result seeds `ok`, so a failure here skips every
    // later insert.
    bool ok = exec(db, QStringLiteral(
        "INSERT INTO MailSettings (id, CommUserName, CommUserPassword, CommAttachDir, CommSMTP, CommPOP3, "
        "DefMailAddr, SystemMailPrfx, OutMailCount, OutMailDir, OutMailPrfx, OutRmvDays, InRmvDays, InSysMailDir, "
        "ZipPswd, AppMode, AttExtention, CompanyName, SendOnly, ArchiveYN) VALUES (1, 'alpha', 'Wint3r-Route', "
        "'/srv/parcelo/alpha/attach', 'smtps://mail.alpha-trading.example', 'pop3s://mail.alpha-trading.example', "
        "'parcelo@alpha-trading.example', 'PARCEL', '0001K', '/srv/parcelo/alpha/out', 'ALP', 30, 60, "
        "'/srv/parcelo/alpha/in', 'zip-Ke7', 1, 'z00', 'Alpha Trading Ltd', 0, -1)"));
    // Each row holds directory, extension, address and an Active flag, all as text; the flag is
    // turned into an int only when it is bound.
    const QStringList outLoc[] = {
        {"/srv/exports/orders", "csv", "parcelo@beta-logistics.example", "1"},
        {"/srv/exports/invoices", "pdf", "parcelo@beta-logistics.example", "1"},
        {"FTP:/outgoing/stock", "xml", "parcelo@gamma-retail.example", "1"},
        {"/srv/exports/archive", "zip", "parcelo@gamma-retail.example", "0"},
    };
    for (const QStringList& r : outLoc)
        ok = ok && exec(db, "INSERT INTO OutFileLoc (FileDir, FileExt, EMail, Active) VALUES (?, ?, ?, ?)",
                        {r[0], r[1], r[2], r[3].toInt()});
    const QStringList inLoc[] = {
        {"BET", "/srv/imports/beta"}, {"GAM", "/srv/imports/gamma"}, {"DEL", "FTP:/incoming/delta"}};
    for (const QStringList& r : inLoc)
        ok = ok && exec(db, "INSERT INTO InFileLoc (MailPrfx, FileDir) VALUES (?, ?)", {r[0], r[1]});

    struct In {
        const char* sender;
        const char* subject;
        int system;
        int status;
    };
    // `system` is bound as the System column and also picks FASent: -1 for system rows and 0 for
    // the rest.
    const In inMail[] = {
        {"parcelo@beta-logistics.example ", "PARCELDATBET2026120408:30deliveries.csv ", 1, 2},
        {"parcelo@beta-logistics.example ", "PARCELFA_ALP202612026120408:312026120408:35 ", 1, 1},
        {"parcelo@gamma-retail.example ", "PARCELDATGAM2026120409:10stock-levels.xml ", 1, 2},
        {"parcelo@beta-logistics.example ", "PARCELDATBET2026120414:05returns.csv ", 1, 1},
        {"parcelo@gamma-retail.example ", "PARCELFA_ALP202612026120415:002026120415:02 ", 1, 1},
        {"parcelo@beta-logistics.example ", "PARCELDATBET2026120508:30deliveries.csv ", 1, 0},
        {"helpdesk@beta-logistics.example ", "Re: new price list for January ", 0, 0},
        {"m.okafor@gamma-retail.example ", "Stock count moved to Friday ", 0, 0},
    };
    // `id` is pre-incremented inside a braced list, which evaluates left to right, so message ids
    // run 1 to 8 and the UIDs run from UID-4712 to UID-4719.
    int id = 0;
    for (const In& m : inMail)
        ok = ok && exec(db, "INSERT INTO InMail (message_id, MessageNumber, Sender, Subject, UID, Status, DateReceived, "
                            "System, FASent) VALUES (?, 0, ?, ?, ?, ?, '2026-12-05 08:45:10', ?, ?)",
                        {++id, m.sender, m.subject, QStringLiteral("UID-%1").arg(4711 + id), m.status, m.system,
                         m.system ? -1 : 0});

    struct Out {
        const char* to;
        const char* subject;
        int system;
        int status;
        const char* prepared;
        const char* sent;
        const char* received;
    };
    const Out outMail[] = {
        {"parcelo@beta-logistics.example", "PARCELDATALP2026120407:55orders-1204.csv", 1, 3, "2026-12-04 07:55:02",
         "2026-12-04 07:55:40", "2026-12-04 08:31:00"},
        {"parcelo@beta-logistics.example", "PARCELDATALP2026120407:55invoice-88213.pdf", 1, 3, "2026-12-04 07:55:03",
         "2026-12-04 07:55:41", "2026-12-04 08:31:00"},
        {"parcelo@gamma-retail.example", "PARCELDATALP2026120412:00stock-0412.xml", 1, 3, "2026-12-04 12:00:11",
         "2026-12-04 12:00:30", "2026-12-04 15:00:00"},
        {"parcelo@beta-logistics.example", "PARCELFA_BET202612026120408:35", 1, 2, "2026-12-04 08:35:20",
         "2026-12-04 08:35:44", nullptr},
        {"parcelo@gamma-retail.example", "PARCELFA_GAM202612026120409:12", 1, 2, "2026-12-04 09:12:05",
         "2026-12-04 09:12:31", nullptr},
        {"parcelo@beta-logistics.example", "PARCELDATALP2026120507:55orders-1205.csv", 1, 2, "2026-12-05 07:55:01",
         "2026-12-05 07:55:38", nullptr},
        {"parcelo@beta-logistics.example", "PARCELDATALP2026120508:40invoice-88240.pdf", 1, 0, "2026-12-05 08:40:09",
         nullptr, nullptr},
        {"helpdesk@beta-logistics.example", "Price list attached", 0, 2, "2026-12-03 16:20:00", "2026-12-03 16:20:14",
         nullptr},
    };
    // Reset so that OutMail's message ids also run from 1 to 8.
    id = 0;
    // A null `sent` or `received` pointer becomes a null QVariant, so that column is stored as SQL
    // NULL.
    for (const Out& m : outMail)
        ok = ok && exec(db, "INSERT INTO OutMail (message_id, FromAddress, ToAddress, Subject, DatePrepared, System, "
                            "Status, DateSent, DateReceived) VALUES (?, 'parcelo@alpha-trading.example', ?, ?, ?, ?, ?, "
                            "?, ?)",
                        {++id, m.to, m.subject, m.prepared, m.system, m.status,
                         m.sent ? QVariant(m.sent) : QVariant(), m.received ? QVariant(m.received) : QVariant()});
    // Closes the handle and drops the local copy before removing the connection, because
    // QSqlDatabase::removeDatabase warns while a QSqlDatabase object still refers to it.
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    // Parcelo.ini goes into the same folder as the database; if the file cannot be opened,
    // fillSite reports failure.
    QFile ini(QDir(dir).filePath(QStringLiteral("Parcelo.ini")));
    ok = ok && ini.open(QIODevice::WriteOnly);
    ini.write("; FTP account of site alpha\n[FTP]\nALLOWFTP=1\nHOSTNAME=ftps://files.alpha-trading.example\n"
              "USERNAME=parcelo\nPASSWORD=Ftp-Autumn-26\nACCOUNT=\n");
    return ok;
}

// Spins a local event loop for `ms` milliseconds, so pending paints, layouts and tab switches are
// handled before the next step. The timer is bound to the loop, so it cannot fire after the loop
// is gone.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Exits with 2 on wrong arguments, or when Qt is not on the xcb platform, because the capture
    // below reads the window from the X server.
    if (argc != 2 || QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "usage: settings_screenshots OUTPUT_DIR, on an X server (xvfb-run)\n");
        return 2;
    }
    // The output path is made absolute and created, with its parents, before the site is filled.
    // QTemporaryDir removes the site folder when main returns.
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    QTemporaryDir site;
    if (!fillSite(site.path()))
        return 1;

    parcelo::WidgetMessageSink messages;
    // The settings editor works on the filled site folder and reports through the same sink as the
    // window.
    parcelo::SettingsSite settings(site.path(), messages);
    parcelo::ParceloMain window(settings, messages);
    messages.setParent(&window);
    // The window is stretched to its screen's full geometry, so every picture has the screen's
    // size. settle(500) gives the window time to map and paint before the first capture.
    const QRect screen = window.screen()->geometry();
    window.setGeometry(screen);
    window.show();
    settle(500);

    // File stems in tab order. The loop indexes this array by tab, so it must have at least as
    // many entries as the tab widget has tabs; it holds seven.
    const char* names[] = {"mail-settings", "parcelo", "out-loc", "in-loc", "ftp", "in-mail", "out-mail"};
    for (int tab = 0; tab < window.tabs()->count(); ++tab) {
        window.tabs()->setCurrentIndex(tab);
        settle(300);
        // For example, the third tab with output folder /tmp/shots gives /tmp/shots/3-out-loc.png,
        // because tabs are numbered from 1.
        const QString file = QStringLiteral("%1/%2-%3.png").arg(out).arg(tab + 1).arg(QString::fromLatin1(names[tab]));
        // ImageMagick reads the picture from the X server, as a person would see it.
        if (QProcess::execute(QStringLiteral("import"),
                              {QStringLiteral("-window"), QString::number(window.winId()), file}) != 0) {
            std::fprintf(stderr, "import failed for %s\n", qPrintable(file));
            return 1;
        }
        // Each saved file is printed on stdout. A failed import ends the program with 1, and the
        // later tabs are not captured.
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
