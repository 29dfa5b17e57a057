#include "app/CommandLine.h"

#include <QCommandLineParser>

namespace vantor {

namespace {

const QStringList kControlCommands = {QStringLiteral("status"), QStringLiteral("pause"), QStringLiteral("resume"),
                                      QStringLiteral("quit"), QStringLiteral("scan-now")};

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

QString UsageText()
{
    return QStringLiteral(
        "Usage: vantor [--home DIR] [--headless] [--once | --scan-disc [--drive X]]\n"
        "       vantor [--home DIR] --status [--json] | --pause | --resume | --quit | --scan-now\n"
        "\n"
        "Vantor - Pellix Background Scanner\n"
        "\n"
        "  --home DIR     the program folder (default: the executable's folder)\n"
        "  --headless     no window and no tray; the log goes to standard output\n"
        "  --once         scan every task folder and complete every row once, then exit\n"
        "  --scan-disc    scan the disc in the drive, then exit\n"
        "  --drive X      the drive letter for --scan-disc\n"
        "  --status       print what the running instance is doing (--json: as one JSON object)\n"
        "  --pause        tick the running instance's Pause box\n"
        "  --resume       clear the running instance's Pause box\n"
        "  --quit         take the running instance's orderly exit\n"
        "  --scan-now     run the running instance's next folder-scan tick at once\n"
        "  --help         print this text\n"
        "  --version      print the version\n"
        "\n"
        "Exit status: 0 done; 1 start-up failure, no display, or no running instance;\n"
        "2 the scan gate holds work back; 3 the disc was not scanned; 4 work left undone;\n"
        "5 done, but files could not be read now; 6 done, but files could not be measured;\n"
        "64 a usage error.\n");
}

CommandLine ParseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("help"), QStringLiteral("h")}, QString());
    const QCommandLineOption version(QStringLiteral("version"), QString());
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption headless(QStringLiteral("headless"), QString());
    const QCommandLineOption once(QStringLiteral("once"), QString());
    const QCommandLineOption scanDisc(QStringLiteral("scan-disc"), QString());
    const QCommandLineOption drive(QStringLiteral("drive"), QString(), QStringLiteral("X"));
    const QCommandLineOption json(QStringLiteral("json"), QString());
    parser.addOptions({help, version, home, headless, once, scanDisc, drive, json});
    for (const QString &command : kControlCommands)
        parser.addOption(QCommandLineOption(command, QString()));

    if (!parser.parse(arguments)) {
        // Named as typed ("--bogus", "-x"), not as the parser strips it ("bogus").
        if (!parser.unknownOptionNames().isEmpty()) {
            const QString name = parser.unknownOptionNames().constFirst();
            for (const QString &argument : arguments.mid(1)) {
                if (argument.startsWith(u'-') && argument.section(u'=', 0, 0).endsWith(name))
                    return usageError(QStringLiteral("Unknown option '%1'.").arg(argument.section(u'=', 0, 0)));
            }
        }
        return usageError(parser.errorText());
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    line.programFolder = parser.value(home);
    line.headless = parser.isSet(headless);
    line.once = parser.isSet(once);
    line.scanDisc = parser.isSet(scanDisc);
    line.drive = parser.value(drive);
    line.json = parser.isSet(json);

    QStringList controls;
    for (const QString &command : kControlCommands)
        if (parser.isSet(command))
            controls << command;
    if (controls.size() > 1)
        return usageError(QStringLiteral("Only one of --%1 may be given.").arg(controls.join(QStringLiteral(", --"))));
    if (line.once && line.scanDisc)
        return usageError(QStringLiteral("--once and --scan-disc exclude each other."));
    if (parser.isSet(drive) && !line.scanDisc)
        return usageError(QStringLiteral("--drive goes with --scan-disc."));
    if (line.json && controls != QStringList{QStringLiteral("status")})
        return usageError(QStringLiteral("--json goes with --status."));
    if (!controls.isEmpty()) {
        if (line.once || line.scanDisc || line.headless)
            return usageError(QStringLiteral("--%1 asks the running instance; it takes only --home.").arg(controls[0]));
        line.action = CommandLine::Action::Control;
        line.control = controls[0];
    }
    return line;
}

bool DisplayAvailable(QString *why)
{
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
    if (!available && why)
        *why = QStringLiteral("vantor: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                              "run with --headless to scan without one");
    return available;
}

}  // namespace vantor
