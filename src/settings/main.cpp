// The operator's window onto the site's database.
#include "common/app/CommandLine.h"
#include "common/database/Database.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>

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

    const parcelo::Status opened = parcelo::OpenSiteDatabase(cmd.siteDir, QStringLiteral("settings"));
    if (!opened.ok()) {
        QMessageBox::critical(nullptr, QStringLiteral("Parcelo Settings"),
                              QString::number(opened.number()) + QLatin1Char(' ') + opened.description());
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Parcelo Setup & Message Logs"));
    window.setCentralWidget(new QLabel(QStringLiteral("Site: ") + cmd.siteDir));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
