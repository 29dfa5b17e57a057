// How the window's thread fares while the catalogue waits for somebody else: the longest stall of
// the event loop and its 99th percentile, and the round trips of status requests sent every
// 100 ms from another thread, in two cases:
//   - another process (the sqlite3 client) holds the SQLite catalogue locked while the program
//     starts, and lets go after eight seconds;
//   - another PostgreSQL session holds the catalogue's table locked while a statement of the
//     program waits for it, for eight seconds (skipped without VANTOR_TEST_PG_HOST).
// Targets: no stall over 50 ms; every status request answered within 100 ms; the catalogue open
// once the lock is gone.
#include "app/InstanceControl.h"
#include "app/Shell.h"
#include "app/frmMAIN.h"
#include "platform/Clock.h"
#include "platform/ControlSocket.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "support/CatalogueLock.h"
#include "support/Installation.h"
#include "BenchFigures.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

using namespace vantor;
using namespace vantor::bench;

namespace {

constexpr int kHoldMs = 8000;
constexpr int kAfterMs = 4000;

struct Figures {
    double longestStallMs = 0;
    double longestEndedAt = 0;
    double stallP99Ms = 0;
    std::vector<double> roundTripsMs;
    int unanswered = 0;
    bool openAfterwards = false;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// Work permitted by processor load, with a threshold no load exceeds: the gate opens the
// catalogue as soon as it can.
bool permitWork(const test::Installation &inst)
{
    QFile ini(inst.programFolder() + QStringLiteral("/vantor.ini"));
    return ini.open(QIODevice::WriteOnly)
        && ini.write("[Settings]\r\nDatabase - Current\r\nCPU Threshhold - 100\r\nRun Per CPU - 1\r\n"
                     "Run Per Time - 0\r\n") > 0;
}

// Starts the program's window object over `inst` while `lock` is held, runs `whileHeld` once it
// is loaded, lets go of the lock after kHoldMs and goes on for kAfterMs.
Figures measure(const test::Installation &inst, test::HeldCatalogueLock &lock, const std::function<void(frmMAIN &)> &whileHeld)
{
    SystemClock clock;
    LinuxProcesses processes;
    DriveTable drives(inst.programFolder());
    FileLayer fileLayer(drives);
    ConsoleMessageBoxes boxes;
    HeadlessShell shell;
    Env env{inst.programFolder(), clock, boxes, processes, fileLayer};
    frmMAIN main(env, shell);
    InstanceControl control(main);
    QObject::connect(&main, &frmMAIN::programFolderClaimed, &control, [&control] { control.listen(); });

    Figures figures;
    std::mutex mutex;
    std::atomic<bool> done{false};
    StallProbe stalls;
    stalls.start();
    QTimer::singleShot(kHoldMs, [&] { lock.release(); });
    const QString socket = inst.programFolder() + u'/' + InstanceControl::kSocketName;
    std::thread client([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (!done) {
            QElapsedTimer trip;
            trip.start();
            const bool answered = SendControlRequest(socket, QStringLiteral("status"), 5000).ok();
            const double ms = double(trip.nsecsElapsed()) / 1e6;
            {
                std::lock_guard guard(mutex);
                if (answered)
                    figures.roundTripsMs.push_back(ms);
                else
                    ++figures.unanswered;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    if (main.Form_Load()) {
        main.Form_Activate();
        whileHeld(main);
    }
    QEventLoop rest;
    QTimer::singleShot(kHoldMs + kAfterMs, &rest, &QEventLoop::quit);
    rest.exec();
    figures.longestStallMs = stalls.stop();
    figures.longestEndedAt = stalls.longestEndedAt();
    figures.stallP99Ms = stalls.percentileMs(0.99);
    done = true;
    client.join();
    figures.openAfterwards = main.connection.isOpen();
    return figures;
}

void print(const char *name, const Figures &f)
{
    std::printf("%s: longest event-loop stall %.1f ms (ended %.2f s in), 99th percentile %.1f ms (target at most "
                "50)\n",
                name, f.longestStallMs, f.longestEndedAt, f.stallP99Ms);
    std::printf("%s: %zu status requests answered, longest %.1f ms, 99th percentile %.1f ms, %d unanswered (target: "
                "all within 100 ms)\n",
                name, f.roundTripsMs.size(),
                f.roundTripsMs.empty() ? 0.0 : *std::max_element(f.roundTripsMs.begin(), f.roundTripsMs.end()),
                percentile(f.roundTripsMs, 0.99), f.unanswered);
    std::printf("%s: catalogue %s once the lock was gone\n", name, f.openAfterwards ? "open" : "NOT open");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    printMachineLoad();
    {
        test::Installation inst;
        if (!inst.isValid() || !permitWork(inst)) {
            std::fprintf(stderr, "installation: %s\n", qPrintable(inst.error()));
            return 1;
        }
        test::SqliteLockHolder lock(inst.catalogueFile());
        if (!lock.isHeld()) {
            std::fprintf(stderr, "the SQLite catalogue could not be locked\n");
            return 1;
        }
        print("SQLite locked at start-up", measure(inst, lock, [](frmMAIN &) {}));
    }
    const std::optional<test::PgServer> server = test::PgServer::fromEnvironment();
    if (!server) {
        std::printf("PostgreSQL table locked: skipped (no VANTOR_TEST_PG_HOST)\n");
        return 0;
    }
    test::Installation inst;
    test::PgCatalogue catalogue(*server);
    if (!inst.isValid() || !catalogue.isValid() || !inst.writePellixIni(inst.pellixIniLines(catalogue))
        || !permitWork(inst)) {
        std::fprintf(stderr, "PostgreSQL installation: %s%s\n", qPrintable(inst.error()), qPrintable(catalogue.error()));
        return 1;
    }
    test::PgLockHolder lock(catalogue);
    if (!lock.isHeld()) {
        std::fprintf(stderr, "the PostgreSQL table could not be locked\n");
        return 1;
    }
    // The statement waits for the table from half a second after start-up until the lock goes.
    print("PostgreSQL table locked", measure(inst, lock, [](frmMAIN &main) {
              QTimer::singleShot(500, &main, [&main] { (void)main.catalogue.countToComplete(); });
          }));
    return 0;
}
