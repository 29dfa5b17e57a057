// Speed and memory of the probe's measurements, side by side with the tools they replace:
//   - one-pass CRC-32 + MD5 of a cache-warm file against md5sum on the same file;
//   - all image measures of 12-megapixel and 1-megapixel JPEG pictures (medians), and how far
//     the mean colour of the scaled decode lies from that of a full decode;
//   - everything measured of such a picture (fingerprint and image measures, as the full pass
//     measures a row) against `md5sum` plus `djpeg -scale 1/8` of the same file, one after the
//     other (medians; target ratio at most 1.1);
//   - the measurement of a tagged MP3 file (fingerprint without tags and music data);
//   - peak memory of a process that measures a 50-megapixel picture;
//   - the longest time the event loop waited while a large file was hashed or a large picture
//     decoded.
// Test pictures and audio are made at run time with ImageMagick, ffmpeg and lame.
//
// probe_bench [--hash-mib N] [--repeat N] [--big-mp N] [--mp3-mib N]
//   defaults: 1024 MiB, 25 measures per picture size, 50 megapixels, 5 MiB.
#include "catalogue/Measurement.h"
#include "platform/DriveTable.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageDecode.h"
#include "platform/probe/ImageProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace vantor {
namespace {

struct Options {
    qint64 hashMib = 1024;
    int repeat = 25;
    int bigMegapixels = 50;
    double mp3Mib = 5;
};

bool run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU time of this process (all its threads) and of its waited-for children: on a machine
// shared with other work the wall time varies, the CPU time much less.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    rusage children {};
    getrusage(RUSAGE_CHILDREN, &children);
    return ts.tv_sec + ts.tv_nsec / 1e9 + children.ru_utime.tv_sec + children.ru_utime.tv_usec / 1e6
        + children.ru_stime.tv_sec + children.ru_stime.tv_usec / 1e6;
}

// Wall and CPU time of one piece of work.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_cpu = cpuSeconds();
        m_wall.start();
    }
    double wallMs() const { return m_wall.nsecsElapsed() / 1e6; }
    double cpuMs() const { return (cpuSeconds() - m_cpu) * 1e3; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

qint64 peakRssKib()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The longest wait of the event loop during some work: a zero-interval timer runs on every
// pass of the loop, and the longest time between two passes is what the user would feel.
class EventGaps {
public:
    EventGaps()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    double stopMs()
    {
        tick();
        m_timer.stop();
        return m_longest / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Drive {
    explicit Drive(const QString &root) : program(root + QStringLiteral("/program"))
    {
        QDir().mkpath(program);
        QFile ini(program + QStringLiteral("/drives.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("B - fixed - %1\n").arg(root).toUtf8());
    }
    QString program;
    DriveTable drives{program};
    FileLayer files{drives};
};

void hashing(const Options &o, const QString &root, Drive &drive)
{
    const QString host = root + QStringLiteral("/big.bin");
    {
        QFile f(host);
        f.open(QIODevice::WriteOnly);
        QRandomGenerator gen(1);
        std::vector<quint64> block(1 << 17);   // 1 MiB
        for (qint64 i = 0; i < o.hashMib; ++i) {
            gen.fillRange(block.data(), block.size());
            f.write(reinterpret_cast<const char *>(block.data()), qint64(block.size() * sizeof(quint64)));
        }
    }
    run(QStringLiteral("md5sum"), {host});   // warms the cache
    ImageProbe probe(drive.files);
    EventGaps gaps;
    std::vector<double> ours, tool, oursCpu, toolCpu;
    double longestGap = 0;
    for (int i = 0; i < 3; ++i) {
        Stopwatch t;
        QByteArray out;
        run(QStringLiteral("md5sum"), {host}, &out);
        tool.push_back(t.wallMs());
        toolCpu.push_back(t.cpuMs());
        gaps.start();
        t.restart();
        const auto d = probe.FileHashes(QStringLiteral("B:\\big.bin"));
        ours.push_back(t.wallMs());
        oursCpu.push_back(t.cpuMs());
        longestGap = std::max(longestGap, gaps.stopMs());
        if (!d || d->md5 != QString::fromLatin1(out.left(32)))
            std::printf("  DIGESTS DIFFER from md5sum\n");
    }
    const double mib = double(o.hashMib) * 1000;
    std::printf("hashing, %lld MiB cache-warm file (median of 3; by wall time, and by CPU time):\n", o.hashMib);
    std::printf("  one pass CRC-32 + MD5 : %8.1f MiB/s  %8.1f MiB/s\n", mib / median(ours), mib / median(oursCpu));
    std::printf("  md5sum                : %8.1f MiB/s  %8.1f MiB/s\n", mib / median(tool), mib / median(toolCpu));
    std::printf("  ratio                 : %8.2f x       %8.2f x md5sum (target >= 1.10)\n",
                median(tool) / median(ours), median(toolCpu) / median(oursCpu));
    std::printf("  longest event wait    : %8.1f ms (target < 100)\n", longestGap);
    QFile::remove(host);
}

QStringList makePictures(const QString &root, const QString &tag, int width, int height, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1-%2.jpg").arg(tag).arg(i);
        const QString geometry = QStringLiteral("%1x%2!").arg(width).arg(height);
        if (!run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("-seed"),
                                               QString::number(100 + i), QStringLiteral("plasma:fractal"),
                                               QStringLiteral("-resize"), geometry, QStringLiteral("-quality"),
                                               QStringLiteral("90"), root + u'/' + name}))
            return {};
        names.append(name);
    }
    return names;
}

// Wall time of `md5sum` and then `djpeg -scale 1/8` over one file, in milliseconds.
double toolsMs(const QString &hostPath)
{
    Stopwatch t;
    run(QStringLiteral("md5sum"), {hostPath});
    run(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                                  QStringLiteral("/dev/null"), hostPath});
    return t.wallMs();
}

// Wall time of a row's fingerprint and image measures of one file, as the full pass takes them,
// in milliseconds.
double allMeasuresMs(Measurement &measure, const QString &path)
{
    Stopwatch t;
    CatalogRecord row;
    row.set(u"FileType", QStringLiteral("Photos"));
    const bool ok = measure.fingerprint(row, path) && measure.imageMeasures(row, path);
    measure.release();
    if (!ok)
        std::printf("  MEASURES FAILED for %s\n", qPrintable(path));
    return t.wallMs();
}

// Everything measured of the pictures against the tools over the same files.
void againstTools(const Options &o, const QString &root, const QStringList &names, Drive &drive)
{
    ImageProbe probe(drive.files);
    Measurement measure(probe, drive.files);
    std::vector<double> ours, tools;
    for (int i = 0; i < o.repeat; ++i) {
        const QString &name = names[i % names.size()];
        ours.push_back(allMeasuresMs(measure, QStringLiteral("B:\\") + name));
        tools.push_back(toolsMs(root + u'/' + name));
    }
    std::printf("  fingerprint and all measures             : median %7.2f ms\n", median(ours));
    std::printf("  md5sum + djpeg -scale 1/8                : median %7.2f ms\n", median(tools));
    std::printf("  ratio                                    : %7.2f (target at most 1.10)\n", median(ours) / median(tools));
}

void pictures(const Options &o, const QString &root, Drive &drive)
{
    const struct {
        const char *label;
        int width;
        int height;
        double targetMs;
    } sizes[] = {{"12 megapixels", 4000, 3000, 35.0}, {"1 megapixel", 1155, 866, 3.0}};
    ImageProbe probe(drive.files);
    EventGaps gaps;
    for (const auto &s : sizes) {
        const int distinct = std::min(o.repeat, 5);
        const QStringList names = makePictures(root, QString::fromUtf8(s.label).left(2).trimmed(), s.width, s.height, distinct);
        if (names.isEmpty())
            return;
        std::vector<double> measures, measuresCpu, thumbnails;
        double longestGap = 0;
        double worstMeanShift = 0;
        for (int i = 0; i < o.repeat; ++i) {
            const QString path = QStringLiteral("B:\\") + names[i % names.size()];
            gaps.start();
            Stopwatch t;
            probe.setImageFile(path);
            const int h = probe.ImageHeight();
            const int w = probe.ImageWidth();
            const int depth = probe.ImageColorDepth();
            const QString average = probe.ImageAverageRGB();
            const QString pattern = probe.ImagePattern();
            measures.push_back(t.wallMs());
            measuresCpu.push_back(t.cpuMs());
            longestGap = std::max(longestGap, gaps.stopMs());
            t.restart();
            probe.ImageThumbnail(200);
            thumbnails.push_back(t.wallMs());
            if (h != s.height || w != s.width || depth != 24 || average.isEmpty() || pattern.size() < 102)
                std::printf("  WRONG MEASURES for %s\n", qPrintable(path));
            probe.setImageFile(QString());
        }
        for (const QString &name : names) {
            DecodeRequest full;
            full.fullSize = true;
            const DecodedImage whole = DecodeImageFile(root + u'/' + name, full);
            const DecodedImage scaled = DecodeImageFile(root + u'/' + name);
            for (int ch = 0; ch < 3; ++ch)
                worstMeanShift = std::max(worstMeanShift, std::abs(whole.measures.mean[std::size_t(ch)] - scaled.measures.mean[std::size_t(ch)]));
        }
        qint64 bytes = 0;
        for (const QString &name : names)
            bytes += QFileInfo(root + u'/' + name).size();
        std::printf("image measures, %s JPEG (%d x %d, quality 90, %lld KiB), %d runs over %lld pictures:\n", s.label,
                    s.width, s.height, bytes / names.size() / 1024, o.repeat, qint64(names.size()));
        std::printf("  load, size, depth, mean colour, pattern : median %7.2f ms, CPU %7.2f ms (target < %.0f)\n",
                    median(measures), median(measuresCpu), s.targetMs);
        std::printf("  thumbnail 200                            : median %7.2f ms\n", median(thumbnails));
        std::printf("  mean colour, scaled vs full decode       : at most %.3f apart (target <= 0.5)\n", worstMeanShift);
        std::printf("  longest event wait                       : %7.1f ms\n", longestGap);
        againstTools(o, root, names, drive);
    }
}

void mp3(const Options &o, const QString &root, Drive &drive)
{
    // A 128 kbit/s file of the asked size, with both tags.
    const double seconds = o.mp3Mib * 1024 * 1024 * 8 / 128000;
    const QString wav = root + QStringLiteral("/tone.wav");
    const QString mp3 = root + QStringLiteral("/Song.mp3");
    if (!run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                         QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                         QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                                         QStringLiteral("-ac"), QStringLiteral("2"), wav})
        || !run(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"),
                                         QStringLiteral("--ta"), QStringLiteral("Bench Artist"), QStringLiteral("--tt"),
                                         QStringLiteral("Bench Title"), QStringLiteral("--add-id3v2"), wav, mp3}))
        return;
    QFile::remove(wav);
    ImageProbe probe(drive.files);
    Measurement measure(probe, drive.files);
    std::vector<double> times, cpu;
    for (int i = 0; i < o.repeat; ++i) {
        CatalogRecord row;
        row.addReadField(QStringLiteral("FileType"), QStringLiteral("Music"));
        Stopwatch t;
        measure.fingerprint(row, QStringLiteral("B:\\Song.mp3"));
        measure.imageMeasures(row, QStringLiteral("B:\\Song.mp3"));
        measure.musicData(row, QStringLiteral("B:\\Song.mp3"));
        times.push_back(t.wallMs());
        cpu.push_back(t.cpuMs());
        if (row.text(u"artist") != u"Bench Artist" || row.isNull(u"md5"))
            std::printf("  WRONG MUSIC DATA\n");
    }
    std::printf("measurement of a tagged %.1f MiB MP3 (fingerprint without tags, music data):\n", QFileInfo(mp3).size() / 1048576.0);
    std::printf("  median %7.2f ms, CPU %7.2f ms, over %d runs (target < 20)\n", median(times), median(cpu), o.repeat);
}

// Run in a process of its own, so that its peak memory is that of one large picture.
int memoryChild(const QString &root, const QString &name)
{
    Drive drive(root);
    ImageProbe probe(drive.files);
    EventGaps gaps;
    QElapsedTimer t;
    gaps.start();
    t.start();
    const bool ok = probe.setImageFile(QStringLiteral("B:\\") + name);
    const QString pattern = probe.ImagePattern();
    const double loadMs = t.nsecsElapsed() / 1e6;
    const double gap = gaps.stopMs();
    const QByteArray thumb = probe.ImageThumbnail(200);
    std::printf("%d %lld %.1f %.1f %d x %d\n", ok && !thumb.isEmpty() && !pattern.isEmpty(), peakRssKib(), loadMs, gap,
                probe.ImageWidth(), probe.ImageHeight());
    return 0;
}

void memory(const Options &o, const QString &root)
{
    const double aspect = 1.5;
    const int height = int(std::sqrt(o.bigMegapixels * 1e6 / aspect));
    const int width = int(height * aspect);
    const QStringList names = makePictures(root, QStringLiteral("big"), width, height, 1);
    if (names.isEmpty())
        return;
    QByteArray out;
    if (!run(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), root, names[0]}, &out))
        return;
    const QList<QByteArray> f = out.simplified().split(' ');
    if (f.size() < 4)
        return;
    std::printf("a %d-megapixel JPEG (%d x %d, %.1f MiB) measured in a process of its own:\n", o.bigMegapixels, width, height,
                QFileInfo(root + u'/' + names[0]).size() / 1048576.0);
    std::printf("  measures %s, load and measures %s ms, longest event wait %s ms\n",
                f[0] == "1" ? "complete" : "FAILED", f[2].constData(), f[3].constData());
    std::printf("  peak memory of the process : %.1f MiB (target < 150)\n", f[1].toDouble() / 1024);
}

}  // namespace
}  // namespace vantor

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--memory-child")
        return vantor::memoryChild(args[2], args[3]);

    vantor::Options o;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--hash-mib")
            o.hashMib = args[i + 1].toLongLong();
        else if (args[i] == u"--repeat")
            o.repeat = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--big-mp")
            o.bigMegapixels = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--mp3-mib")
            o.mp3Mib = args[i + 1].toDouble();
    }
    QTemporaryDir dir;
    vantor::Drive drive(dir.path());
    vantor::memory(o, dir.path());
    vantor::hashing(o, dir.path(), drive);
    vantor::pictures(o, dir.path(), drive);
    vantor::mp3(o, dir.path(), drive);
    return 0;
}
