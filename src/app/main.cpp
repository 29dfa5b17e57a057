// Vantor: the Pellix background scanner. Parses the command line, builds the platform and the
// main window, and runs the timers (with a window, or headless), or one single run.
#include "app/CommandLine.h"
#include "app/InfoCommand.h"
#include "app/InstanceControl.h"
#include "app/Journal.h"
#include "app/ProgramHome.h"
#include "app/Requests.h"
#include "app/Shell.h"
#include "app/frmMAIN.h"
#include "app/view/Desktop.h"
#include "platform/Clock.h"
#include "platform/ControlSocket.h"
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"
#include "platform/IoPressure.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT take the orderly exit, on the event loop, without a question: a disc scan
// under way is stopped. Long steps (hashing a file) stop within a fraction of a second.
void routeTerminationSignals(vantor::frmMAIN &main)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &main);
    QObject::connect(notifier, &QSocketNotifier::activated, &main, [&main] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        main.exitOnRequest();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// Qt warns on standard error when the run-time folder of the session is missing (a service or
// a login without a session). Give it the private folder it would fall back to, made here
// quietly, so that a clean run writes nothing but its own lines.
void ensureRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(::getuid());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::getuid() || (info.st_mode & 0777) != 0700)
        return;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

// `vantor --info PATH...`: read from the catalogue, with the drive table of the program folder.
int showInfo(int argc, char **argv, const vantor::CommandLine &options, const vantor::ProgramHome &home)
{
    QCoreApplication app(argc, argv);
    vantor::SystemClock clock;
    vantor::LinuxProcesses processes;
    vantor::DriveTable drives(home.programFolder, home.sharedFolder);
    vantor::FileLayer files(drives);
    vantor::ConsoleMessageBoxes boxes;
    const vantor::Env env{home.programFolder, clock, boxes, processes, files, home.hostFolder};
    return vantor::RunInfo(env, options.paths, options.json);
}

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The scanner itself: the window (or none with --headless) and its timers, or a single run.
int runScanner(int argc, char **argv, const vantor::CommandLine &options, const vantor::ProgramHome &home)
{
    QString noDisplay;
    // A single run without a display runs headless by itself: it needs nobody to look at it.
    const bool singleRun = options.once || options.scanDisc;
    const bool headless = options.headless || (singleRun && !vantor::DisplayAvailable(nullptr));
    if (!headless && !vantor::DisplayAvailable(&noDisplay)) {
        std::fprintf(stderr, "%s\n", qPrintable(noDisplay));
        return 1;
    }
    ensureRuntimeFolder();
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QGuiApplication> app;
    if (headless)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    // The program lives in the notification area: closing its last window does not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationName(QStringLiteral("vantor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTOR_VERSION));

    vantor::SystemClock clock;
    vantor::LinuxProcesses processes;
    const QString &programFolder = home.programFolder;
    vantor::DriveTable drives(programFolder, home.sharedFolder);
    vantor::FileLayer files(drives);
    std::unique_ptr<vantor::IMessageBoxes> boxes;
    std::unique_ptr<vantor::IShell> shell;
    if (headless) {
        boxes = std::make_unique<vantor::ConsoleMessageBoxes>();
        shell = std::make_unique<vantor::HeadlessShell>();
    } else {
        boxes = vantor::CreateDesktopMessageBoxes();
        shell = vantor::CreateDesktopShell();
    }
    vantor::Env env{programFolder, clock, *boxes, processes, files, home.hostFolder};

    vantor::frmMAIN main(env, *shell);
    main.txtLOG.setEcho(headless);
    QObject::connect(&main, &vantor::frmMAIN::processEnded, app.get(), [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    routeTerminationSignals(main);

    // The journal of a service: what each folder visit changed, and the rows completed.
    std::unique_ptr<vantor::Journal> journal;
    if (headless && !singleRun)
        journal = std::make_unique<vantor::Journal>(main);

    std::unique_ptr<QObject> view;
    if (!headless)
        view = vantor::CreateMainView(main, *shell, qEnvironmentVariable("VANTOR_SCREENSHOT_DIR"));

    // Requests are taken as soon as the folder is this instance's, even while a locked or distant
    // catalogue is still being opened.
    vantor::InstanceControl control(main);
    QObject::connect(&main, &vantor::frmMAIN::programFolderClaimed, &control, [&control] { control.listen(); });
    if (!main.Form_Load())
        return main.ended() ? main.exitCode() : app->exec();
    main.Form_Activate();

    if (options.once)
        return main.runOnce();
    if (options.scanDisc)
        return main.runDiscScan(options.drive);
    return app->exec();
}

}  // namespace

int main(int argc, char **argv)
{
    const vantor::CommandLine options = vantor::ParseCommandLine(argumentList(argc, argv));
    switch (options.action) {
    case vantor::CommandLine::Action::Help:
        std::fputs(qPrintable(vantor::UsageText()), stdout);
        return 0;
    case vantor::CommandLine::Action::Version:
        std::printf("vantor %s\n", VANTOR_VERSION);
        return 0;
    case vantor::CommandLine::Action::Error:
        std::fprintf(stderr, "vantor: %s Try 'vantor --help'.\n", qPrintable(options.error));
        return vantor::CommandLine::kExitUsage;
    case vantor::CommandLine::Action::Control:
    case vantor::CommandLine::Action::Info:
    case vantor::CommandLine::Action::Run:
        break;
    }
    const vantor::ProgramHome home = vantor::FindProgramHome(vantor::ThisProcessHomeInputs(options.programFolder));
    // A folder of the user's own is made on first run; a request never makes one: nothing runs there.
    if (home.userFolder && options.action == vantor::CommandLine::Action::Run) {
        if (const vantor::Status made = vantor::MakeUserFolder(home.programFolder); !made) {
            std::fprintf(stderr,
                         "vantor: cannot make the program folder %s (%s); name a folder of your own with --home DIR "
                         "or VANTOR_HOME\n",
                         qPrintable(home.programFolder), qPrintable(made.error()));
            return 1;
        }
    }
    if (options.action == vantor::CommandLine::Action::Info)
        return showInfo(argc, argv, options, home);
    if (!QFileInfo(home.programFolder).isDir()) {
        if (options.action == vantor::CommandLine::Action::Control) {
            std::fprintf(stderr, "vantor: no instance is running in %s\n", qPrintable(home.programFolder));
            return 1;
        }
        std::fprintf(stderr, "vantor: the program folder %s does not exist\n", qPrintable(home.programFolder));
        return 1;
    }
    if (options.action == vantor::CommandLine::Action::Control) {
        QCoreApplication app(argc, argv);
        return vantor::SendRequest(options, home.programFolder);
    }
    return runScanner(argc, argv, options, home);
}
