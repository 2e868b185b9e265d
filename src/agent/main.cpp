// The agent: one start is one exchange run of the site.
#include "agent/components/Pop.h"
#include "agent/components/Smtp.h"
#include "agent/components/TimeLimits.h"
#include "agent/components/XZip.h"
#include "common/app/CommandLine.h"
#include "agent/core/ConsoleView.h"
#include "common/app/IniFile.h"
#include "agent/core/Run.h"
#include "agent/receiving/Acknowledgements.h"
#include "agent/receiving/FileDistribution.h"
#include "agent/operations/ExclusiveRun.h"
#include "agent/operations/SiteOperations.h"
#include "agent/receiving/PopSession.h"
#include "agent/sending/Packaging.h"
#include "agent/receiving/Receiving.h"
#include "agent/sending/Sending.h"
#include "agent/sending/SmtpSession.h"
#include "agent/transfer/frmFtp.h"
#include "agent/ui/frmConnect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

#include <unistd.h>
#include <memory>

namespace {

// Runs from cron or a system service have no session runtime folder; the GUI
// application would fall back to a private one of its own and say so on
// stderr, which an unattended run must keep quiet. Give it that folder.
void provideRuntimeDir()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString dir = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (QFileInfo(dir).isDir() && QFileInfo(dir).ownerId() == ::getuid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
}

int runAgent(QCoreApplication& app, const QString& siteDir, parcelo::RunView& view, parcelo::frmConnect* window)
{
    parcelo::Run::Options options;
    options.siteDir = siteDir;
    parcelo::Run run(options, view);
    const QString& db = run.connectionName();

    parcelo::Pop pop;
    parcelo::Smtp smtp;
    // Servers whose certificates a private CA signed: [TLS] CAFILE in the ini file names it,
    // a relative path from the site folder (as for FTP and for --check).
    const parcelo::FtpOptions files = parcelo::ReadFtpOptions(run.iniPath());
    if (!files.caFile.isEmpty()) {
        pop.setExtraCaFile(files.caFile);
        smtp.setExtraCaFile(files.caFile);
    }
    parcelo::XZip zip;
    parcelo::frmFtp ftp(files);
    parcelo::PopSession popSession(pop, run.settings(), db, run, run.clock());
    parcelo::Acknowledgements acknowledgements(run.settings(), db, run, run.clock());
    parcelo::FileDistribution distribution(run.settings(), db, run, run.clock(), zip, ftp);
    parcelo::Receiving receiving(popSession, acknowledgements, distribution);
    parcelo::SmtpSession smtpSession(smtp, run.settings(), db, run, run.clock(), parcelo::kSmtpRequestTimeoutMs);
    parcelo::Packaging packaging(run.settings(), db, run, run.clock(), zip, ftp);
    parcelo::Sending sending(smtpSession, packaging, db, run);
    run.setReceiving(receiving);
    run.setSending(sending);
    // The protocol trace is switched on for POP3 first, then for SMTP.
    run.addTrace(pop);
    run.addTrace(smtp);

    QObject::connect(&run, &parcelo::Run::ended, &app, [&app](int status) { app.exit(status); }, Qt::QueuedConnection);
    if (window)
        QObject::connect(window, &parcelo::frmConnect::unloaded, &run, &parcelo::Run::Form_Unload);
    QTimer::singleShot(0, &run, &parcelo::Run::Main);
    return app.exec();
}

// The starts that are no exchange run: no window, no lock.
int runOperation(int argc, char* argv[], const parcelo::CommandLine& cmd)
{
    QCoreApplication app(argc, argv);
    if (cmd.action == parcelo::CommandLine::Action::Check)
        return parcelo::RunSiteCheck(cmd.siteDir, parcelo::SystemClock());
    return parcelo::RunSiteStatus(cmd.siteDir, cmd.json, parcelo::SystemClock());
}

}  // namespace

int main(int argc, char* argv[])
{
    // Read before the application exists: the action decides which kind it is.
    const parcelo::CommandLine cmd = parcelo::ParseCommandLine(
        parcelo::ArgumentList(argc, argv), QStringLiteral("parcelo"),
        QStringLiteral("Exchanges the site's data files by e-mail: one start is one exchange run."),
        parcelo::ExecutableDir(), parcelo::Program::Agent);
    switch (cmd.action) {
    case parcelo::CommandLine::Action::Help:
    case parcelo::CommandLine::Action::Version:
        std::fputs(cmd.message.toLocal8Bit().constData(), stdout);
        return 0;
    case parcelo::CommandLine::Action::Error:
        std::fputs(cmd.message.toLocal8Bit().constData(), stderr);
        return 2;
    case parcelo::CommandLine::Action::Check:
    case parcelo::CommandLine::Action::Status:
        return runOperation(argc, argv, cmd);
    case parcelo::CommandLine::Action::Run:
        break;
    }

    const bool headless = parcelo::IsHeadless();
    // Without a display the run still lays out its report (fonts need a GUI
    // application): on the offscreen platform, which needs no display.
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (headless)
        provideRuntimeDir();
    std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QGuiApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parcelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARCELO_VERSION));

    // Two runs of one site never overlap: the second ends at once.
    return parcelo::RunExclusively(cmd.siteDir, parcelo::SystemClock(), [&] {
        if (headless) {
            parcelo::ConsoleView view;
            if (cmd.printLog)
                view.echoLogTo(stdout);
            return runAgent(*app, cmd.siteDir, view, nullptr);
        }
        parcelo::frmConnect window;
        return runAgent(*app, cmd.siteDir, window, &window);
    });
}
