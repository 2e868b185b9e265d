// What each program accepts on its command line.
#include "common/app/CommandLine.h"
#include "common/app/SecretFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using parcelo::CommandLine;
using parcelo::ParseCommandLine;
using parcelo::Program;

namespace {

// json and printLog default to false, and the test compares them only when parsing did not fail.
struct LineCase {
    const char* name;
    Program program;
    QStringList arguments;
    CommandLine::Action action;
    bool json = false;
    bool printLog = false;
};

class CommandLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineTest, ReadsTheActionAndItsOptions)
{
    const LineCase& c = GetParam();
    // "prog" stands in for the program name, and "/opt/prog" is the folder used when no --site is
    // given.
    const CommandLine cmd = ParseCommandLine(QStringList{"prog"} + c.arguments, "prog", "does things", "/opt/prog",
                                             c.program);
    // On a mismatch, the parser's message is printed to show why.
    EXPECT_EQ(cmd.action, c.action) << cmd.message.toStdString();
    if (cmd.action != CommandLine::Action::Error) {
        EXPECT_EQ(cmd.json, c.json);
        EXPECT_EQ(cmd.printLog, c.printLog);
    }
}

const CommandLine::Action kRun = CommandLine::Action::Run;
const CommandLine::Action kCheck = CommandLine::Action::Check;
const CommandLine::Action kStatus = CommandLine::Action::Status;
const CommandLine::Action kError = CommandLine::Action::Error;

// --json is valid only with --status, --print-log not with --check, and --check excludes --status.
// The editor rejects --check, and "--site=/s" is accepted as well as "--site /s".
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(LineCase{"AgentRun", Program::Agent, {"--site", "/s"}, kRun},
                      LineCase{"AgentRunPrintingItsLog", Program::Agent, {"--print-log"}, kRun, false, true},
                      LineCase{"Check", Program::Agent, {"--site", "/s", "--check"}, kCheck},
                      LineCase{"Status", Program::Agent, {"--status"}, kStatus},
                      LineCase{"StatusAsJson", Program::Agent, {"--json", "--status"}, kStatus, true},
                      LineCase{"CheckAndStatusTogether", Program::Agent, {"--check", "--status"}, kError},
                      LineCase{"JsonWithoutStatus", Program::Agent, {"--check", "--json"}, kError},
                      LineCase{"PrintLogWithCheck", Program::Agent, {"--check", "--print-log"}, kError},
                      LineCase{"EditorTakesNoCheck", Program::Editor, {"--check"}, kError},
                      LineCase{"EditorSite", Program::Editor, {"--site=/s"}, kRun}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TheSiteFolderIsMadeAbsoluteAndDefaultsToTheProgramsFolder)
{
    // Without --site the program's folder is used. A trailing slash on a given folder is dropped.
    EXPECT_EQ(ParseCommandLine({"prog"}, "prog", "", "/opt/prog", Program::Agent).siteDir, "/opt/prog");
    EXPECT_EQ(ParseCommandLine({"prog", "--site", "/var/lib/parcelo/a/"}, "prog", "", "/x").siteDir,
              "/var/lib/parcelo/a");
}

TEST(SecretFiles, WarnsOfEachFileOthersCanReadAndOfNoPrivateOrMissingOne)
{
    QTemporaryDir dir;
    const QString open = dir.filePath("Parcelo.db");
    const QString closed = dir.filePath("Parcelo.ini");
    for (const QString& path : {open, closed}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Owner read and write plus group and other read is mode 0644, the value the warning reports.
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner);
    // The owner-only file and the missing path produce no warning, so only the open file is
    // reported.
    const QStringList warnings = parcelo::ExposedSecretFileWarnings({open, closed, dir.filePath("missing")});
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Warning: " + open +
                               " is readable by other users of this host (mode 0644) and holds passwords: chmod 600 it");
}

}  // namespace
