// A disc-sized tree catalogued by the disc scan with every measurement (fingerprints, image
// measures, pattern, thumbnail, music data) into an SQLite catalogue, against what the same work
// costs the standard tools: md5sum over every file plus `djpeg -scale 1/8` over every picture,
// in one run. Both run on a warm cache. Targets: the scan takes at most 0.6 times the tools' time
// on two cores and at most 1.05 times on one (the run is repeated under `taskset -c 0` unless
// --one-core-run no); peak memory (getrusage) under 150 MB; no event-loop stall over 100 ms.
//   bench_discscan [files=5000] [megabytes=700] [--tree DIR] [--ahead N] [--one-core-run yes|no]
// --tree takes DIR as the disc instead of a tree of its own (the pictures and songs of bench_once
// --tree DIR, 2,000 pictures of 1 to 12 megapixels and 500 songs at its full size); --ahead sets
// the workers that measure ahead (0: every file in turn on the main thread).
#include "catalogue/Catalogue.h"
#include "catalogue/MeasureAhead.h"
#include "catalogue/Measurement.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "db/CatalogueConnection.h"
#include "disc/DatabaseChooser.h"
#include "disc/DiscScan.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"
#include "support/FakeProcesses.h"
#include "support/Installation.h"
#include "BenchFigures.h"
#include "support/ManualClock.h"
#include "support/ScriptedMessageBoxes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QThread>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

using namespace vantor;
using namespace vantor::test;
using namespace vantor::bench;

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kBasePictures = 24;

// A photograph-like picture: smooth colour fields with grain, so JPEG sizes behave as for photos.
QByteArray makeJpeg(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const double a = random.bounded(1.0) * 6, b = random.bounded(1.0) * 6;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const int grain = int(random.bounded(24));
            const int r = int(127 + 100 * std::sin(a * u + 3 * v)) + grain;
            const int g = int(127 + 100 * std::sin(b * v + 2 * u + a)) + grain;
            const int bl = int(127 + 100 * std::cos((a + b) * (u - v))) + grain;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, bl, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(88);
    writer.write(image);
    return bytes;
}

// A tagged MP3 of about `bytes` bytes at 128 kbit/s, encoded by lame from a tone; nullopt when
// lame is not installed.
std::optional<QByteArray> makeMp3(qint64 bytes, const QString &work)
{
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    if (lame.isEmpty())
        return std::nullopt;
    const int rate = 44100;
    const qint64 samples = qMax<qint64>(rate, bytes * 8 / 128000 * rate);
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (qint64 i = 0; i < samples; ++i) {
        const qint16 s = qint16(9000 * std::sin(2 * M_PI * 440 * double(i) / rate) + 3000 * std::sin(i * 0.013));
        pcm[2 * i] = char(s & 0xff);
        pcm[2 * i + 1] = char((s >> 8) & 0xff);
    }
    QByteArray wav = "RIFF";
    auto le32 = [&](quint32 v) { for (int k = 0; k < 4; ++k) wav.append(char((v >> (8 * k)) & 0xff)); };
    auto le16 = [&](quint16 v) { for (int k = 0; k < 2; ++k) wav.append(char((v >> (8 * k)) & 0xff)); };
    le32(quint32(36 + pcm.size()));
    wav += "WAVEfmt ";
    le32(16); le16(1); le16(1); le32(rate); le32(rate * 2); le16(2); le16(16);
    wav += "data";
    le32(quint32(pcm.size()));
    wav += pcm;
    const QString wavPath = work + QStringLiteral("/tone.wav");
    const QString mp3Path = work + QStringLiteral("/tone.mp3");
    QFile w(wavPath);
    if (!w.open(QIODevice::WriteOnly) || w.write(wav) != wav.size())
        return std::nullopt;
    w.close();
    QString error;
    if (!RunTool(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), QStringLiteral("--tt"),
                        QStringLiteral("Bench Title"), QStringLiteral("--ta"), QStringLiteral("Bench Artist"),
                        QStringLiteral("--add-id3v2"), wavPath, mp3Path},
                 {}, nullptr, &error))
        return std::nullopt;
    QFile m(mp3Path);
    if (!m.open(QIODevice::ReadOnly))
        return std::nullopt;
    return m.readAll();
}

// Processor time of this process (all its threads) so far, in seconds.
double cpuSeconds()
{
    rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}


// Builds the disc's tree in `disc`: `files` files of about `megabytes` in all. The bytes written;
// -1 when the tree could not be made.
qint64 buildTree(const QString &disc, int files, qint64 megabytes)
{
    QTemporaryDir work;
    const qint64 totalBytes = megabytes * 1024 * 1024;

    // Four pictures to one MP3; the MP3s carry 40% of the bytes.
    const int mp3Count = files / 5;
    const int pictureCount = files - mp3Count;
    const auto mp3 = makeMp3(mp3Count ? totalBytes * 2 / 5 / mp3Count : 0, work.path());
    const qint64 mp3Bytes = mp3 ? qint64(mp3->size()) * mp3Count : 0;
    const qint64 pictureTarget = (totalBytes - mp3Bytes) / qMax(1, pictureCount);

    std::printf("building %d files (%d pictures, %d MP3 files), about %lld MB...\n", files, pictureCount,
                mp3 ? mp3Count : 0, megabytes);
    std::fflush(stdout);
    QList<QByteArray> pictures;
    const QByteArray probe = makeJpeg(640, 480, 1);
    const double scale = std::sqrt(double(pictureTarget) / double(qMax<qsizetype>(1, probe.size())));
    const int width = qBound(64, int(640 * scale), 8000), height = qBound(48, int(480 * scale), 6000);
    for (int i = 0; i < kBasePictures; ++i)
        pictures.append(makeJpeg(width, height, quint32(100 + i)));

    qint64 written = 0;
    for (int i = 0; i < files; ++i) {
        const QString folder = disc + QStringLiteral("/Album %1/Disc %2").arg(i / (kFilesPerFolder * 10)).arg(i / kFilesPerFolder);
        QDir().mkpath(folder);
        const bool isMp3 = mp3 && i % 5 == 4;
        const QByteArray &bytes = isMp3 ? *mp3 : pictures[i % kBasePictures];
        const QString path = folder + (isMp3 ? QStringLiteral("/track%1.mp3") : QStringLiteral("/photo%1.jpg")).arg(i);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return -1;
        }
        written += bytes.size();
    }
    std::printf("tree: %d files, %.1f MB, pictures %dx%d\n", files, double(written) / 1048576.0, width, height);
    return written;
}

struct Options {
    int files = 5000;
    qint64 megabytes = 700;
    QString tree;
    int ahead = -1;
    bool oneCoreRun = true;
};

Options readOptions(const QStringList &args)
{
    Options o;
    int positional = 0;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        const QString value = args.value(i + 1);
        if (a == u"--tree")
            o.tree = QDir(value).absolutePath();
        else if (a == u"--ahead")
            o.ahead = value.toInt();
        else if (a == u"--one-core-run")
            o.oneCoreRun = value != u"no";
        else if (positional++ == 0)
            o.files = qMax(10, a.toInt());
        else
            o.megabytes = qMax(1, a.toInt());
        i += a.startsWith(u"--") ? 1 : 0;
    }
    return o;
}

// The disc the scan reads: a tree of its own, or the one given with --tree.
struct Disc {
    QString root;
    int files = 0;
    qint64 bytes = -1;   // -1: the tree could not be made
};

Disc prepareDisc(const Options &options, const Installation &inst)
{
    Disc disc{options.tree.isEmpty() ? inst.root() + QStringLiteral("/disc") : options.tree};
    if (options.tree.isEmpty()) {
        disc.files = options.files;
        disc.bytes = buildTree(disc.root, options.files, options.megabytes);
    } else {
        disc.bytes = 0;
        for (QDirIterator it(disc.root, {QStringLiteral("*.jpg"), QStringLiteral("*.mp3")}, QDir::Files,
                             QDirIterator::Subdirectories);
             it.hasNext(); ++disc.files)
            disc.bytes += it.nextFileInfo().size();
        std::printf("tree %s: %d files, %.1f MB\n", qPrintable(disc.root), disc.files, double(disc.bytes) / 1048576.0);
    }
    QFile ini(inst.programFolder() + QStringLiteral("/drives.ini"));
    if (disc.bytes < 0 || !ini.open(QIODevice::WriteOnly))
        return {};
    ini.write(("C - fixed - " + inst.driveRoot() + "\r\nE - cdrom - " + disc.root + " - BENCH\r\n").toUtf8());
    return disc;
}

// The disc scan with every measurement, over the installation's catalogue, as the window builds it.
struct ScanWorld {
    explicit ScanWorld(const Installation &inst, int aheadWorkers)
        : drives(inst.programFolder()), layer(drives), env{inst.programFolder(), clock, boxes, processes, layer}
    {
        state.LoadingSettings = false;
        state.CacheThumbsMed = true;
        for (const char *entry : {"Photos,.jpg", "Music,.mp3"})
            controls.lstFILETYPESLIST.addItem(QString::fromLatin1(entry));
        for (const char *type : {".jpg", ".mp3"}) {
            controls.lstFILETYPES.addItem(QString::fromLatin1(type));
            controls.lstFILETYPES.setSelected(controls.lstFILETYPES.count() - 1, true);
        }
        controls.cboCDDRIVE.setText(QStringLiteral("E"));
        host.DatabaseEngine = QStringLiteral("ACCESS");
        host.DatabasePath = Installation::databasePath();
        host.OtherDatabases = {host.DatabasePath};
        scan.setMeasureAhead(aheadWorkers);
    }

    // The rows of the catalogue, and those with every measurement of their kind.
    std::pair<qint64, qint64> rowCounts()
    {
        return connection.run([this] {
            QSqlQuery q(connection.database());
            q.exec(QStringLiteral("select count(*), sum(case when md5 is not null and (Pattern is not null or seconds "
                                  "is not null) then 1 else 0 end) from filedata"));
            return q.next() ? std::pair{q.value(0).toLongLong(), q.value(1).toLongLong()}
                            : std::pair<qint64, qint64>{0, 0};
        });
    }

    ManualClock clock;
    ScriptedMessageBoxes boxes;
    FakeProcesses processes;
    DriveTable drives;
    FileLayer layer;
    Env env;
    RunState state;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    HostSettings host;
    CatalogueConnection connection{env, host, log};
    Catalogue catalogue{connection};
    ImageProbe imageProbe{layer};
    Measurement measure{imageProbe, layer};
    Button scanNow{QStringLiteral("Scan CD Now")};
    WindowActions window;
    CountdownChooser chooser{env, host, controls, imageProbe};
    DiscScan scan{WorkerContext{env, state, controls, status, log, host, window}, catalogue, imageProbe, measure,
                  scanNow, chooser, {}, {}};
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options options = readOptions(app.arguments());

    Installation inst;
    if (!inst.isValid()) {
        std::fprintf(stderr, "installation: %s\n", qPrintable(inst.error()));
        return 1;
    }
    const Disc disc = prepareDisc(options, inst);
    if (disc.bytes < 0)
        return 1;
    settleDisk();
    const ToolsRun tools = RunFloorTools({disc.root});

    ScanWorld world(inst, options.ahead);
    if (!world.connection.ConnectDatabase()) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(world.log.text()));
        return 1;
    }
    const double scanCpuBefore = cpuSeconds();
    QElapsedTimer scanTimer;
    StallProbe stalls;
    stalls.start();
    scanTimer.start();
    const DiscScanOutcome outcome = world.scan.scanDiscNow();
    const double scanSeconds = SecondsOf(scanTimer);
    const double scanCpu = cpuSeconds() - scanCpuBefore;
    const double longestStallMs = stalls.stop();
    const auto [rows, measured] = world.rowCounts();

    std::printf("disc scan: %s, %lld rows (%lld fully measured), %.2f s (processor %.2f s), %.0f files/s, %.1f MB/s\n",
                outcome == DiscScanOutcome::Completed ? "completed" : "NOT completed", rows, measured, scanSeconds,
                scanCpu, disc.files / scanSeconds, double(disc.bytes) / 1048576.0 / scanSeconds);
    std::printf("md5sum + djpeg -scale 1/8: %.2f s (processor %.2f s)%s\n", tools.seconds, tools.processorSeconds,
                tools.ok ? "" : " (failed)");
    std::printf("measuring ahead: %d worker(s) on %d core(s)\n",
                MeasureAhead::workersFor(options.ahead), QThread::idealThreadCount());
    std::printf("ratio scan / tools: %.2f by elapsed time, %.2f by processor time (target at most 0.60 on two "
                "cores, 1.05 on one)\n",
                scanSeconds / tools.seconds, scanCpu / tools.processorSeconds);
    std::printf("peak memory: %.1f MB (target under 150)\n", double(peakResidentKb()) / 1024.0);
    printMachineLoad();
    std::printf("longest event-loop stall: %.1f ms, ended %.2f s into the run, 99th percentile %.1f ms (target at "
                "most 50)\n",
                longestStallMs, stalls.longestEndedAt(), stalls.percentileMs(0.99));
    std::fflush(stdout);
    bool oneCoreOk = true;
    if (options.oneCoreRun) {
        // The child uses the same tree: the parent's own tree is kept while it waits.
        QStringList args = app.arguments().mid(1);
        if (options.tree.isEmpty())
            args << QStringLiteral("--tree") << disc.root;
        oneCoreOk = runOnOneCore(args) == 0;
    }
    return outcome == DiscScanOutcome::Completed && oneCoreOk ? 0 : 1;
}
