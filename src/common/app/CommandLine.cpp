/*
 * Reads the command line before any application object exists. ArgumentList turns main's argv into
 * texts. ExecutableDir supplies the default site folder. ParseCommandLine walks the arguments left
 * to right, returns at once for help, version or an unknown argument, then checks which options
 * may go together and makes the site folder absolute. IsHeadless tells whether there is a display
 * to open windows on.
 */
#include "common/app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace parcelo {
namespace {

QString usageText(const QString& programName, const QString& description, Program program)
{
    QString usage = program == Program::Agent
                        ? QStringLiteral("Usage: %1 [--site DIR] [--print-log | --check | --status [--json]]\n")
                        : QStringLiteral("Usage: %1 [--site DIR]\n");
    usage += QStringLiteral("%2\n\n"
                            "  --site DIR   the site folder holding Parcelo.db, Parcelo.ini and log/\n"
                            "               (default: the folder of the program)\n");
    if (program == Program::Agent)
        usage += QStringLiteral(
            "  --print-log  write the run log to standard output as well (for the journal)\n"
            "  --check      log in to the site's POP3, SMTP (and FTP) servers, move nothing,\n"
            "               and report; exit status 0 only when every server passes\n"
            "  --status     show the site's queue, unconfirmed and undistributed messages\n"
            "               and its last run, without a run; --json for monitoring\n");
    usage += QStringLiteral("  --help       show this text\n"
                            "  --version    show the version\n");
    // The two-argument arg fills %1 and %2 in one pass, so a description that itself contains "%1"
    // is not substituted again.
    return usage.arg(programName, description);
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const QString& programName, const QString& description,
                             const QString& executableDir, Program program)
{
    CommandLine result;
    result.siteDir = executableDir;
    const QString usage = usageText(programName, description, program);
    // An error result carries no site folder; its message is "name: why", a blank line, then the
    // usage.
    auto error = [&](const QString& why) {
        return CommandLine{CommandLine::Action::Error, {}, QStringLiteral("%1: %2\n\n").arg(programName, why) + usage};
    };
    const bool agent = program == Program::Agent;
    // Argument 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // The first help or version returns at once, so "--help --bogus" shows help, while
        // "--bogus --help" stops at the unknown "--bogus".
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            return {CommandLine::Action::Help, {}, usage};
        } else if (a == QLatin1String("--version")) {
            return {CommandLine::Action::Version, {}, programName + QLatin1Char(' ') + QStringLiteral(PARCELO_VERSION) + QLatin1Char('\n')};
        } else if (a == QLatin1String("--site") && i + 1 < arguments.size()) {
            // A later --site replaces an earlier one.
            result.siteDir = arguments.at(++i);
            result.siteGiven = true;
        } else if (a.startsWith(QLatin1String("--site="))) {
            // 7 is the length of "--site=".
            result.siteDir = a.mid(7);
            result.siteGiven = true;
        } else if (agent && (a == QLatin1String("--check") || a == QLatin1String("--status"))) {
            const auto wanted = a == QLatin1String("--check") ? CommandLine::Action::Check : CommandLine::Action::Status;
            // Repeating the same option is accepted; "--check --status" in either order is an
            // error.
            if (result.action != CommandLine::Action::Run && result.action != wanted)
                return error(QStringLiteral("--check and --status are two separate starts"));
            result.action = wanted;
        } else if (agent && a == QLatin1String("--json")) {
            result.json = true;
        } else if (agent && a == QLatin1String("--print-log")) {
            result.printLog = true;
        } else {
            return error(QStringLiteral("unknown argument %1").arg(a));
        }
    }
    // These checks run after the loop, so order does not matter: "--json --status" is as good as
    // "--status --json".
    if (result.json && result.action != CommandLine::Action::Status)
        return error(QStringLiteral("--json goes with --status"));
    if (result.printLog && result.action != CommandLine::Action::Run)
        return error(QStringLiteral("--print-log goes with a run, not with --check or --status"));
    // A relative folder is resolved against the current directory and cleaned, e.g. "--site
    // a/../b" started in /srv gives /srv/b.
    result.siteDir = QDir::cleanPath(QFileInfo(result.siteDir).absoluteFilePath());
    return result;
}

QStringList ArgumentList(int argc, char* argv[])
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QString ExecutableDir()
{
    // The kernel's link names the file that was started, whatever argv[0] says.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // An empty target means the link could not be read, and the current directory stands in.
    return self.isEmpty() ? QDir::currentPath() : QFileInfo(self).absolutePath();
}

bool IsHeadless()
{
    // An explicit offscreen platform counts as headless even when a display exists.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        return true;
    // A variable that is set but empty counts as unset.
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace parcelo
