// The cost of one scan-gate tick with many processes running: the tick reads the process table
// every three seconds on the event loop, so it must stay far below a frame.
//   bench_gate [processes=500] [ticks=200]
#include "config/RunState.h"
#include "config/ScannerControls.h"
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
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vantor;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int processes = argc > 1 ? std::atoi(argv[1]) : 500;
    const int ticks = argc > 2 ? std::atoi(argv[2]) : 200;

    std::vector<pid_t> children;
    for (int i = 0; i < processes; ++i) {
        const pid_t pid = ::fork();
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
    QTimer closeTimer;
    WindowActions window;
    ScanGate gate(env, state, controls, status, log, closeTimer, window, {});

    std::vector<double> ms;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer timer;
        timer.start();
        gate.tmrOKTOSCAN_Timer();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("gate tick with %d extra processes: median %.3f ms, p95 %.3f ms, max %.3f ms (target: well under 10 ms)\n",
                int(children.size()), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());

    for (pid_t pid : children)
        ::kill(pid, SIGKILL);
    for (pid_t pid : children)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
