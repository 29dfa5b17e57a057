#pragma once
// Figures the single-run benchmarks print alike: the sequential floor of the standard tools, the
// peak memory of the measured process, the longest stall of its event loop, and the same run
// repeated on one core.
#include "support/Installation.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cmath>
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

// A photograph-like picture of about `megapixels` (4:3; smooth colour fields with grain, so that
// the JPEG sizes behave as for photos), different for each `seed`, written in `format` ("jpeg"
// at quality 90, "png"). The benchmarks' one picture writer.
inline QByteArray PhotoLikePicture(int seed, double megapixels, const char *format = "jpeg")
{
    const int i = seed;
    const int width = std::max(4, int(std::lround(std::sqrt(megapixels * 1e6 * 4 / 3))));
    const int height = std::max(3, width * 3 / 4);
    QImage image(width, height, QImage::Format_RGB32);
    quint32 state = quint32(i) * 2654435761u + 1;
    const double a = 1 + (i % 7), b = 2 + (i % 5);
    std::vector<int> rows(size_t(height) * 3), cols(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const double v = double(y) / height;
        rows[size_t(y) * 3] = int(60 * std::sin(a * v * 3.1));
        rows[size_t(y) * 3 + 1] = int(60 * std::cos(b * v * 2.3));
        rows[size_t(y) * 3 + 2] = int(50 * std::sin((a + b) * v));
    }
    for (int x = 0; x < width; ++x) {
        const double u = double(x) / width;
        cols[size_t(x) * 3] = int(60 * std::cos(b * u * 2.7));
        cols[size_t(x) * 3 + 1] = int(60 * std::sin(a * u * 1.9));
        cols[size_t(x) * 3 + 2] = int(50 * std::cos((a - b) * u));
    }
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int *ry = &rows[size_t(y) * 3];
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = int(state & 15) - 8;
            const int *cx = &cols[size_t(x) * 3];
            line[x] = qRgb(qBound(0, 128 + ry[0] + cx[0] + grain, 255), qBound(0, 128 + ry[1] + cx[1] + grain, 255),
                           qBound(0, 128 + ry[2] + cx[2] + grain, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(90);
    writer.write(image);
    return bytes;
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
