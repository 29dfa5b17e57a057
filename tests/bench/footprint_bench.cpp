// What the rest of the machine loses while a full pass runs: `vantor --once --headless` over a
// tree of pictures on a cold cache, inside a memory-limited control group of its own (version 2
// or the version 1 memory controller, where this process may make one) that also holds a file
// the user had read before. Printed: the share of the user's file still cached after the pass
// (goal 100%), the share of the scanned bytes left cached (goal under 5%), the pass's time
// against the floor of the standard tools on the same cold tree (md5sum, then djpeg -scale 1/8),
// the slowdown of a processor-bound foreground job (xz -9 -T1) and of a disk-bound one (a cold
// sequential read) while a pass runs, against each alone (goals: under 5% and under 20%), beside
// the same slowdowns under the floor's tools run at idle priority, and the block device's I/O
// scheduler.
//   bench_footprint [--pictures N] [--user-mb N] [--limit-mb N] [--read-mb N]
// Defaults: 400 pictures of 12 megapixels (8 different ones, copied), a user's file of 256 MB,
// a group limit of 768 MB, a foreground read of 512 MB, 3 MB of text for xz. The pass must
// outlast the foreground jobs (the output says when it did not: give more pictures). Needs xz,
// md5sum and djpeg.
#include "platform/PageCache.h"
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
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

using namespace vantor;

namespace {

const QString kBinary = QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next();
    return files;
}

// Drops the cached pages of every file named (written back first): a cold start.
void dropCache(const QStringList &files)
{
    ::sync();
    for (const QString &path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The cached share of the bytes of `files`, in percent.
double cachedShare(const QStringList &files)
{
    qint64 cached = 0, pages = 0;
    for (const QString &path : files) {
        const auto residency = ResidencyOf(path);
        if (!residency)
            continue;
        cached += residency->cachedPages;
        pages += residency->pages;
    }
    return pages ? 100.0 * double(cached) / double(pages) : 0;
}

// A control group with a memory limit that child processes are put into by a shell line; empty
// when none can be made here.
class MemoryGroup {
public:
    explicit MemoryGroup(qint64 limitBytes)
    {
        const QString name = QStringLiteral("vantor-footprint-%1").arg(::getpid());
        const QString v2 = QStringLiteral("/sys/fs/cgroup/") + name;
        const QString v1 = QStringLiteral("/sys/fs/cgroup/memory/") + name;
        if (QFile(QStringLiteral("/sys/fs/cgroup/cgroup.controllers")).open(QIODevice::ReadOnly) && QDir().mkdir(v2)
            && writeFile(v2 + QStringLiteral("/memory.max"), QByteArray::number(limitBytes))) {
            m_path = v2;
            m_kind = QStringLiteral("cgroup v2");
        } else if (QDir().mkdir(v1) && writeFile(v1 + QStringLiteral("/memory.limit_in_bytes"), QByteArray::number(limitBytes))) {
            m_path = v1;
            m_kind = QStringLiteral("cgroup v1 memory");
        }
    }
    ~MemoryGroup()
    {
        if (!m_path.isEmpty())
            QDir().rmdir(m_path);
    }
    QString kind() const { return m_kind.isEmpty() ? QStringLiteral("none (no group could be made)") : m_kind; }
    // `command` run by sh inside the group.
    QStringList wrap(const QString &command) const
    {
        const QString enter = m_path.isEmpty() ? QString() : QStringLiteral("echo $$ > '%1/cgroup.procs' && ").arg(m_path);
        return {QStringLiteral("-c"), enter + QStringLiteral("exec ") + command};
    }

private:
    QString m_path;
    QString m_kind;
};

double timeShell(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess sh;
    sh.setStandardOutputFile(QProcess::nullDevice());
    sh.start(QStringLiteral("sh"), arguments);
    sh.waitForFinished(-1);
    return double(timer.elapsed()) / 1000.0;
}

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

QString schedulerOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("?");
    // The scheduler sits with the whole disk; a partition's folder points up to it.
    const QString block = QStringLiteral("/sys/dev/block/%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    for (const QString &candidate : {block + QStringLiteral("/queue/scheduler"), block + QStringLiteral("/../queue/scheduler")}) {
        QFile file(candidate);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readAll()).trimmed();
    }
    return QStringLiteral("? (no scheduler file for device %1:%2)").arg(major(info.st_dev)).arg(minor(info.st_dev));
}

bool prepareInstallation(const test::Installation &inst, const QString &tree, int folders)
{
    const QByteArray drives = "C - fixed - " + inst.driveRoot().toUtf8() + "\r\nD - fixed - " + tree.toUtf8() + "\r\n";
    test::VantorIni settings;
    settings.allDay = true;
    const QByteArray ini = settings.bytes();
    QByteArray tasks;
    for (int f = 0; f < folders; ++f)
        tasks += "Folder -" + QByteArray::number(f + 1) + "] Local D:\\p" + QByteArray::number(f) + "\\\"\r\n";
    return writeFile(inst.programFolder() + QStringLiteral("/drives.ini"), drives)
           && writeFile(inst.programFolder() + QStringLiteral("/vantor.ini"), ini)
           && writeFile(inst.hostPath(test::Installation::databasePath() + QStringLiteral("bench.tsk")), tasks);
}

// Eight different 12-megapixel pictures, copied into folders of 50 until there are `count`.
bool makeTree(const QString &tree, int count)
{
    QList<QByteArray> sources;
    for (int s = 0; s < 8; ++s)
        sources << bench::PhotoLikePicture(s, 12);
    // Written an hour ago, as a user's pictures are: a file written within the last minute may
    // still be being written, and its pages are left in the cache.
    const time_t then = ::time(nullptr) - 3600;
    const utimbuf times{then, then};
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/p%2/%3.jpg").arg(tree).arg(i / 50).arg(i);
        if (!writeFile(path, sources[i % sources.size()]) || ::utime(QFile::encodeName(path).constData(), &times) != 0)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int pictures = 400, userMb = 256, limitMb = 768, readMb = 512;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = std::max(1, args[i + 1].toInt());
        if (args[i] == u"--pictures")
            pictures = value;
        else if (args[i] == u"--user-mb")
            userMb = value;
        else if (args[i] == u"--limit-mb")
            limitMb = value;
        else if (args[i] == u"--read-mb")
            readMb = value;
    }
    // Files on disk in the build tree: a temporary folder may be memory, whose pages never leave.
    QTemporaryDir work(QStringLiteral(VANTOR_BINARY_DIR "/footprint-XXXXXX"));
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QString userFile = work.filePath(QStringLiteral("user.bin"));
    const QString readFile = work.filePath(QStringLiteral("read.bin"));
    const QString xzInput = work.filePath(QStringLiteral("xz.in"));
    test::Installation inst;
    if (!inst.isValid() || !makeTree(tree, pictures) || !prepareInstallation(inst, tree, (pictures + 49) / 50)) {
        std::fprintf(stderr, "cannot prepare the tree or the installation\n");
        return 1;
    }
    QByteArray text;
    for (int i = 0; text.size() < (3 << 20); ++i)
        text += QByteArray::number(QRandomGenerator::global()->generate() % 100000) + (i % 13 ? " " : "\n");
    QByteArray noise(1 << 20, '\0');
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    if (!writeFile(userFile, noise.repeated(userMb)) || !writeFile(readFile, noise.repeated(readMb)) || !writeFile(xzInput, text))
        return 1;
    const QStringList scanned = filesBelow(tree);
    qint64 treeBytes = 0;
    for (const QString &path : scanned)
        treeBytes += QFileInfo(path).size();

    MemoryGroup group(qint64(limitMb) << 20);
    std::printf("tree: %d pictures, %.0f MB; user's file %d MB; group: %s, limit %d MB; scheduler: %s; load %.2f\n",
                int(scanned.size()), double(treeBytes) / 1e6, userMb, qPrintable(group.kind()), limitMb,
                qPrintable(schedulerOf(tree)),
                QString::fromLatin1([] { QFile f(QStringLiteral("/proc/loadavg")); f.open(QIODevice::ReadOnly); return f.readAll(); }())
                    .section(u' ', 0, 0).toDouble());
    std::fflush(stdout);

    // The floor on the same cold tree.
    const QString floorTools = QStringLiteral("find %1 -type f -print0 | xargs -0 md5sum > /dev/null && find %1 -name "
                                              "'*.jpg' -print0 | xargs -0 -n 1 djpeg -scale 1/8 -outfile /dev/null")
                                   .arg(quoted(tree));
    dropCache(scanned);
    const double floor = timeShell({QStringLiteral("-c"), floorTools});

    // The pass, cold, in the group beside the user's file read there before.
    const QString once = QStringLiteral("%1 --home %2 --once --headless").arg(quoted(kBinary), quoted(inst.programFolder()));
    dropCache(scanned + QStringList{userFile});
    timeShell(group.wrap(QStringLiteral("cat %1").arg(quoted(userFile))));
    const double userBefore = cachedShare({userFile});
    const double pass = timeShell(group.wrap(once));
    std::printf("pass: %.1f s, floor (md5sum + djpeg, cold): %.1f s, ratio %.2f\n", pass, floor, pass / floor);
    std::printf("user's file cached: %.0f%% before, %.0f%% after (goal 100%%); scanned bytes left cached: %.1f%% (goal < 5%%)\n",
                userBefore, cachedShare({userFile}), cachedShare(scanned));
    std::fflush(stdout);

    // Foreground jobs alone, beside a pass (a fresh catalogue each time, the tree cold) and, for
    // comparison, beside the floor's tools at idle priority: what any program reading and decoding
    // at idle priority costs the foreground on this machine (shared caches, memory, disk).
    auto start = [&](const QStringList &arguments) {
        dropCache(scanned);
        auto *process = new QProcess;
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QStringLiteral("sh"), arguments);
        process->waitForStarted();
        return process;
    };
    auto freshPass = [&] {
        inst.sql(QStringLiteral("delete from filedata;"));
        return start(group.wrap(once));
    };
    auto idleTools = [&] {
        return start({QStringLiteral("-c"), QStringLiteral("exec chrt --idle 0 nice -n 19 sh -c %1").arg(quoted(floorTools))});
    };
    struct Job {
        const char *name;
        QString command;
        bool cold;
        double goal;
    };
    const Job jobs[] = {
        {"xz -9 -T1 (processor)", QStringLiteral("xz -9 -T1 -c %1 > /dev/null").arg(quoted(xzInput)), false, 5},
        {"cold sequential read (disk)", QStringLiteral("cat %1 > /dev/null").arg(quoted(readFile)), true, 20},
    };
    constexpr int kRepeats = 3;
    auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (const Job &job : jobs) {
        // The job's median time alone, or beside what `beside` starts; `note` says when that
        // ended first or failed.
        auto timed = [&](const std::function<QProcess *()> &beside, QString *note) {
            QList<double> times;
            for (int i = 0; i < kRepeats; ++i) {
                if (job.cold)
                    dropCache({readFile});
                QProcess *other = beside ? beside() : nullptr;
                if (other)
                    QThread::msleep(500);   // under way
                times << timeShell({QStringLiteral("-c"), job.command});
                if (other) {
                    if (other->state() != QProcess::Running)
                        *note = QStringLiteral("  [it ended first]");
                    other->waitForFinished(-1);
                    if (other->exitCode() != 0)
                        *note = QStringLiteral("  [it failed]");
                    delete other;
                }
            }
            return median(times);
        };
        QString passNote, toolsNote;
        const double alone = timed({}, nullptr);
        const double besidePass = timed(freshPass, &passNote);
        const double besideTools = timed(idleTools, &toolsNote);
        std::printf("%-28s alone %.2f s; beside a pass %.2f s: %+.1f%% (goal under %.0f%%)%s; beside the tools at "
                    "idle priority %.2f s: %+.1f%%%s (medians of %d)\n",
                    job.name, alone, besidePass, 100.0 * (besidePass - alone) / alone, job.goal, qPrintable(passNote),
                    besideTools, 100.0 * (besideTools - alone) / alone, qPrintable(toolsNote), kRepeats);
        std::fflush(stdout);
    }
    return 0;
}
