#pragma once
// The command line of the program, read before any part of Qt that needs a display is started:
// what to run (the scanner, a single run, or a request to the running instance), or the usage,
// the version or a usage error to print. Parsing touches nothing of the machine.
#include <QString>
#include <QStringList>

namespace vantor {

struct CommandLine {
    enum class Action {
        Run,      // the scanner: window, headless, --once or --scan-disc
        Control,  // a request to the running instance of the program folder
        Info,     // print the catalogue's rows of the files named, without a running instance
        Help,     // print the usage on standard output, exit 0
        Version,  // print the version on standard output, exit 0
        Error,    // print `error` and the usage on standard error, exit kExitUsage
    };
    // A usage error: an unknown option, a missing or surplus value, options that exclude each
    // other. Distinct from every status of the single runs (0 to 4).
    static constexpr int kExitUsage = 64;

    Action action = Action::Run;
    QString programFolder;  // as given with --home; empty: found by FindProgramHome
    bool headless = false;
    bool once = false;
    bool scanDisc = false;
    QString drive;          // for scanDisc
    QString control;        // "status", "pause", "resume", "quit" or "scan-now"
    bool json = false;      // --status --json, --info --json
    bool follow = false;    // --status --follow: rewritten as it changes
    QStringList paths;      // for Info
    QString error;
};

// The command line's own table, from which --help is written; the manual page and the README
// are checked against it.
struct OptionEntry {
    QString name;    // "--home"
    QString value;   // "DIR"; "" for a switch
    QString help;
};
struct ExitStatusEntry {
    int status;
    QString meaning;
};
struct FileEntry {
    QString name;    // "vantor.ini"
    QString what;
};
const QList<OptionEntry> &Options();
const QList<ExitStatusEntry> &ExitStatuses();
// The files of the program folder and of the host folder.
const QList<FileEntry> &Files();

// `arguments` begins with the program's own name, as argv does.
CommandLine ParseCommandLine(const QStringList &arguments);

// The usage text printed by --help and after a usage error.
QString UsageText();

// Whether a window could be shown: a display server is named in the environment, or Qt is told
// to use a platform that needs none. `why` gets the line to print when not.
bool DisplayAvailable(QString *why);

}  // namespace vantor
