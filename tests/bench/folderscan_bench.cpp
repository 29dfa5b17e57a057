// The folder scan's speed on a real catalogue and a real folder tree:
//   1. the first discovery pass over a tree of FILES files in FOLDERS folders, in files per
//      second (the scan runs back to back, without the minute between ticks);
//   2. a pass over every folder of the unchanged tree, walking each as --once does;
//   3. a later visit of an unchanged folder of BIG files (count query and file list only).
// Runs on the SQLite catalogue of a temporary installation, and on PostgreSQL as well when the
// test server's settings (VANTOR_TEST_PG_*) are set. Prints the time one commit takes on the
// catalogue, since the pass commits its new rows in slices of up to 200 ms; and the processor
// time per file (target at most 100 us), for the wall time also waits for the catalogue's disk.
// Runs on the real clock, on which the scan measures its slices.
// Usage: bench_folderscan [FILES [FOLDERS [BIG]]]   (defaults 100000 1000 10000)
#include "support/FakeProcesses.h"
#include "support/CatalogueTarget.h"
#include "support/Installation.h"
#include "catalogue/Catalogue.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "config/WorkerContext.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/DriveTable.h"
#include "platform/Env.h"
#include "platform/FileLayer.h"
#include "platform/MessageBoxes.h"
#include "platform/WindowActions.h"
#include "platform/probe/ImageProbe.h"
#include "scan/FolderScan.h"
#include "support/ScriptedMessageBoxes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace vantor;

namespace {

bool makeFiles(const QString &hostFolder, int count)
{
    if (!QDir().mkpath(hostFolder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile f(hostFolder + QStringLiteral("/img%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly) || f.write("0123456789") != 10)
            return false;
    }
    return true;
}

double cpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 rowCount(CatalogueConnection &connection)
{
    return connection.run([&] {
        QSqlQuery q(connection.database());
        return q.exec(QStringLiteral("select count(*) from filedata")) && q.next() ? q.value(0).toLongLong() : -1;
    });
}

// Milliseconds one small transaction takes: begin, one row, commit (the row is removed again).
double commitMs(Catalogue &catalogue)
{
    constexpr int kRounds = 10;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i) {
        CatalogRecord row;
        row.set(u"FolderAndFileTag", QStringLiteral("commit-probe"));
        catalogue.beginBatch();
        (void)catalogue.insert(row);
        (void)catalogue.commitBatch();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / kRounds;
    (void)catalogue.DeleteCatalogRecord(QStringLiteral("commit-probe"));
    return ms;
}

void run(const char *engineName, const Env &env, HostSettings &host, qint64 expected, int big)
{
    RunState state;
    state.LoadingSettings = false;
    ScannerControls controls;
    StatusLine status;
    LogBox log;
    CatalogueConnection connection(env, host, log);
    if (!connection.ConnectDatabase()) {
        std::fprintf(stderr, "%s: cannot connect: %s\n", engineName, qPrintable(log.text()));
        return;
    }
    Catalogue catalogue(connection);
    ImageProbe probe(env.files);
    QTimer tmrTASKS;
    WindowActions window;
    FolderScan scan(WorkerContext{env, state, controls, status, log, host, window}, catalogue, probe, tmrTASKS);
    controls.lstFILETYPESLIST.addItem(QStringLiteral("Photos,.jpg"));
    controls.lstFILETYPES.addItem(QStringLiteral(".jpg"));
    controls.lstFILETYPES.setSelected(0, true);
    controls.chkSCANTASKS.setValue(1);
    controls.chkDISCOVERFOLDERS.setValue(1);
    state.OkToScan = true;

    std::printf("%s: one commit takes %.1f ms\n", engineName, commitMs(catalogue));
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    const FolderScan::Step step = scan.runAllFoldersOnce();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const qint64 rows = rowCount(connection);
    std::printf("%s: first pass: %lld rows of %lld files in %.2f s = %.0f files/s (target >= 10000)%s\n", engineName,
                static_cast<long long>(rows), static_cast<long long>(expected), seconds, double(rows) / seconds,
                step == FolderScan::Step::Scanned && rows == expected ? "" : "  [INCOMPLETE]");
    std::printf("%s:   processor time %.2f s (%.0f files/s, %.1f us per file, target <= 100); the rest is waiting "
                "for the catalogue's disk\n",
                engineName, cpu, double(rows) / cpu, cpu * 1e6 / double(std::max<qint64>(1, rows)));

    // --once walks every folder, unchanged or not: what that costs on the tree just catalogued.
    timer.restart();
    const double againCpuBefore = cpuSeconds();
    const FolderScan::Step again = scan.runAllFoldersOnce();
    std::printf("%s: a pass over every folder of the unchanged tree (as --once walks it): %.2f s, processor time "
                "%.2f s, %lld rows after it%s\n",
                engineName, double(timer.nsecsElapsed()) / 1e9, cpuSeconds() - againCpuBefore,
                static_cast<long long>(rowCount(connection)), again == FolderScan::Step::Scanned ? "" : "  [INCOMPLETE]");

    std::vector<double> visits;
    constexpr int kVisits = 7;
    const double visitCpuBefore = cpuSeconds();
    for (int i = 0; i < kVisits; ++i) {
        state.ScanFolders = {QStringLiteral("C:\\Big\\")};
        timer.restart();
        scan.scanNextFolder();
        visits.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double visitCpuMs = (cpuSeconds() - visitCpuBefore) * 1000 / kVisits;
    std::sort(visits.begin(), visits.end());
    std::printf("%s: unchanged folder of %d files: median %.1f ms, best %.1f ms, worst %.1f ms, processor time "
                "%.1f ms per visit (target < 50)\n",
                engineName, big, visits[visits.size() / 2], visits.front(), visits.back(), visitCpuMs);
    if (rowCount(connection) != rows)
        std::printf("%s:   [the visits changed the catalogue]\n", engineName);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int folders = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    const int big = argc > 3 ? std::max(1, atoi(argv[3])) : 10000;

    test::Installation inst;
    if (!inst.isValid()) {
        std::fprintf(stderr, "cannot build the installation: %s\n", qPrintable(inst.error()));
        return 1;
    }
    std::printf("building %d files in %d folders and a folder of %d files...\n", files, folders, big);
    std::fflush(stdout);
    for (int d = 0; d < folders; ++d) {
        const int inFolder = files / folders + (d < files % folders ? 1 : 0);
        if (!makeFiles(inst.hostPath(QStringLiteral("C:\\Tree\\f%1").arg(d, 4, 10, QLatin1Char('0'))), inFolder)) {
            std::fprintf(stderr, "cannot write the tree\n");
            return 1;
        }
    }
    if (!makeFiles(inst.hostPath(QStringLiteral("C:\\Big")), big)) {
        std::fprintf(stderr, "cannot write the big folder\n");
        return 1;
    }
    inst.writeFile(test::Installation::databasePath() + QStringLiteral("bench.tsk"),
                   "Folder -1] Local C:\\Tree\\\"\r\nFolder -2] Local C:\\Big\\\"\r\n");

    // The real clock: the scan measures its slices of work on it.
    SystemClock clock;
    ScriptedMessageBoxes boxes;
    test::FakeProcesses processes;
    DriveTable drives(inst.programFolder());
    FileLayer fileLayer(drives);
    const Env env{inst.programFolder(), clock, boxes, processes, fileLayer};
    const qint64 expected = qint64(files) + big;

    HostSettings host;
    host.LikeWildcard = QStringLiteral("%");
    for (const test::Engine engine : {test::Engine::Sqlite, test::Engine::PostgreSql}) {
        test::CatalogueTarget target;
        if (target.prepare(engine, host)) {
            run(test::EngineText(engine), env, host, expected, big);
        } else if (!target.error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", test::EngineText(engine), qPrintable(target.error));
            return 1;
        }
    }
    return 0;
}
