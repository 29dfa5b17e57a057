#pragma once
// Figures the single-run benchmarks print alike: the sequential floor of the standard tools, the
// peak memory of the measured process, the longest stall of its event loop, and the same run
// repeated on one core.
#include "support/Installation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace vantor::bench {

inline double SecondsOf(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// Processor time of the finished child processes so far, in seconds.
inline double ChildCpuSeconds()
{
    rusage use {};
    ::getrusage(RUSAGE_CHILDREN, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// The floor a scanner is measured against: md5sum over every file below `folders`, then
// `djpeg -scale 1/8` over every JPEG and `pngtopnm` over every PNG image among them, one after
// the other, after one read of all of them has warmed the cache, so both sides read from memory.
// Wall and processor time.
struct ToolsRun {
    double seconds = 0;
    double processorSeconds = 0;
    bool ok = false;
};

inline ToolsRun RunFloorTools(const QStringList &folders)
{
    const QStringList arguments = QStringList{QStringLiteral("sh")} + folders;
    test::RunTool(QStringLiteral("sh"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("find \"$@\" -type f -exec cat {} + > /dev/null")}
                      + arguments);
    QString error;
    const double cpuBefore = ChildCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    ToolsRun run;
    run.ok = test::RunTool(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("find \"$@\" -type f -print0 | xargs -0 md5sum > /dev/null && "
                                   "find \"$@\" -name '*.jpg' -print0 | xargs -0 -r -n 1 djpeg -scale 1/8 -outfile /dev/null && "
                                   "find \"$@\" -name '*.png' -print0 | xargs -0 -r -n 1 pngtopnm > /dev/null")}
            + arguments,
        {}, nullptr, &error);
    run.seconds = SecondsOf(timer);
    run.processorSeconds = ChildCpuSeconds() - cpuBefore;
    if (!run.ok)
        std::fprintf(stderr, "tools: %s\n", qPrintable(error));
    return run;
}

// The peak resident memory of this process so far, in KiB (getrusage's ru_maxrss).
inline qint64 peakResidentKb()
{
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss;
}

// Writes the files the benchmark made to disk before anything is timed: otherwise the kernel
// writes them back part-way through a run, and every commit of the catalogue waits behind them.
inline void settleDisk()
{
    ::sync();
}

// The longest time the event loop went without processing events while the probe ran: a 1 ms
// timer notes the gaps between its runs.
class StallProbe {
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            note();
            m_since.restart();
        });
    }
    void start()
    {
        m_timer.start();
        m_since.start();
        m_run.start();
    }
    // Stops the probe; the longest stall in milliseconds.
    double stop()
    {
        note();
        m_timer.stop();
        return double(m_longestNs) / 1e6;
    }
    // When the longest stall ended, in seconds from start().
    double longestEndedAt() const { return double(m_longestEndNs) / 1e9; }
    // The gap between two runs of the event loop that `share` of all gaps did not exceed
    // (0.99: the 99th percentile), in milliseconds.
    double percentileMs(double share) const
    {
        if (m_gapsNs.empty())
            return 0;
        std::vector<qint64> gaps = m_gapsNs;
        const size_t at = std::min(gaps.size() - 1, size_t(share * double(gaps.size())));
        std::nth_element(gaps.begin(), gaps.begin() + qsizetype(at), gaps.end());
        return double(gaps[at]) / 1e6;
    }

private:
    void note()
    {
        m_gapsNs.push_back(m_since.nsecsElapsed());
        if (m_since.nsecsElapsed() > m_longestNs) {
            m_longestNs = m_since.nsecsElapsed();
            m_longestEndNs = m_run.nsecsElapsed();
        }
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    QElapsedTimer m_run;
    qint64 m_longestNs = 0;
    qint64 m_longestEndNs = 0;
    std::vector<qint64> m_gapsNs;
};

// The machine's load averages ("0.52 0.40 0.31"): the workers that measure ahead run at idle
// priority, so other programs' work on the machine slows them, and the figures, down.
inline void printMachineLoad()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    const QByteArray load = f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
    std::printf("machine load (1, 5, 15 minutes): %s\n", load.constData());
}

// The same run on one core: this program again under `taskset -c 0` (its child processes, the
// tools among them, inherit the core) with `arguments` and "--one-core-run no"; its figures are
// printed as its own. The child's exit code.
inline int runOnOneCore(const QStringList &arguments)
{
    std::printf("\nthe same run on one core (taskset -c 0):\n");
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), QStringLiteral("0"),
                                                       QCoreApplication::applicationFilePath()}
                                               + arguments + QStringList{QStringLiteral("--one-core-run"), QStringLiteral("no")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "taskset run failed: %s\n", qPrintable(child.errorString()));
        return 1;
    }
    return child.exitCode();
}

}  // namespace vantor::bench
