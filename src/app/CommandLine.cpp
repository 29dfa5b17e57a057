/*
 * Turns the argument list into a CommandLine value, and writes the --help text from three static
 * tables. ParseCommandLine registers every option with QCommandLineParser and turns unknown
 * options, surplus arguments and options that exclude each other into an Error result carrying one
 * message. Otherwise it fills the fields and picks the action: Help and Version win over
 * everything, then Info, then a single control request, and Run when none of these applies.
 * UsageText walks Options, ExitStatuses and Files in their stored order, and DisplayAvailable
 * reads only environment variables.
 */
#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace vantor {

namespace {

// Each request is registered below as a long option of the same name. This order is the order they
// are checked in, and so the order they are named in the "Only one of" message.
const QStringList kControlCommands = {QStringLiteral("status"), QStringLiteral("pause"), QStringLiteral("resume"),
                                      QStringLiteral("quit"), QStringLiteral("scan-now")};

// Every other field keeps its default, so only `action` and `error` carry meaning in this result.
CommandLine usageError(const QString &text)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = text;
    return line;
}

// Only names that the shell gives no meaning decide: an empty value counts as unset.
bool envSet(const char *name)
{
    return !qEnvironmentVariableIsEmpty(name);
}

}  // namespace

// The table is built on the first call and lives for the rest of the program. Nothing ties it to
// the parser's options: an option added to ParseCommandLine appears in --help only once a row is
// added here too.
const QList<OptionEntry> &Options()
{
    static const QList<OptionEntry> options = {
        {QStringLiteral("--home"), QStringLiteral("DIR"),
         QStringLiteral("the program folder (default: the executable's folder when it is the user's own, "
                        "else VANTOR_HOME or ~/.local/share/vantor)")},
        {QStringLiteral("--headless"), QString(), QStringLiteral("no window and no tray; the log goes to standard output")},
        {QStringLiteral("--once"), QString(),
         QStringLiteral("scan every task folder and complete every row once, then exit")},
        {QStringLiteral("--scan-disc"), QString(), QStringLiteral("scan the disc in the drive, then exit")},
        {QStringLiteral("--drive"), QStringLiteral("X"), QStringLiteral("the drive letter for --scan-disc")},
        {QStringLiteral("--status"), QString(), QStringLiteral("print what the running instance is doing")},
        {QStringLiteral("--json"), QString(), QStringLiteral("with --status or --info: as JSON")},
        {QStringLiteral("--follow"), QString(),
         QStringLiteral("with --status: again at every change, until interrupted (also --monitor)")},
        {QStringLiteral("--pause"), QString(), QStringLiteral("tick the running instance's Pause box")},
        {QStringLiteral("--resume"), QString(), QStringLiteral("clear the running instance's Pause box")},
        {QStringLiteral("--quit"), QString(), QStringLiteral("take the running instance's orderly exit")},
        {QStringLiteral("--scan-now"), QString(), QStringLiteral("run the running instance's next folder-scan tick at once")},
        {QStringLiteral("--info"), QString(),
         QStringLiteral("show the catalogue's rows of the files named (PATH...), read from the catalogue")},
        {QStringLiteral("--help"), QString(), QStringLiteral("print this text")},
        {QStringLiteral("--version"), QString(), QStringLiteral("print the version")},
    };
    return options;
}

// UsageText pads each status to two columns, so kExitUsage (64) lines up with the single digits.
const QList<ExitStatusEntry> &ExitStatuses()
{
    static const QList<ExitStatusEntry> statuses = {
        {0, QStringLiteral("done; for --info: every file named has its row")},
        {1, QStringLiteral("start-up failure, no display, no running instance, or a file of --info without its row")},
        {2, QStringLiteral("the scan gate holds work back")},
        {3, QStringLiteral("the disc was not scanned")},
        {4, QStringLiteral("work left undone")},
        {5, QStringLiteral("done, but files could not be read now")},
        {6, QStringLiteral("done, but files could not be measured")},
        {CommandLine::kExitUsage, QStringLiteral("a usage error")},
    };
    return statuses;
}

const QList<FileEntry> &Files()
{
    // Names are relative to the program folder, except pellix.ini and pellix.exe, as the heading
    // UsageText prints before this table says.
    static const QList<FileEntry> files = {
        {QStringLiteral("vantor.ini"), QStringLiteral("the scanner's settings")},
        {QStringLiteral("vantor-extra.ini"), QStringLiteral("settings vantor.ini has no line for")},
        {QStringLiteral("drives.ini"), QStringLiteral("the drive table")},
        {QStringLiteral("vantor.lock"), QStringLiteral("keeps a second instance out")},
        {QStringLiteral("vantor.sock"), QStringLiteral("the running instance's control socket")},
        {QStringLiteral("stop.req"), QStringLiteral("makes the running instance exit")},
        {QStringLiteral("pellix.ini"), QStringLiteral("Pellix's settings, read only")},
        {QStringLiteral("pellix.exe"), QStringLiteral("Pellix's program")},
    };
    return files;
}

QString UsageText()
{
    QString text = QStringLiteral(
        "Usage: vantor [--home DIR] [--headless] [--once | --scan-disc [--drive X]]\n"
        "       vantor [--home DIR] --status [--json] [--follow] | --pause | --resume | --quit | --scan-now\n"
        "       vantor [--home DIR] --info [--json] PATH...\n"
        "\n"
        "Vantor - Pellix Background Scanner\n"
        "\n");
    // For example, "--home" with the value "DIR" gives "--home DIR", padded to 14 columns.
    // leftJustified never truncates, so a longer left side pushes its help text to the right
    // instead of cutting it.
    for (const OptionEntry &option : Options()) {
        const QString left = option.name + (option.value.isEmpty() ? QString() : u' ' + option.value);
        text += QStringLiteral("  ") + left.leftJustified(14) + u' ' + option.help + u'\n';
    }
    text += QStringLiteral("\nExit status:\n");
    // arg(status, 2) right-aligns the number, giving " 0" and "64".
    for (const ExitStatusEntry &status : ExitStatuses())
        text += QStringLiteral("  %1  %2\n").arg(status.status, 2).arg(status.meaning);
    text += QStringLiteral("\nFiles, in the program folder (pellix.ini and pellix.exe: in Pellix's installation):\n");
    for (const FileEntry &file : Files())
        text += QStringLiteral("  ") + file.name.leftJustified(18) + u' ' + file.what + u'\n';
    return text;
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // With this mode "-home" means the same as "--home" rather than a bundle of single letters, so
    // "-h" is the only short name.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("help"), QStringLiteral("h")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption headless(QStringLiteral("headless"), QString());
    const QCommandLineOption once(QStringLiteral("once"), QString());
    const QCommandLineOption scanDisc(QStringLiteral("scan-disc"), QString());
    const QCommandLineOption drive(QStringLiteral("drive"), QString(), QStringLiteral("X"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    // "--monitor" is an alias, and isSet(follow) is true for either spelling.
    const QCommandLineOption follow({QStringLiteral("follow"), QStringLiteral("monitor")}, QString());
    const QCommandLineOption info(QStringLiteral("info"), QString());
    parser.addOptions({help, version, home, headless, once, scanDisc, drive, json, follow, info});
    // The control options get no variables; they are looked up again by name with isSet(command).
    for (const QString &command : kControlCommands)
        parser.addOption(QCommandLineOption(command, QString()));

    // parse() neither prints nor exits, unlike process(), so every failure becomes an Error result
    // and the caller decides what to print.
    if (!parser.parse(arguments)) {
        // Named as typed ("--bogus", "-x"), not as the parser strips it ("bogus").
        if (!parser.unknownOptionNames().isEmpty()) {
            // Only the first unknown option is reported. For example, "--bogus=1" gives the name
            // "bogus"; the argument whose part before "=" ends in it is "--bogus", and that is
            // quoted as typed.
            const QString name = parser.unknownOptionNames().constFirst();
            // mid(1) skips the program's own name.
            for (const QString &argument : arguments.mid(1)) {
                if (argument.startsWith(u'-') && argument.section(u'=', 0, 0).endsWith(name))
                    return usageError(QStringLiteral("Unknown option '%1'.").arg(argument.section(u'=', 0, 0)));
            }
        }
        // Other failures, such as --home without a value, keep the parser's own wording.
        return usageError(parser.errorText());
    }
    // Plain arguments are accepted only as the files of --info; the first one given is the one
    // quoted.
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(info))
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    CommandLine line;
    // Help and Version return before any conflict check, so "--help --once --scan-disc" still
    // prints the usage.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    // The value is empty when --home is absent; if it is given more than once, QCommandLineParser
    // returns the last value.
    line.programFolder = parser.value(home);
    line.headless = parser.isSet(headless);
    line.once = parser.isSet(once);
    line.scanDisc = parser.isSet(scanDisc);
    line.drive = parser.value(drive);
    line.json = parser.isSet(json);
    line.follow = parser.isSet(follow);

    // The list follows kControlCommands order, not command-line order, so controls[0] is the first
    // of that list that was given.
    QStringList controls;
    for (const QString &command : kControlCommands)
        if (parser.isSet(command))
            controls << command;
    // For example, "--quit --pause" gives "Only one of --pause, --quit may be given."
    if (controls.size() > 1)
        return usageError(QStringLiteral("Only one of --%1 may be given.").arg(controls.join(QStringLiteral(", --"))));
    if (line.once && line.scanDisc)
        return usageError(QStringLiteral("--once and --scan-disc exclude each other."));
    // This tests isSet rather than an empty value, so "--drive=" without --scan-disc is still
    // refused.
    if (parser.isSet(drive) && !line.scanDisc)
        return usageError(QStringLiteral("--drive goes with --scan-disc."));
    // Info is settled before the --json and --follow checks below, because those checks require
    // --status, while --info accepts --json too.
    if (parser.isSet(info)) {
        if (!controls.isEmpty() || line.once || line.scanDisc || line.headless || line.follow)
            return usageError(QStringLiteral("--info takes only --home, --json and the files."));
        if (parser.positionalArguments().isEmpty())
            return usageError(QStringLiteral("--info needs the files to show (vantor --info PATH...)."));
        line.action = CommandLine::Action::Info;
        line.paths = parser.positionalArguments();
        return line;
    }
    // By this point controls holds at most one entry, so this comparison requires exactly
    // --status.
    if (line.json && controls != QStringList{QStringLiteral("status")})
        return usageError(QStringLiteral("--json goes with --status or --info."));
    if (line.follow && controls != QStringList{QStringLiteral("status")})
        return usageError(QStringLiteral("--follow goes with --status."));
    // --drive has already been refused without --scan-disc, so --home is the only option left that
    // may go with a control.
    if (!controls.isEmpty()) {
        if (line.once || line.scanDisc || line.headless)
            return usageError(QStringLiteral("--%1 asks the running instance; it takes only --home.").arg(controls[0]));
        line.action = CommandLine::Action::Control;
        line.control = controls[0];
    }
    // With no control and no --info, the action keeps its default, Run.
    return line;
}

bool DisplayAvailable(QString *why)
{
    // QT_QPA_PLATFORM decides which variable matters. The prefix match lets values such as
    // "wayland-egl" or "xcb:..." count as their family.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    bool available;
    if (platform.startsWith(QStringLiteral("xcb")))
        available = envSet("DISPLAY");
    else if (platform.startsWith(QStringLiteral("wayland")))
        available = envSet("WAYLAND_DISPLAY");
    else if (!platform.isEmpty())
        available = true;  // offscreen, minimal, vnc, eglfs: no display server needed
    else
        available = envSet("DISPLAY") || envSet("WAYLAND_DISPLAY");
    // `why` may be null, and it is written only when no display is found; otherwise it is left as
    // the caller passed it.
    if (!available && why)
        *why = QStringLiteral("vantor: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                              "run with --headless to scan without one");
    return available;
}

}  // namespace vantor
