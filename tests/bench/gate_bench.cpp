// The cost of one scan-gate tick with many processes running: the tick reads the process table
// every three seconds on the event loop, so it must stay far below a frame.
//   bench_gate [processes=500] [ticks=200]
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "log/LogBox.h"
#include "platform/Processes.h"
#include "platform/WindowActions.h"
#include "scan/ScanGate.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vantor;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument reads as 0, so `bench_gate x` runs the ticks with no extra processes.
    const int processes = argc > 1 ? std::atoi(argv[1]) : 500;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 200;

    std::vector<pid_t> children;
    // A failed fork (negative pid) is skipped, so fewer children may exist than asked for; the
    // printed count uses children.size() for that reason.
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
        // The child replaces itself with a two-minute sleep so it stays in the process table
        // through every tick; _exit(127) ends a child whose exec failed without running the
        // parent's copied destructors or stdio flushes.
        if (pid == 0) {
            ::execlp("sleep", "sleep", "120", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        if (pid > 0)
            children.push_back(pid);
    }

    LinuxProcesses real;
    test::TestEnv t;
    Env env{t.programFolder, t.clock, t.boxes, real, t.files};
    RunState state;
    ScannerControls controls;
    controls.chkCPU.setValue(1);
    StatusLine status;
    LogBox log;
    HostSettings host;
    QTimer closeTimer;
    WindowActions window;
    ScanGate gate(WorkerContext{env, state, controls, status, log, host, window}, closeTimer, {});

    // Wall time depends on what else the machine runs; the thread's processor time does not.
    auto cpuMs = [] {
        timespec ts {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        // Seconds and nanoseconds become milliseconds, e.g. 2 s and 500000 ns give 2000.5 ms.
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    std::vector<double> wall, cpu;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        // The tick is called directly, not through its timer, so each loop pass measures exactly
        // one gate tick.
        gate.tmrOKTOSCAN_Timer();
        cpu.push_back(cpuMs() - cpuStart);
        wall.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("gate tick with %d extra processes (target: well under 10 ms)\n", int(children.size()));
    // Sorted samples make the percentiles plain indexes: with 200 ticks the median is element 100
    // and p95 is element 190.
    std::printf("  wall:      median %.3f ms, p95 %.3f ms, max %.3f ms\n", wall[wall.size() / 2],
                wall[wall.size() * 95 / 100], wall.back());
    std::printf("  processor: median %.3f ms, p95 %.3f ms, max %.3f ms\n", cpu[cpu.size() / 2],
                cpu[cpu.size() * 95 / 100], cpu.back());

    for (pid_t pid : children)
        ::kill(pid, SIGKILL);
    // Reaping each killed child leaves no zombies behind when the benchmark exits.
    for (pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
