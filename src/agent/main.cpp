// The agent: one start is one exchange run of the site.
#include "agent/components/Pop.h"
#include "agent/components/Smtp.h"
#include "agent/components/TimeLimits.h"
#include "common/app/CommandLine.h"
#include "agent/core/ConsoleView.h"
#include "common/app/IniFile.h"
#include "agent/core/Run.h"
#include "agent/operations/ExclusiveRun.h"
#include "agent/operations/SiteOperations.h"
#include "agent/receiving/PopSession.h"
#include "agent/sending/Sending.h"
#include "agent/sending/SmtpSession.h"
#include "agent/ui/frmConnect.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int runAgent(QCoreApplication& app, const QString& siteDir, parcelo::RunView& view, parcelo::frmConnect* window)
{
    parcelo::Run::Options options;
    options.siteDir = siteDir;
    parcelo::Run run(options, view);
    const QString& db = run.connectionName();

    parcelo::Pop pop;
    parcelo::Smtp smtp;
    // Servers whose certificates a private CA signed: [TLS] CAFILE in the ini file names it.
    const QString caFile = parcelo::ReadIniValue(run.iniPath(), QStringLiteral("TLS"), QStringLiteral("CAFILE"));
    if (!caFile.isEmpty()) {
        pop.setExtraCaFile(caFile);
        smtp.setExtraCaFile(caFile);
    }
    parcelo::PopSession receiving(pop, run.settings(), db, run, run.clock());
    parcelo::SmtpSession smtpSession(smtp, run.settings(), db, run, run.clock(), parcelo::kSmtpRequestTimeoutMs);
    parcelo::Sending sending(smtpSession, db, run);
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
    std::unique_ptr<QCoreApplication> app = headless ? std::make_unique<QCoreApplication>(argc, argv)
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
