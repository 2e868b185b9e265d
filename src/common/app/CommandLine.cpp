#include "common/app/CommandLine.h"

#include <QDir>
#include <QFileInfo>

namespace parcelo {

CommandLine ParseCommandLine(const QStringList& arguments, const QString& programName, const QString& description,
                             const QString& executableDir)
{
    CommandLine result;
    result.siteDir = executableDir;
    const QString usage = QStringLiteral(
                              "Usage: %1 [--site DIR]\n"
                              "%2\n\n"
                              "  --site DIR   the site folder holding Parcelo.db, Parcelo.ini and log/\n"
                              "               (default: the folder of the program)\n"
                              "  --help       show this text\n"
                              "  --version    show the version\n")
                              .arg(programName, description);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return {CommandLine::Action::Help, {}, usage};
        } else if (a == QLatin1String("--version")) {
            return {CommandLine::Action::Version, {}, programName + QLatin1Char(' ') + QStringLiteral(PARCELO_VERSION) + QLatin1Char('\n')};
        } else if (a == QLatin1String("--site") && i + 1 < arguments.size()) {
            result.siteDir = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--site="))) {
            result.siteDir = a.mid(7);
        } else {
            return {CommandLine::Action::Error, {}, QStringLiteral("%1: unknown argument %2\n\n").arg(programName, a) + usage};
        }
    }
    result.siteDir = QDir::cleanPath(QFileInfo(result.siteDir).absoluteFilePath());
    return result;
}

bool IsHeadless()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        return true;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace parcelo
