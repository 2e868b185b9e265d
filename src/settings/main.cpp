// The operator's window onto the site's database.
#include "common/app/CommandLine.h"
#include "common/database/Database.h"
#include "settings/ParceloMain.h"
#include "settings/SettingsSite.h"
#include "settings/WidgetMessageSink.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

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

    // The editor is nothing but its window: without a display it would wait,
    // unseen, on a box nobody can answer.
    if (parcelo::IsHeadless()) {
        std::fputs("parcelo-settings: there is no display to show the window on (set DISPLAY)\n", stderr);
        return 1;
    }

    // Installed in a system folder, the program's own folder is no site: it
    // asks for one rather than try to make a database among the programs.
    QString siteDir = cmd.siteDir;
    if (!cmd.siteGiven && !QFileInfo::exists(parcelo::DatabasePath(siteDir))) {
        const QString sites = QStringLiteral(PARCELO_STATE_DIR);
        siteDir = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Parcelo Settings: choose the site folder"),
                                                    QFileInfo(sites).isDir() ? sites : QDir::homePath());
        if (siteDir.isEmpty())
            return 0;
    }

    // The site outlives the window: the window's grids use its connection.
    parcelo::WidgetMessageSink messages;
    parcelo::SettingsSite site(siteDir, messages);
    parcelo::ParceloMain window(site, messages);
    messages.setParent(&window);
    window.show();
    return app.exec();
}
