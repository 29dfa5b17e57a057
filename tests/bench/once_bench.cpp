// `vantor --once` on a fresh catalogue over a tree of JPEG pictures (1 to 12 megapixels), PNG
// images and MP3 songs, against the work any implementation must do, done by the standard tools
// over the same files: md5sum over every file plus `djpeg -scale 1/8` over every JPEG picture and
// `pngtopnm` over every PNG image. Both run on a warm cache, one after the other, in one run.
//
// The scanner runs in this process exactly as `vantor --once --headless` runs it (the main
// window's start-up, then frmMAIN::runOnce: the folder scan over every task folder, then the
// null-data pass until nothing is left, then the orderly exit), at normal priority like the
// tools. Printed: files per second of both, the ratio of the wall times, the peak memory of this
// process (getrusage; the tree is made by child processes) and the longest time the event loop
// went without processing events (a 1 ms timer that notes the gaps between its runs).
// Targets: ratio at most 0.47 on two cores at a load below 2, peak memory under 150 MB, no stall over 100 ms.
// Unless --one-core-run no, the same run is then repeated on one core (`taskset -c 0`, tools
// included), where the target ratio is at most 0.90.
//
//   bench_once [--pictures N] [--png N] [--mp3 N] [--min-mp X] [--max-mp X] [--big-mp X] [--song-seconds S]
//              [--tree DIR] [--ahead N] [--one-core-run yes|no]
// Defaults: 200 pictures, no PNG image and 50 songs of 240 s. The full size is
// `--pictures 2000 --mp3 500`; a small tree of everyday images, where the fixed costs weigh most,
// is `--pictures 150 --png 150 --mp3 30 --min-mp 0.3 --max-mp 3` (the fixed costs are printed
// apart: the real program run again over the catalogue it completed).
// With --tree the files are kept in DIR and used again by a later run with the same sizes.
// --big-mp makes the last picture that large (the memory of a huge picture in the look-ahead).
// --ahead sets the workers that measure ahead (0: every file in turn on the main thread).
#include "app/Shell.h"
#include "app/frmMAIN.h"
#include "catalogue/MeasureAhead.h"
#include "catalogue/NullDataPass.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/WorkerPool.h"
#include "support/Installation.h"
#include "support/VantorIni.h"
#include "BenchFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

using namespace vantor;
using namespace vantor::bench;

namespace {

constexpr int kFilesPerFolder = 100;

struct Sizes {
    int pictures = 200;
    int pngs = 0;
    int songs = 50;
    double minMp = 1;
    double maxMp = 12;
    int songSeconds = 240;
    double bigMp = 0;

    QString text() const
    {
        return QStringLiteral("pictures=%1 songs=%2 mp=%3-%4 seconds=%5%6%7")
            .arg(pictures).arg(songs).arg(minMp).arg(maxMp).arg(songSeconds)
            .arg(bigMp > 0 ? QStringLiteral(" big=%1").arg(bigMp) : QString())
            .arg(pngs > 0 ? QStringLiteral(" png=%1").arg(pngs) : QString());
    }
};

QString pictureFolder(const QString &root, int i)
{
    return root + QStringLiteral("/pictures/p%1").arg(i / kFilesPerFolder, 3, 10, QLatin1Char('0'));
}

QString pngFolder(const QString &root, int i)
{
    return root + QStringLiteral("/png/g%1").arg(i / kFilesPerFolder, 3, 10, QLatin1Char('0'));
}

QString songFolder(const QString &root, int i)
{
    return root + QStringLiteral("/music/m%1").arg(i / kFilesPerFolder, 3, 10, QLatin1Char('0'));
}

// Picture i of `count`: megapixels spread evenly from minMp to maxMp (the last one bigMp when that
// is set), written in `format` ("jpeg", "png").
QByteArray makePicture(int i, int count, double minMp, double maxMp, double bigMp, const char *format)
{
    double mp = count > 1 ? minMp + (maxMp - minMp) * double((i * 7919) % count) / double(count - 1) : maxMp;
    if (bigMp > 0 && i == count - 1)
        mp = bigMp;
    return PhotoLikePicture(i, mp, format);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Child process: pictures first .. first+count-1 of the `jpegs` JPEG pictures followed by the
// `pngs` PNG pictures.
int makePictures(const QString &root, int first, int count, int jpegs, int pngs, double minMp, double maxMp,
                 double bigMp)
{
    for (int i = first; i < first + count; ++i) {
        const bool png = i >= jpegs;
        const int n = png ? i - jpegs : i;
        const QString path = png ? pngFolder(root, n) + QStringLiteral("/image%1.png").arg(n, 5, 10, QLatin1Char('0'))
                                 : pictureFolder(root, n) + QStringLiteral("/photo%1.jpg").arg(n, 5, 10, QLatin1Char('0'));
        if (!writeFile(path, makePicture(n, png ? pngs : jpegs, minMp, maxMp, png ? 0 : bigMp, png ? "png" : "jpeg")))
            return 1;
    }
    return 0;
}

QByteArray syncsafe(quint32 v)
{
    QByteArray b(4, 0);
    for (int k = 3; k >= 0; --k, v >>= 7)
        b[k] = char(v & 0x7f);
    return b;
}

QByteArray textFrame(const char *id, const QByteArray &text)
{
    const QByteArray body = QByteArray(1, 0) + text;   // ISO-8859-1
    QByteArray f(id);
    for (int k = 3; k >= 0; --k)
        f.append(char((body.size() >> (8 * k)) & 0xff));
    return f + QByteArray(2, 0) + body;
}

// Song i: the encoded audio with a frame tag of its own, and for every other song a fixed-field
// tag as well.
QByteArray tagSong(const QByteArray &audio, int i)
{
    const QByteArray frames = textFrame("TIT2", "Song " + QByteArray::number(i))
                              + textFrame("TPE1", "Artist " + QByteArray::number(i % 20));
    QByteArray song = "ID3" + QByteArray("\x03\x00\x00", 3) + syncsafe(quint32(frames.size())) + frames + audio;
    if (i % 2) {
        QByteArray v1 = "TAG" + ("Song " + QByteArray::number(i)).leftJustified(30, '\0')
                        + QByteArray("Field Artist").leftJustified(30, '\0') + QByteArray(30 + 4 + 30, '\0');
        v1.append(char(12));
        song += v1;
    }
    return song;
}

std::optional<QByteArray> encodeSong(const QString &work, int seconds)
{
    const QString path = work + QStringLiteral("/base.mp3");
    QString error;
    if (!test::RunTool(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=d=%1:c=pink:r=44100:a=0.2").arg(seconds), QStringLiteral("-ac"),
                        QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                        QStringLiteral("-b:a"), QStringLiteral("128k"), QStringLiteral("-id3v2_version"),
                        QStringLiteral("0"), path},
                       {}, nullptr, &error)) {
        std::fprintf(stderr, "cannot encode the song: %s\n", qPrintable(error));
        return std::nullopt;
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? std::optional(f.readAll()) : std::nullopt;
}

// Makes the tree in `root` unless it holds one of the same sizes already; pictures are made by
// two child processes side by side.
bool makeTree(const QString &root, const Sizes &sizes)
{
    QFile marker(root + QStringLiteral("/tree.txt"));
    if (marker.open(QIODevice::ReadOnly) && QString::fromUtf8(marker.readAll()) == sizes.text())
        return true;
    marker.close();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    std::printf("making %d pictures, %d PNG images and %d songs...\n", sizes.pictures, sizes.pngs, sizes.songs);
    std::fflush(stdout);

    QList<QProcess *> children;
    const int images = sizes.pictures + sizes.pngs;
    const int half = (images + 1) / 2;
    for (int first : {0, half}) {
        const int count = std::min(half, images - first);
        if (count <= 0)
            continue;
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--make-pictures"), root, QString::number(first), QString::number(count),
                  QString::number(sizes.pictures), QString::number(sizes.pngs), QString::number(sizes.minMp), QString::number(sizes.maxMp),
                  QString::number(sizes.bigMp)});
        children << p;
    }
    bool ok = true;
    if (sizes.songs > 0) {
        const auto audio = encodeSong(root, sizes.songSeconds);
        ok = audio.has_value();
        for (int i = 0; ok && i < sizes.songs; ++i)
            ok = writeFile(songFolder(root, i) + QStringLiteral("/song%1.mp3").arg(i, 5, 10, QLatin1Char('0')),
                           tagSong(*audio, i));
        QFile::remove(root + QStringLiteral("/base.mp3"));
    }
    for (QProcess *p : children) {
        p->waitForFinished(-1);
        ok = ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
    }
    if (ok && marker.open(QIODevice::WriteOnly))
        marker.write(sizes.text().toUtf8());
    return ok;
}


bool writeSettings(const test::Installation &inst, const QString &treeRoot, const Sizes &sizes)
{
    // Drive D holds the tree. Permission by processor load with a threshold no load exceeds.
    const QByteArray drives = "C - fixed - " + inst.driveRoot().toUtf8() + "\r\nD - fixed - " + treeRoot.toUtf8() + "\r\n";
    test::VantorIni settings;
    settings.lookFor = {QStringLiteral("Music"), QStringLiteral("Photos")};
    settings.fileTypes = {QStringLiteral(".mp3"), QStringLiteral(".jpg"), QStringLiteral(".png")};
    const QByteArray ini = settings.bytes();
    QByteArray tasks;
    int n = 0;
    for (int f = 0; f * kFilesPerFolder < sizes.pictures; ++f)
        tasks += "Folder -" + QByteArray::number(++n) + "] Local D:\\pictures\\p"
                 + QByteArray::number(f).rightJustified(3, '0') + "\\\"\r\n";
    for (int f = 0; f * kFilesPerFolder < sizes.pngs; ++f)
        tasks += "Folder -" + QByteArray::number(++n) + "] Local D:\\png\\g"
                 + QByteArray::number(f).rightJustified(3, '0') + "\\\"\r\n";
    for (int f = 0; f * kFilesPerFolder < sizes.songs; ++f)
        tasks += "Folder -" + QByteArray::number(++n) + "] Local D:\\music\\m"
                 + QByteArray::number(f).rightJustified(3, '0') + "\\\"\r\n";
    return writeFile(inst.programFolder() + QStringLiteral("/drives.ini"), drives)
           && writeFile(inst.programFolder() + QStringLiteral("/vantor.ini"), ini)
           && writeFile(inst.hostPath(test::Installation::databasePath() + QStringLiteral("bench.tsk")), tasks);
}

struct Options {
    Sizes sizes;
    QString tree;
    int ahead = -1;
    bool oneCoreRun = true;
};

// The command line's options; nullopt (and a message) for one that is not known.
std::optional<Options> readOptions(const QStringList &args)
{
    Options o;
    Sizes &sizes = o.sizes;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString &key = args[i], &value = args[i + 1];
        if (key == u"--pictures")
            sizes.pictures = std::max(0, value.toInt());
        else if (key == u"--png")
            sizes.pngs = std::max(0, value.toInt());
        else if (key == u"--mp3")
            sizes.songs = std::max(0, value.toInt());
        else if (key == u"--min-mp")
            sizes.minMp = std::max(0.01, value.toDouble());
        else if (key == u"--max-mp")
            sizes.maxMp = std::max(0.01, value.toDouble());
        else if (key == u"--song-seconds")
            sizes.songSeconds = std::max(1, value.toInt());
        else if (key == u"--tree")
            o.tree = QDir(value).absolutePath();
        else if (key == u"--big-mp")
            sizes.bigMp = std::max(0.0, value.toDouble());
        else if (key == u"--ahead")
            o.ahead = value.toInt();
        else if (key == u"--one-core-run")
            o.oneCoreRun = value != u"no";
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(key));
            return std::nullopt;
        }
    }
    return o;
}

// The tools over the same files: md5sum over every file, then djpeg scaled 1/8 over every
// picture, one after the other, after one read of everything so that both sides read from memory.
// One `vantor --once` over the installation, started as the command starts it.
struct OnceRun {
    int exitCode = 1;
    double startSeconds = 0;   // the window's start-up before the run
    double seconds = 0;
    double folderScanSeconds = -1;   // until the null-data pass began
    double longestStallMs = 0;
    double longestStallEndedAt = 0;
    double stallP99Ms = 0;
    qint64 peakKb = 0;
};

std::optional<OnceRun> runOnce(const test::Installation &inst, int aheadWorkers)
{
    SystemClock clock;
    LinuxProcesses processes;
    DriveTable drives(inst.programFolder());
    FileLayer fileLayer(drives);
    ConsoleMessageBoxes boxes;
    HeadlessShell shell;
    Env env{inst.programFolder(), clock, boxes, processes, fileLayer};
    frmMAIN main(env, shell);
    main.nullData().setMeasureAhead(aheadWorkers);
    OnceRun run;
    QElapsedTimer startTimer;
    startTimer.start();
    if (!main.Form_Load()) {
        std::fprintf(stderr, "start-up failed:\n%s\n", qPrintable(main.txtLOG.text()));
        return std::nullopt;
    }
    run.startSeconds = SecondsOf(startTimer);
    QElapsedTimer runTimer;
    StallProbe stalls;
    QObject::connect(&main.txtSTATUS, &StatusLine::changed, [&] {
        if (run.folderScanSeconds < 0 && main.txtSTATUS.text() == NullDataPass::kVerifying)
            run.folderScanSeconds = SecondsOf(runTimer);
    });
    stalls.start();
    runTimer.start();
    run.exitCode = main.runOnce();
    run.seconds = SecondsOf(runTimer);
    run.longestStallMs = stalls.stop();
    run.longestStallEndedAt = stalls.longestEndedAt();
    run.stallP99Ms = stalls.percentileMs(0.99);
    run.peakKb = peakResidentKb();
    return run;
}

// What the catalogue holds after the run: rows, fingerprinted, pictures and songs measured.
std::array<int, 4> catalogueCounts(const test::Installation &inst)
{
    QString counts;
    QString error;
    inst.sql(QStringLiteral("select count(*), sum(md5 is not null and crc32 is not null), "
                            "sum(filetype = 'Photos' and height is not null and average_r is not null and pattern is not null), "
                            "sum(filetype = 'Music' and seconds > 0) from filedata;"),
             &error, &counts);
    const QStringList c = counts.trimmed().split(u'|');
    return {c.value(0).toInt(), c.value(1).toInt(), c.value(2).toInt(), c.value(3).toInt()};
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 10 && qstrcmp(argv[1], "--make-pictures") == 0) {
        QGuiApplication child(argc, argv);
        return makePictures(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                            std::atoi(argv[6]), std::atof(argv[7]), std::atof(argv[8]), std::atof(argv[9]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QStringList args = app.arguments();
    const std::optional<Options> options = readOptions(args);
    if (!options)
        return 2;
    Sizes sizes = options->sizes;
    sizes.maxMp = std::max(sizes.maxMp, sizes.minMp);
    QTemporaryDir ownTree;
    const QString treeRoot = options->tree.isEmpty() ? ownTree.path() : options->tree;
    if (!makeTree(treeRoot, sizes)) {
        std::fprintf(stderr, "cannot make the tree in %s\n", qPrintable(treeRoot));
        return 1;
    }
    const int files = sizes.pictures + sizes.pngs + sizes.songs;
    test::Installation inst;
    if (!inst.isValid() || !inst.hasHostExe() || !writeSettings(inst, treeRoot, sizes)) {
        std::fprintf(stderr, "cannot build the installation: %s\n", qPrintable(inst.error()));
        return 1;
    }
    qint64 treeBytes = 0;
    for (QDirIterator it(treeRoot, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        treeBytes += it.nextFileInfo().size();
    settleDisk();

    QStringList folders;
    for (const QString &name : {QStringLiteral("/pictures"), QStringLiteral("/png"), QStringLiteral("/music")})
        if (QFileInfo::exists(treeRoot + name))
            folders << treeRoot + name;
    const ToolsRun tools = RunFloorTools(folders);
    const std::optional<OnceRun> run = runOnce(inst, options->ahead);
    if (!run)
        return 1;
    const auto [rows, hashed, pictures, songs] = catalogueCounts(inst);
    const bool complete = run->exitCode == 0 && rows == files && hashed == files
        && pictures == sizes.pictures + sizes.pngs && songs == sizes.songs;

    std::printf("tree: %d pictures and %d PNG images (%.1f to %.1f megapixels) and %d songs of %d s, %.1f MB\n",
                sizes.pictures, sizes.pngs, sizes.minMp, sizes.maxMp, sizes.songs, sizes.songSeconds,
                double(treeBytes) / 1048576.0);
    std::printf("vantor --once: exit %d, %d rows (%d fingerprinted, %d pictures and %d songs measured)%s\n",
                run->exitCode, rows, hashed, pictures, songs, complete ? "" : "  [INCOMPLETE]");
    const int workers = MeasureAhead::workersFor(options->ahead);
    std::printf("  measuring ahead: %d worker(s) on %d core(s)\n", workers, QThread::idealThreadCount());
    std::printf("  %.2f s = %.1f files/s (folder scan %.2f s, null-data pass %.2f s)\n", run->seconds,
                files / run->seconds, run->folderScanSeconds, run->seconds - run->folderScanSeconds);
    std::printf("  start-up before it (the window's start): %.3f s\n", run->startSeconds);
    std::printf("md5sum + djpeg -scale 1/8 + pngtopnm: %.2f s = %.1f files/s%s\n", tools.seconds,
                files / tools.seconds, tools.ok ? "" : "  [FAILED]");
    std::printf("ratio vantor / tools: %.2f, with the start-up %.2f (target at most 0.47 on two cores, 0.90 on one)\n",
                run->seconds / tools.seconds, (run->startSeconds + run->seconds) / tools.seconds);
    std::printf("peak memory: %.1f MB (target under 150)\n", double(run->peakKb) / 1024.0);
    std::printf("threads made for decodes and hashes: %d (the pool keeps them)\n", WorkerPool::shared().threads());
    // The fixed costs on their own: the real program once more over the catalogue it completed
    // (process start, settings, catalogue connection, index checks, a look at every folder).
    QElapsedTimer again;
    again.start();
    QString againError;
    const bool againOk = test::RunTool(QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor"),
                                       {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--once"),
                                        QStringLiteral("--headless")},
                                       {}, nullptr, &againError);
    std::printf("fixed costs: vantor --once again over the complete catalogue: %.3f s%s\n", SecondsOf(again),
                againOk ? "" : "  [FAILED]");
    printMachineLoad();
    std::printf("longest event-loop stall: %.1f ms, ended %.2f s into the run, 99th percentile %.1f ms (target at "
                "most 50)\n",
                run->longestStallMs, run->longestStallEndedAt, run->stallP99Ms);
    std::fflush(stdout);
    const bool oneCoreOk =
        !options->oneCoreRun || runOnOneCore(args.mid(1) + QStringList{QStringLiteral("--tree"), treeRoot}) == 0;
    return complete && tools.ok && oneCoreOk ? 0 : 1;
}
