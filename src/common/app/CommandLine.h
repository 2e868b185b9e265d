#pragma once

#include <QString>
#include <QStringList>

namespace parcelo {

// Which program reads the command line: only the agent takes the site
// operations (--check, --status) and --print-log.
enum class Program { Agent, Editor };

struct CommandLine {
    enum class Action {
        Run,      // the program's ordinary start: an exchange run, or the editor's window
        Check,    // agent: log in to the site's servers, move nothing, report
        Status,   // agent: report the site's state from its database, read-only
        Help,
        Version,
        Error,
    };
    Action action = Action::Run;
    QString siteDir;        // absolute; the executable's folder unless --site names another
    QString message;        // the help, version or error text
    bool siteGiven = false; // --site named the folder
    bool json = false;      // --json: the status as one JSON document
    bool printLog = false;  // --print-log: the run log goes to stdout as well
};

// Parses the arguments both programs take (--site DIR, --help, --version) and,
// for the agent, --check, --status [--json] and --print-log.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments, const QString& programName,
                                           const QString& description, const QString& executableDir,
                                           Program program = Program::Editor);

// The arguments of main() as texts, for parsing before the application object
// exists (the agent chooses its kind of application by the action).
[[nodiscard]] QStringList ArgumentList(int argc, char* argv[]);

// The folder of the running executable, without an application object.
[[nodiscard]] QString ExecutableDir();

// True when no display is there to show windows on.
[[nodiscard]] bool IsHeadless();

}  // namespace parcelo
