// The operator's window onto the site's database.
#include "common/app/CommandLine.h"
#include "settings/ParceloMain.h"
#include "settings/SettingsSite.h"
#include "settings/WidgetMessageSink.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (parcelo::IsHeadless() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parcelo Settings"));

    const parcelo::CommandLine cmd = parcelo::ParseCommandLine(
        QCoreApplication::arguments(), QStringLiteral("parcelo-settings"),
        QStringLiteral("Edits the site's settings and lists its received and sent messages."),
        QCoreApplication::applicationDirPath());
    if (cmd.action != parcelo::CommandLine::Action::Run) {
        std::fputs(cmd.message.toLocal8Bit().constData(),
                   cmd.action == parcelo::CommandLine::Action::Error ? stderr : stdout);
        return cmd.action == parcelo::CommandLine::Action::Error ? 2 : 0;
    }

    // The site outlives the window: the window's grids use its connection.
    parcelo::WidgetMessageSink messages;
    parcelo::SettingsSite site(cmd.siteDir, messages);
    parcelo::ParceloMain window(site, messages);
    messages.setParent(&window);
    window.show();
    return app.exec();
}
