// Catalogue speed on real catalogues: adding rows as the folder scan does (one prepared
// statement, one transaction per folder of new files), and the statements that run per file and
// per folder on a large catalogue. Prints its figures; targets: at least 50,000 added rows per
// second on SQLite, under 1 ms for a look-up or a folder count on 1,000,000 rows.
//   bench_db [catalogue rows=1000000] [added rows=100000] [ACCESS|POSTGRESQL]
// PostgreSQL is measured as well when VANTOR_TEST_PG_HOST is set (see scripts/pg-test-server.sh).
#include "catalogue/CatalogueWorld.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <ctime>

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
QString fillStatement(const QString &engine, qint64 from, qint64 to)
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
                  .arg(to - 1);
    return QStringLiteral("with recursive n(i) as (select %2 union all select i + 1 from n where i < %3) ").arg(from).arg(to - 1)
        + columns
        + QStringLiteral("select 'Scanned', '2025-12-01', 'Y', 'C', '\\Photos\\' || (i / %1) || '\\', 'IMG_' || i || "
                         "'.jpg', 'IMG_' || i, 'img_' || i, '2025-12-01T10:00:00.000', 1000 + i, 4096, 'FIXED', "
                         "'DATA', printf('f%031d', i), printf('d%031d', i / %1), printf('t%031d', i), 'Photos', "
                         "'00000000', 'd41d8cd98f00b204e9800998ecf8427e', 100, 100, 1.0, 2.0, 3.0, 'p' from n")
              .arg(kRowsPerFolder);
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

void bench(const QString &engine, qint64 catalogueRows, qint64 addedRows)
{
    CatalogueWorld w;
    if (!w.setUp(engine == u"POSTGRESQL" ? Engine::PostgreSql : Engine::Sqlite)) {
        std::printf("%-10s skipped: %s\n", qPrintable(engine), qPrintable(w.notReady()));
        return;
    }
    Catalogue &c = *w.catalogue;

    // Adding rows with the statement prepared once: one transaction per folder of new files,
    // then all rows in one transaction. The rows are made before the clock runs (the folder
    // scan makes them from the files); the figures are the catalogue's own cost.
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
                    return;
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

    // For comparison: one transaction per row.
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

    // The large catalogue.
    t.restart();
    const qint64 fillRows = std::max<qint64>(0, catalogueRows - addedRows - single);
    for (qint64 from = 0; from < fillRows; from += 250000) {
        const QString failure = w.run(fillStatement(engine, from, std::min(fillRows, from + 250000)));
        if (!failure.isEmpty()) {
            std::printf("%-10s fill failed: %s\n", qPrintable(engine), qPrintable(failure));
            return;
        }
    }
    w.run(engine == u"POSTGRESQL" ? QStringLiteral("analyze filedata") : QStringLiteral("analyze"));
    const qint64 total = w.scalar(QStringLiteral("select count(*) from filedata")).toLongLong();
    std::printf("%-10s catalogue of %lld rows written in %.0f ms\n", qPrintable(engine), static_cast<long long>(total),
                msSince(t));
    if (fillRows == 0)
        return;

    QRandomGenerator random(7);
    const int lookups = 5000;
    int found = 0;
    t.restart();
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
    std::printf("%-10s verification selection: %.3f ms each\n", qPrintable(engine), msSince(t) / selections);
    t.restart();
    for (int i = 0; i < selections; ++i)
        (void)c.firstToComplete();
    std::printf("%-10s completion selection: %.3f ms each\n", qPrintable(engine), msSince(t) / selections);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 catalogueRows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const qint64 addedRows = argc > 2 ? std::atoll(argv[2]) : 100000;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    for (const QString &engine : {QStringLiteral("ACCESS"), QStringLiteral("POSTGRESQL")}) {
        if (only.isEmpty() || only == engine)
            bench(engine, catalogueRows, addedRows);
    }
    return 0;
}
