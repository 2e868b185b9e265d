#pragma once

#include <QString>
#include <QStringList>

namespace parcelo {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QString siteDir;   // absolute; the executable's folder unless --site names another
    QString message;   // the help, version or error text
};

// Parses the arguments both programs take: --site DIR, --help, --version.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments, const QString& programName,
                                           const QString& description, const QString& executableDir);

// True when no display is there to show windows on.
[[nodiscard]] bool IsHeadless();

}  // namespace parcelo
