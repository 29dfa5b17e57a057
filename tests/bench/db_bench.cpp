// Catalogue speed on real catalogues: adding rows as the folder scan does (one prepared
// statement, one transaction per folder of new files), and the statements that run per file and
// per folder on a large catalogue. Prints its figures; targets: at least 50,000 added rows per
// second on SQLite, under 1 ms for a look-up or a folder count on 1,000,000 rows.
// Then the statements of a timer tick (the gate's check that the verification selection opens,
// folder count, look-up, first row to verify, first row to complete, delete, update), each as
// its median on the large catalogue (target under 5 ms), and how many ticks of the null-data
// pass, and how many steps of its command-line run, reach a row that can be completed behind
// 100,000 rows that cannot (fingerprinted ".flac" files typed Music); target: a few.
//   bench_db [catalogue rows=1000000] [added rows=100000] [ACCESS|POSTGRESQL]
// PostgreSQL is measured as well when VANTOR_TEST_PG_HOST is set (see scripts/pg-test-server.sh).
#include "catalogue/CatalogueWorld.h"
#include "catalogue/NullDataRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sys/resource.h>

using namespace vantor;
using namespace vantor::test;

namespace {

constexpr int kRowsPerFolder = 500;

QString folderOf(qint64 i)
{
    return QStringLiteral("\\Photos\\%1\\").arg(i / kRowsPerFolder);
}

CatalogRecord rowFor(qint64 i)
{
    return CatalogueWorld::newRow(QStringLiteral("n%1").arg(i, 31, 10, QLatin1Char('0')), QStringLiteral("C"),
                                  QStringLiteral("\\Added\\%1\\").arg(i / kRowsPerFolder),
                                  QStringLiteral("IMG_%1.jpg").arg(i));
}

// The bulk of the large catalogue, written by the engine itself: rows that are complete, spread
// over folders of kRowsPerFolder files.
QString fillStatement(const QString &engine, qint64 from, qint64 to, const QString &scandate = QStringLiteral("2025-12-01"))
{
    const QString columns = QStringLiteral(
        "insert into filedata (Source, scandate, islocal, Drive, filefolder, FileName, basename, basefilter, filedate, "
        "FileSize, diskspace, Media, Volume, filetag, foldertag, FolderAndFileTag, FileType, crc32, md5, Height, "
        "Width, average_r, average_g, average_b, Pattern) ");
    if (engine == u"POSTGRESQL")
        return columns
            + QStringLiteral("select 'Scanned', '2025-12-01', 'Y', 'C', '\\Photos\\' || (i / %1) || '\\', 'IMG_' || i || "
                             "'.jpg', 'IMG_' || i, 'img_' || i, timestamp '2025-12-01 10:00:00', 1000 + i, 4096, "
                             "'FIXED', 'DATA', 'f' || lpad(i::text, 31, '0'), 'd' || lpad((i / %1)::text, 31, '0'), "
                             "'t' || lpad(i::text, 31, '0'), 'Photos', '00000000', "
                             "'d41d8cd98f00b204e9800998ecf8427e', 100, 100, 1.0, 2.0, 3.0, 'p' "
                             "from generate_series(%2, %3) as i")
                  .arg(kRowsPerFolder)
                  .arg(from)
                  .arg(to - 1)
                  .replace(QStringLiteral("'Scanned', '2025-12-01'"), QStringLiteral("'Scanned', '%1'").arg(scandate));
    return QStringLiteral("with recursive n(i) as (select %2 union all select i + 1 from n where i < %3) ").arg(from).arg(to - 1)
        + columns
        + QStringLiteral("select 'Scanned', '2025-12-01', 'Y', 'C', '\\Photos\\' || (i / %1) || '\\', 'IMG_' || i || "
                         "'.jpg', 'IMG_' || i, 'img_' || i, '2025-12-01T10:00:00.000', 1000 + i, 4096, 'FIXED', "
                         "'DATA', printf('f%031d', i), printf('d%031d', i / %1), printf('t%031d', i), 'Photos', "
                         "'00000000', 'd41d8cd98f00b204e9800998ecf8427e', 100, 100, 1.0, 2.0, 3.0, 'p' from n")
              .arg(kRowsPerFolder)
              .replace(QStringLiteral("'Scanned', '2025-12-01'"), QStringLiteral("'Scanned', '%1'").arg(scandate));
}

// `count` rows that no measurement can complete: fingerprinted ".flac" files typed Music, whose
// music data no tag reader here gives, confirmed on `scandate`.
QString incompletableStatement(const QString &engine, qint64 count, const QString &scandate)
{
    const QString select = QStringLiteral(
        "select 'Scanned', '%1', 'Y', 'C', '\\Songs\\', 'song' || i || '.flac', 'song' || i, 'song', 'FIXED', "
        "'DATA', 'fs' || i, 'songs', 'ts' || i, 'Music', '00000000', 'd41d8cd98f00b204e9800998ecf8427e' ")
                               .arg(scandate);
    const QString insert = QStringLiteral(
        "insert into filedata (Source, scandate, islocal, Drive, filefolder, FileName, basename, basefilter, Media, "
        "Volume, filetag, foldertag, FolderAndFileTag, FileType, crc32, md5) ");
    if (engine == u"POSTGRESQL")
        return insert + select + QStringLiteral("from generate_series(1, %1) as i").arg(count);
    return QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ").arg(count)
        + insert + select + QStringLiteral("from n");
}

// The median of `runs` timings of `step(i)`, in ms.
template <typename Step>
double medianMs(int runs, Step step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

QString fillTag(qint64 n)
{
    return QStringLiteral("t%1").arg(n, 31, 10, QLatin1Char('0'));
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Processor time of this thread: on a machine shared with other work the wall-clock figures
// vary with the load, this one much less.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void tickStatements(const QString &engine, CatalogueWorld &w, qint64 fillRows);

// Adds rows with the statement prepared once: one transaction per folder of new files, then all
// rows in one transaction, and for comparison one transaction per row. The rows are made before
// the clock runs (the folder scan makes them from the files); the figures are the catalogue's
// own cost. Returns how many rows were added, or -1 when an insert failed.
qint64 addRows(const QString &engine, Catalogue &c, qint64 addedRows)
{
    qint64 next = 0;
    for (const qint64 batch : {qint64(kRowsPerFolder), addedRows}) {
        const qint64 end = next + addedRows / 2;
        qint64 wallNs = 0;
        double processorMs = 0;
        QVector<CatalogRecord> rows;
        for (qint64 start = next; start < end; start += kRowsPerFolder) {
            rows.clear();
            for (qint64 i = start; i < std::min(end, start + kRowsPerFolder); ++i)
                rows.append(rowFor(i));
            QElapsedTimer t;
            t.start();
            const double cpuStart = cpuMs();
            for (qint64 k = 0; k < rows.size(); ++k) {
                const qint64 i = start + k;
                if ((i - next) % batch == 0)
                    c.beginBatch();
                if (const Status inserted = c.insert(rows[k]); !inserted) {
                    std::printf("%-10s insert failed: %s\n", qPrintable(engine), qPrintable(inserted.error()));
                    return -1;
                }
                if ((i - next) % batch == batch - 1 || i == end - 1)
                    (void)c.commitBatch();
            }
            wallNs += t.nsecsElapsed();
            processorMs += cpuMs() - cpuStart;
        }
        const double addMs = wallNs / 1e6;
        const qint64 n = end - next;
        std::printf("%-10s add %lld rows, up to %lld in one transaction: %.0f ms, %.0f rows/s (processor: %.0f ms, "
                    "%.0f rows/s)\n",
                    qPrintable(engine), static_cast<long long>(n), static_cast<long long>(std::min(batch, n)), addMs,
                    n / (addMs / 1000.0), processorMs, n / (processorMs / 1000.0));
        next = end;
    }

    const int single = 300;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < single; ++i) {
        CatalogRecord row = rowFor(next + i);
        (void)c.insert(row);
    }
    const double singleMs = msSince(t);
    std::printf("%-10s add %d rows, one transaction each: %.0f rows/s\n", qPrintable(engine), single,
                single / (singleMs / 1000.0));
    return next + single;
}

// The bulk of the large catalogue, written by the engine itself; false when it failed.
bool fillCatalogue(const QString &engine, CatalogueWorld &w, qint64 fillRows)
{
    QElapsedTimer t;
    t.start();
    for (qint64 from = 0; from < fillRows; from += 250000) {
        const QString failure = w.run(fillStatement(engine, from, std::min(fillRows, from + 250000)));
        if (!failure.isEmpty()) {
            std::printf("%-10s fill failed: %s\n", qPrintable(engine), qPrintable(failure));
            return false;
        }
    }
    w.run(engine == u"POSTGRESQL" ? QStringLiteral("analyze filedata") : QStringLiteral("analyze"));
    const qint64 total = w.scalar(QStringLiteral("select count(*) from filedata")).toLongLong();
    std::printf("%-10s catalogue of %lld rows written in %.0f ms\n", qPrintable(engine), static_cast<long long>(total),
                msSince(t));
    return true;
}

// Look-ups, folder counts and the two selections from the start, on the large catalogue.
void largeCatalogueReads(const QString &engine, Catalogue &c, qint64 fillRows)
{
    QRandomGenerator random(7);
    const int lookups = 5000;
    int found = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < lookups; ++i) {
        const qint64 n = random.bounded(fillRows);
        found += c.findByTag(QStringLiteral("t%1").arg(n, 31, 10, QLatin1Char('0'))).value_or(std::nullopt).has_value();
    }
    std::printf("%-10s look-up by FolderAndFileTag: %.3f ms each (%d of %d found)\n", qPrintable(engine),
                msSince(t) / lookups, found, lookups);

    const int folders = 1000;
    const QStringList photos = {QStringLiteral(".jpg"), QStringLiteral(".jpeg")};
    qint64 counted = 0;
    t.restart();
    for (int i = 0; i < folders; ++i)
        counted += c.countFolderRows(u'C', folderOf(random.bounded(fillRows)), photos).value_or(-1);
    std::printf("%-10s count of one folder (%d rows): %.3f ms each (%.0f rows per folder counted)\n", qPrintable(engine),
                kRowsPerFolder, msSince(t) / folders, double(counted) / folders);

    const int selections = 50;
    t.restart();
    for (int i = 0; i < selections; ++i)
        (void)c.firstToVerify();
    std::printf("%-10s verification selection from the start of the order: %.3f ms each\n", qPrintable(engine),
                msSince(t) / selections);
    t.restart();
    for (int i = 0; i < selections; ++i)
        (void)c.firstToComplete();
    std::printf("%-10s completion selection: %.3f ms each\n", qPrintable(engine), msSince(t) / selections);
}

void bench(const QString &engine, qint64 catalogueRows, qint64 addedRows)
{
    CatalogueWorld w;
    if (!w.setUp(engine == u"POSTGRESQL" ? Engine::PostgreSql : Engine::Sqlite)) {
        std::printf("%-10s skipped: %s\n", qPrintable(engine), qPrintable(w.notReady()));
        return;
    }
    const qint64 added = addRows(engine, *w.catalogue, addedRows);
    if (added < 0)
        return;
    const qint64 fillRows = std::max<qint64>(0, catalogueRows - added);
    if (!fillCatalogue(engine, w, fillRows) || fillRows == 0)
        return;
    largeCatalogueReads(engine, *w.catalogue, fillRows);
    tickStatements(engine, w, fillRows);
}

// The median of each statement a timer tick runs, on the large catalogue.
void tickStatements(const QString &engine, CatalogueWorld &w, qint64 fillRows)
{
    Catalogue &c = *w.catalogue;
    QRandomGenerator random(11);
    const QStringList photos = {QStringLiteral(".jpg"), QStringLiteral(".jpeg")};
    const auto print = [&](const char *what, double ms) {
        std::printf("%-10s tick statement median, %s: %.3f ms\n", qPrintable(engine), what, ms);
    };
    print("gate (verification selection opens)", medianMs(200, [&](int) { (void)c.OpenScanRecordsets(); }));
    print("folder count", medianMs(1000, [&](int) {
              (void)c.countFolderRows(u'C', folderOf(random.bounded(fillRows)), photos);
          }));
    print("look-up by tag", medianMs(2000, [&](int) { (void)c.findByTag(fillTag(random.bounded(fillRows))); }));
    // As the pass reads through a day: each selection from just past the row the last one took.
    VerifyPosition cursor;
    print("first row to verify", medianMs(200, [&](int) {
              if (const std::optional<CatalogRecord> row = c.firstToVerify(cursor).value_or(std::nullopt))
                  cursor = VerifyPosition::of(*row);
          }));
    // The first selection of a day, from the start of the order.
    print("first row to verify at the start of a day", medianMs(20, [&](int) { (void)c.firstToVerify(); }));
    print("first row to complete", medianMs(200, [&](int) { (void)c.firstToComplete(); }));
    // The update and the delete of rows read beforehand (the reading is not timed).
    std::vector<CatalogRecord> rows;
    for (int i = 0; i < 400; ++i) {
        if (auto row = c.findByTag(fillTag(random.bounded(fillRows))).value_or(std::nullopt))
            rows.push_back(*row);
    }
    print("update by ID", medianMs(int(rows.size()), [&](int i) {
              rows[i].set(col::ScanDate, QStringLiteral("2026-01-06"));
              (void)c.update(rows[i]);
          }));
    print("delete by tag", medianMs(int(rows.size()), [&](int i) {
              (void)c.DeleteCatalogRecord(rows[i].text(col::FolderAndFileTag));
          }));

    // The completion selection behind rows it leaves out: each call reads at most its windows.
    w.run(QStringLiteral("update filedata set crc32 = '0', md5 = '0', Height = 1, average_r = 1, Pattern = 'p' "
                         "where crc32 is null"));
    if (const QString failure = w.run(incompletableStatement(engine, 100000, QStringLiteral("2025-12-01")));
        !failure.isEmpty()) {
        std::printf("%-10s adding incompletable rows failed: %s\n", qPrintable(engine), qPrintable(failure));
        return;
    }
    w.run(engine == u"POSTGRESQL" ? QStringLiteral("analyze filedata") : QStringLiteral("analyze"));
    const qint32 firstLeftOut = w.scalar(QStringLiteral("select min(ID) from filedata where FileType = 'Music'")).toInt();
    qint32 passedTo = 0;
    const double callMs = medianMs(50, [&](int) { (void)c.firstToComplete(0, {}, &passedTo); });
    std::printf("%-10s first row to complete behind 100,000 incompletable rows: %.3f ms per call of at most %d "
                "windows of %d rows (%.3f ms per statement); one call passes over %d of them\n",
                qPrintable(engine), callMs, Catalogue::kCompletionWindows, Catalogue::kCompletionWindow,
                callMs / (2 * Catalogue::kCompletionWindows), passedTo - firstLeftOut + 1);
}

// How many ticks of the null-data pass (and steps of its command-line run) reach a row that can
// be completed behind 100,000 rows that cannot, on a catalogue of `catalogueRows` rows.
void ticksBehind(const QString &engine, qint64 catalogueRows)
{
    Rig rig(engine == u"POSTGRESQL" ? Engine::PostgreSql : Engine::Sqlite);
    if (!rig.skipReason.isEmpty()) {
        std::printf("%-10s ticks skipped: %s\n", qPrintable(engine), qPrintable(rig.skipReason));
        return;
    }
    // Complete rows confirmed today, which neither verification nor completion takes.
    for (qint64 from = 0; from < catalogueRows - 100000; from += 250000)
        rig.sql(fillStatement(engine, from, std::min(catalogueRows - 100000, from + 250000), kToday));
    rig.sql(incompletableStatement(engine, 100000, kToday));
    rig.sql(engine == u"POSTGRESQL" ? QStringLiteral("analyze filedata") : QStringLiteral("analyze"));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long rssBefore = usage.ru_maxrss;

    const QString first = rig.add(NewRow("\\New\\", "first.jpg", "Photos"), fixture("photo.jpg"));
    int ticks = 0;
    std::vector<double> tickMs;
    while (ticks < 50 && rig.row(first)->isNull(u"Height")) {
        QElapsedTimer t;
        t.start();
        rig.tick();
        tickMs.push_back(double(t.nsecsElapsed()) / 1e6);
        ++ticks;
    }
    std::sort(tickMs.begin(), tickMs.end());
    std::printf("%-10s background: the completable row behind 100,000 incompletable rows completed at tick %d "
                "(median tick %.1f ms, longest %.1f ms)\n",
                qPrintable(engine), ticks, tickMs[tickMs.size() / 2], tickMs.back());

    const QString second = rig.add(NewRow("\\New\\", "second.jpg", "Photos"), fixture("photo.jpg"));
    rig.seen.clear();
    QElapsedTimer t;
    t.start();
    const NullDataPass::Summary s = rig.pass.runUntilDone();
    const double runMs = msSince(t);
    // Each step of the run ends by clearing the status line.
    const auto steps = std::count(rig.seen.begin(), rig.seen.end(), QString());
    std::printf("%-10s --once: %lld steps, %.0f ms, %d completed, row %s\n", qPrintable(engine),
                static_cast<long long>(steps), runMs, s.completed,
                rig.row(second)->isNull(u"Height") ? "NOT reached" : "completed");
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-10s peak memory grew by %ld KiB over the ticks and the run\n", qPrintable(engine),
                usage.ru_maxrss - rssBefore);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 catalogueRows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const qint64 addedRows = argc > 2 ? std::atoll(argv[2]) : 100000;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    for (const QString &engine : {QStringLiteral("ACCESS"), QStringLiteral("POSTGRESQL")}) {
        if (only.isEmpty() || only == engine) {
            bench(engine, catalogueRows, addedRows);
            ticksBehind(engine, catalogueRows);
        }
    }
    return 0;
}
