// What an idle headless instance costs the machine: with a complete catalogue and nothing to do,
// the wake-ups (context switches of all its threads), processor time and bytes written per
// minute, and its resident memory, at each scanning level asked for.
//   bench_idle [seconds=60] [level="Normal"] [level...]
#include "support/Installation.h"
#include "support/VantorIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <unistd.h>

using namespace vantor;

namespace {

const QString kBinary = QStringLiteral(VANTOR_BINARY_DIR "/bin/vantor");

// One snapshot of a process; main subtracts two snapshots for the cumulative counters, while rssKb
// and threads come from the later one alone.
struct Sample {
    qint64 switches = 0;      // voluntary and forced, summed over the threads
    qint64 cpuTicks = 0;      // user and system
    qint64 bytesWritten = 0;  // write() calls' bytes (wchar), whatever the cache does with them
    qint64 rssKb = 0;
    int threads = 0;
};

// Returns the first number after "name:" on the first line starting with it, e.g. "VmRSS:   51200
// kB" gives 51200; a missing field or empty text gives 0.
qint64 fieldOf(const QString &text, const QString &name)
{
    for (const QString &line : text.split(u'\n'))
        if (line.startsWith(name + u':'))
            return line.mid(name.size() + 1).trimmed().section(u' ', 0, 0).toLongLong();
    return 0;
}

// An unreadable file, such as one under a process that has exited, yields an empty string, so
// every field read from it counts as 0.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

Sample sample(qint64 pid)
{
    Sample s;
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    // Each entry under task is one thread, so switches are summed per thread and the thread count
    // is the number of entries.
    for (const QString &task : QDir(proc + QStringLiteral("/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString status = readText(proc + QStringLiteral("/task/") + task + QStringLiteral("/status"));
        s.switches += fieldOf(status, QStringLiteral("voluntary_ctxt_switches"))
                      + fieldOf(status, QStringLiteral("nonvoluntary_ctxt_switches"));
        ++s.threads;
    }
    // utime and stime are the 14th and 15th fields, counted after the command's closing parenthesis.
    const QString stat = readText(proc + QStringLiteral("/stat"));
    // The last ')' is used because the command name itself may hold spaces or parentheses;
    // skipping ") " makes field 3 index 0, so utime (14) is index 11 and stime (15) index 12.
    const QStringList fields = stat.mid(stat.lastIndexOf(u')') + 2).split(u' ');
    if (fields.size() > 12)
        s.cpuTicks = fields[11].toLongLong() + fields[12].toLongLong();
    s.bytesWritten = fieldOf(readText(proc + QStringLiteral("/io")), QStringLiteral("wchar"));
    s.rssKb = fieldOf(readText(proc + QStringLiteral("/status")), QStringLiteral("VmRSS"));
    return s;
}

// Runs the binary as a status client against the same home folder, waits at most 30 s, and returns
// the text after "field: "; empty when the line is absent or the client fails.
QString status(const QString &folder, const QString &field)
{
    QProcess client;
    client.start(kBinary, {QStringLiteral("--home"), folder, QStringLiteral("--status")});
    client.waitForFinished(30000);
    for (const QString &line : QString::fromLocal8Bit(client.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(field + QStringLiteral(": ")))
            return line.mid(field.size() + 2);
    return QString();
}

bool prepare(const test::Installation &inst, const QString &level)
{
    test::VantorIni chosen;
    chosen.level = level;
    chosen.allDay = true;
    const QByteArray ini = chosen.bytes();
    QFile settings(inst.programFolder() + QStringLiteral("/vantor.ini"));
    QFile task(inst.hostPath(test::Installation::databasePath() + QStringLiteral("photos.tsk")));
    QDir().mkpath(inst.hostPath(QStringLiteral("C:\\Photos\\")));
    const QString photo = QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/grey.jpg");
    return settings.open(QIODevice::WriteOnly) && settings.write(ini) == ini.size() && task.open(QIODevice::WriteOnly)
           && task.write("Folder -1] Local C:\\Photos\\\"\r\n") > 0
           && QFile::copy(photo, inst.hostPath(QStringLiteral("C:\\Photos\\a.jpg")))
           && QFile::copy(photo, inst.hostPath(QStringLiteral("C:\\Photos\\b.jpg")));
}

// The first field of /proc/loadavg is the one-minute load average.
double loadAverage()
{
    return readText(QStringLiteral("/proc/loadavg")).section(u' ', 0, 0).toDouble();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The window is at least 5 s: "2" or a non-numeric argument both become 5.
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    QStringList levels;
    for (int i = 2; i < argc; ++i)
        levels << QString::fromLocal8Bit(argv[i]);
    if (levels.isEmpty())
        levels << QStringLiteral("Normal");
    // Kernel clock ticks per second, used to turn the utime and stime ticks into milliseconds.
    const double ticksPerSecond = double(::sysconf(_SC_CLK_TCK));

    std::printf("idle headless instance, complete catalogue of 2 rows, measured for %d s\n", seconds);
    for (const QString &level : levels) {
        // Each level gets a fresh installation, so one level's catalogue and settings do not carry
        // into the next.
        test::Installation inst;
        if (!inst.isValid() || !prepare(inst, level)) {
            std::fprintf(stderr, "cannot prepare the installation: %s\n", qPrintable(inst.error()));
            return 1;
        }
        QProcess vantor;
        vantor.setStandardOutputFile(QProcess::nullDevice());
        vantor.setStandardErrorFile(QProcess::nullDevice());
        vantor.start(kBinary, {QStringLiteral("--home"), inst.programFolder(), QStringLiteral("--headless")});
        if (!vantor.waitForStarted()) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(kBinary));
            return 1;
        }
        // Idle: both rows complete and verified. The first folder-scan tick comes within a minute.
        QElapsedTimer waited;
        waited.start();
        // Polls twice a second until both rows are complete and none are waiting, giving up after
        // 180 s.
        while (!(status(inst.programFolder(), QStringLiteral("complete")) == u"2"
                 && status(inst.programFolder(), QStringLiteral("waiting")) == u"0")) {
            if (waited.elapsed() > 180000) {
                std::fprintf(stderr, "the instance did not complete its rows\n");
                return 1;
            }
            QThread::msleep(500);
        }
        QThread::sleep(10);   // the last answers and writes settle
        const QString settings = inst.programFolder() + QStringLiteral("/vantor.ini");
        // The settings file's modification time is kept to report whether the idle instance
        // rewrote it during the window.
        const QDateTime settingsBefore = QFileInfo(settings).lastModified();
        const double load = loadAverage();
        const Sample before = sample(vantor.processId());
        QThread::sleep(unsigned(seconds));
        const Sample after = sample(vantor.processId());
        // Rates are per minute: 300 switches over 60 s give 300/min, and 6 ticks at 100 ticks/s
        // give 60 ms CPU/min.
        const double minutes = seconds / 60.0;
        std::printf("%-16s %6.1f wake-ups/min  %6.1f ms CPU/min  %6.1f MB resident  %5d threads  "
                    "%7.0f bytes written/min  settings rewritten: %s  (load %.2f)\n",
                    qPrintable(level), double(after.switches - before.switches) / minutes,
                    double(after.cpuTicks - before.cpuTicks) * 1000.0 / ticksPerSecond / minutes,
                    double(after.rssKb) / 1024.0, after.threads, double(after.bytesWritten - before.bytesWritten) / minutes,
                    QFileInfo(settings).lastModified() != settingsBefore ? "yes" : "no", load);
        std::fflush(stdout);
        // The instance is asked to terminate and given up to 30 s before the next level starts its
        // own.
        vantor.terminate();
        vantor.waitForFinished(30000);
    }
    return 0;
}
