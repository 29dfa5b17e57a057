// Vantor: the Pellix background scanner. Parses the command line, builds the platform and the
// main window, and runs the timers (with a window, or headless), or one single run.
#include "app/Shell.h"
#include "app/frmMAIN.h"
#include "app/view/Desktop.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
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

bool hasFlag(int argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// What the command line asks for.
struct CommandLine {
    QString programFolder;   // absolute; may not exist
    bool once = false;
    bool scanDisc = false;
    QString drive;           // for scanDisc
};

// Reads the options; --help and --version print and end the process here.
CommandLine parseCommandLine(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Vantor - Pellix Background Scanner"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Program folder (default: the executable's folder)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption headlessOption(QStringLiteral("headless"),
                                            QStringLiteral("No window and no tray; log to standard output."));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Scan every task folder and complete every row once, then exit."));
    const QCommandLineOption scanDisc(QStringLiteral("scan-disc"), QStringLiteral("Scan the disc in the drive, then exit."));
    const QCommandLineOption drive(QStringLiteral("drive"), QStringLiteral("Drive letter for --scan-disc."),
                                   QStringLiteral("X"));
    parser.addOptions({home, headlessOption, once, scanDisc, drive});
    parser.process(app);

    CommandLine options;
    options.programFolder =
        QDir(parser.isSet(home) ? parser.value(home) : QCoreApplication::applicationDirPath()).absolutePath();
    options.once = parser.isSet(once);
    options.scanDisc = parser.isSet(scanDisc);
    options.drive = parser.value(drive);
    return options;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool headless = hasFlag(argc, argv, "--headless");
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

    const CommandLine options = parseCommandLine(*app);
    const QString &programFolder = options.programFolder;
    if (!QFileInfo(programFolder).isDir()) {
        std::fprintf(stderr, "vantor: the program folder %s does not exist\n", qPrintable(programFolder));
        return 1;
    }

    vantor::SystemClock clock;
    vantor::LinuxProcesses processes;
    vantor::DriveTable drives(programFolder);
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
    vantor::Env env{programFolder, clock, *boxes, processes, files};

    vantor::frmMAIN main(env, *shell);
    main.txtLOG.setEcho(headless);
    QObject::connect(&main, &vantor::frmMAIN::processEnded, app.get(), [](int code) { QCoreApplication::exit(code); },
                     Qt::QueuedConnection);
    routeTerminationSignals(main);

    std::unique_ptr<QObject> view;
    if (!headless)
        view = vantor::CreateMainView(main, *shell, qEnvironmentVariable("VANTOR_SCREENSHOT_DIR"));

    if (!main.Form_Load())
        return main.ended() ? main.exitCode() : app->exec();
    main.Form_Activate();

    if (options.once)
        return main.runOnce();
    if (options.scanDisc)
        return main.runDiscScan(options.drive);
    return app->exec();
}
