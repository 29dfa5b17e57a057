// The command line of the real program: options, exit statuses and the run without a display,
// each run in a clean environment (no display server named, no session folder), so that what
// it prints on standard error is only its own.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The result of one run. If the run does not finish in time, exitCode stays -1 and crashed stays
// false; no case expects -1, so a hang fails the exit-status check.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// Starts the built program with the given arguments and an environment stripped of display and
// run-time-folder variables. It waits up to sixty seconds, then collects the status and both
// output streams.
ProgramRun runVantor(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these removed, Qt has no display server, platform plugin or session run-time folder
    // named. So the checks below see only how the program itself copes with their absence.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    QProcess vantor;
    vantor.setProcessEnvironment(environment);
    vantor.start(QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor"), arguments);
    ProgramRun run;
    // On a timeout the run returns with its defaults, and the still-running process is left to the
    // QProcess destructor.
    if (!vantor.waitForFinished(60000))
        return run;
    // exitCode means nothing after a crash, so the crash is recorded separately and checked on its
    // own.
    run.crashed = vantor.exitStatus() != QProcess::NormalExit;
    run.exitCode = vantor.exitCode();
    // Both streams are read only after the process has ended; the default SeparateChannels mode
    // keeps them apart.
    run.out = QString::fromLocal8Bit(vantor.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(vantor.readAllStandardError());
    return run;
}

// `text` begins with `start`; an empty `start` asks for an empty text.
bool begins(const QString &text, const char *start)
{
    return *start ? text.startsWith(QString::fromUtf8(start)) : text.isEmpty();
}

// One row of the table: the arguments, the expected exit status and how each stream must begin.
struct Case {
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *outStart;   // standard output begins with this
    const char *errStart;   // standard error begins with this ("" : nothing on it)
};

}  // namespace

TEST(CommandLine, OptionsGiveTheirOutputAndExitStatusWithoutADisplay)
{
    // A real, empty folder for --home. Cases that reach start-up find a program folder but no
    // pellix.ini; "missing folder" points at a path below it that does not exist.
    QTemporaryDir home;
    const QString h = home.path();
    // The first line of the help. A usage error must never print it.
    const QString usage = QStringLiteral("Usage: vantor [--home DIR]");
    // Cases with kExitUsage fail while parsing their arguments. Cases with 1 get past parsing and
    // fail at start-up: no pellix.ini, no display, no folder, or no running instance.
    const std::vector<Case> cases = {
        {"help", {QStringLiteral("--help")}, 0, "Usage: vantor [--home DIR]", ""},
        {"help, short", {QStringLiteral("-h")}, 0, "Usage: vantor [--home DIR]", ""},
        {"version", {QStringLiteral("--version")}, 0, "vantor " VANTOR_TEST_VERSION "\n", ""},
        {"unknown option", {QStringLiteral("--bogus")}, CommandLine::kExitUsage, "", "vantor: Unknown option '--bogus'."},
        {"unknown option with a value", {QStringLiteral("--colour=red")}, CommandLine::kExitUsage, "",
         "vantor: Unknown option '--colour'."},
        {"missing value", {QStringLiteral("--home")}, CommandLine::kExitUsage, "", "vantor: Missing value after '--home'."},
        {"stray argument", {QStringLiteral("now")}, CommandLine::kExitUsage, "", "vantor: Unexpected argument 'now'."},
        {"two requests", {QStringLiteral("--pause"), QStringLiteral("--quit")}, CommandLine::kExitUsage, "",
         "vantor: Only one of --pause, --quit may be given."},
        {"json alone", {QStringLiteral("--json")}, CommandLine::kExitUsage, "", "vantor: --json goes with --status or --info."},
        {"follow alone", {QStringLiteral("--monitor")}, CommandLine::kExitUsage, "", "vantor: --follow goes with --status."},
        {"info without files", {QStringLiteral("--info")}, CommandLine::kExitUsage, "", "vantor: --info needs the files"},
        {"info and a request", {QStringLiteral("--info"), QStringLiteral("--quit"), QStringLiteral("a.jpg")},
         CommandLine::kExitUsage, "", "vantor: --info takes only --home, --json and the files."},
        {"info, no pellix.ini", {QStringLiteral("--home"), h, QStringLiteral("--info"), QStringLiteral("a.jpg")}, 1, "",
         "vantor: no pellix.ini at "},
        {"once and disc", {QStringLiteral("--once"), QStringLiteral("--scan-disc")}, CommandLine::kExitUsage, "",
         "vantor: --once and --scan-disc exclude each other."},
        {"no display", {QStringLiteral("--home"), h}, 1, "", "vantor: no display to show the window on"},
        {"missing folder", {QStringLiteral("--home"), h + QStringLiteral("/none")}, 1, "",
         "vantor: the program folder"},
        {"status, nothing running", {QStringLiteral("--home"), h, QStringLiteral("--status")}, 1, "",
         "vantor: no instance is running in "},
    };
    for (const Case &c : cases) {
        // All cases share one test, so the trace names the failing case in every message.
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVantor(c.arguments);
        EXPECT_FALSE(run.crashed);
        // The standard error text follows the assertion, so a wrong status shows the program's own
        // message.
        EXPECT_EQ(run.exitCode, c.exitCode) << qPrintable(run.err);
        EXPECT_TRUE(begins(run.out, c.outStart)) << qPrintable(run.out);
        EXPECT_TRUE(begins(run.err, c.errStart)) << qPrintable(run.err);
        if (c.exitCode == CommandLine::kExitUsage) {
            // Each usage error ends with the hint on the same line, e.g. "vantor: Unknown option
            // '--bogus'. Try 'vantor --help'.\n".
            EXPECT_TRUE(run.err.endsWith(QStringLiteral(" Try 'vantor --help'.\n"))) << qPrintable(run.err);
            EXPECT_FALSE(run.err.contains(usage)) << "one short line, not the whole help";
        }
        if (c.exitCode == CommandLine::kExitUsage || c.exitCode == 1) {
            // Exactly one line break means one line: no second message and no Qt warning beside
            // it.
            EXPECT_EQ(run.err.count(u'\n'), 1) << "one clear line: " << qPrintable(run.err);
        }
        // QStandardPaths warns on standard error when XDG_RUNTIME_DIR is unset; no case may let
        // that warning through.
        EXPECT_FALSE(run.err.contains(QStringLiteral("QStandardPaths"))) << qPrintable(run.err);
    }
}

// A headless run needs no display and leaves no warning of Qt about the session's run-time folder.
// A single run without a display needs no --headless: it runs headless by itself.
TEST(CommandLine, AHeadlessRunWithoutASessionFolderPrintsOnlyItsOwnLines)
{
    QTemporaryDir home;
    // Three ways into a single headless run: --headless with --once, --once alone, and --scan-disc
    // alone. Each must fail the same way, for lack of pellix.ini in the empty home.
    for (const QStringList &options : {QStringList{QStringLiteral("--headless"), QStringLiteral("--once")},
                                       QStringList{QStringLiteral("--once")}, QStringList{QStringLiteral("--scan-disc")}}) {
        SCOPED_TRACE(qPrintable(options.join(u' ')));
        const ProgramRun run = runVantor(QStringList{QStringLiteral("--home"), home.path()} + options);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1) << "no pellix.ini: a start-up failure";
        EXPECT_TRUE(run.err.contains(QStringLiteral("pellix.ini not found"))) << qPrintable(run.err);
        EXPECT_FALSE(run.err.contains(QStringLiteral("QStandardPaths"))) << qPrintable(run.err);
        // Text containing "QPA" would come from Qt's platform layer trying to reach a display.
        EXPECT_FALSE(run.err.contains(QStringLiteral("QPA"))) << qPrintable(run.err);
    }
}

// Parses in process without starting the program; the first element stands where argv[0] would.
TEST(CommandLine, ParsesWhatEachRunNeeds)
{
    const QString program = QStringLiteral("vantor");
    // --home fills programFolder, and --status becomes a control request; --json is valid only
    // beside --status or --info.
    CommandLine line = ParseCommandLine({program, QStringLiteral("--home"), QStringLiteral("/x"), QStringLiteral("--status"),
                                         QStringLiteral("--json")});
    EXPECT_EQ(line.action, CommandLine::Action::Control);
    EXPECT_EQ(line.control, QStringLiteral("status"));
    EXPECT_TRUE(line.json);
    EXPECT_EQ(line.programFolder, QStringLiteral("/x"));

    // --drive takes the next argument as its value, and is accepted here together with
    // --scan-disc.
    line = ParseCommandLine({program, QStringLiteral("--headless"), QStringLiteral("--scan-disc"), QStringLiteral("--drive"),
                             QStringLiteral("E")});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_TRUE(line.headless);
    EXPECT_TRUE(line.scanDisc);
    EXPECT_EQ(line.drive, QStringLiteral("E"));

    for (const char *request : {"--pause", "--resume", "--quit", "--scan-now"}) {
        line = ParseCommandLine({program, QString::fromLatin1(request)});
        EXPECT_EQ(line.action, CommandLine::Action::Control) << request;
        // control holds the option without its leading dashes, e.g. "--scan-now" gives "scan-now".
        EXPECT_EQ(QStringLiteral("--") + line.control, QString::fromLatin1(request));
    }
    // A control request cannot be joined with --once, which is a run option.
    EXPECT_EQ(ParseCommandLine({program, QStringLiteral("--scan-now"), QStringLiteral("--once")}).action,
              CommandLine::Action::Error);
    // --drive without --scan-disc is refused.
    EXPECT_EQ(ParseCommandLine({program, QStringLiteral("--drive"), QStringLiteral("E")}).action,
              CommandLine::Action::Error);

    // --monitor sets follow when given with --status; alone it is the usage error in the table
    // above, whose message names --follow.
    line = ParseCommandLine({program, QStringLiteral("--status"), QStringLiteral("--monitor")});
    EXPECT_EQ(line.action, CommandLine::Action::Control);
    EXPECT_TRUE(line.follow);
    // After "--" every argument is a file, so "-b.jpg" is taken as a path, not an option; paths
    // keep their order.
    line = ParseCommandLine({program, QStringLiteral("--info"), QStringLiteral("--json"), QStringLiteral("a.jpg"),
                             QStringLiteral("--"), QStringLiteral("-b.jpg")});
    EXPECT_EQ(line.action, CommandLine::Action::Info);
    EXPECT_TRUE(line.json);
    EXPECT_EQ(line.paths, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("-b.jpg")}));
}
