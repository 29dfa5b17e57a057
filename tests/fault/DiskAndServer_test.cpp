// The catalogue's storage fails under the program: a full file system under the SQLite file, and
// a PostgreSQL server stopped in the middle of the pass (started again, or left stopped).
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace vantor::test {
namespace {

bool midPass(const FaultRig &rig)
{
    const int done = rig.fingerprinted();
    return done > 0 && rig.incomplete() > 0;
}

// Moves the catalogue folder's files (the catalogue and the task file) onto `mount`, which is
// mounted over that very folder, so that the installation's paths stay as they are.
bool catalogueOnto(FaultRig &rig, std::unique_ptr<TmpfsMount> &mount, int kilobytes, QString *error)
{
    const QString folder = rig.dataFolder();
    QHash<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + name);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        files.insert(name, f.readAll());
    }
    mount = std::make_unique<TmpfsMount>(folder, kilobytes);
    if (!mount->isValid()) {
        *error = mount->error();
        return false;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile f(folder + it.key());
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size()) {
            *error = folder + it.key() + QStringLiteral(": cannot be written to the small file system");
            return false;
        }
    }
    return true;
}

TEST(FaultInjection, FullDiskUnderTheCatalogueEndsWithWorkLeftUndoneAndTheCatalogueIntact)
{
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("photos"), 150));
    ASSERT_TRUE(rig.addDataFiles(QStringLiteral("data"), 20, 64 * 1024));
    // Never skipped: without root there is no small file system, and that is a failure to see.
    ASSERT_TRUE(RunningAsRoot()) << "the full-disk case mounts a tmpfs and must run as root";
    std::unique_ptr<TmpfsMount> mount;
    QString error;
    ASSERT_TRUE(catalogueOnto(rig, mount, 1024, &error)) << qPrintable(error);
    ASSERT_TRUE(mount->fillUntil(64));
    Note(QStringLiteral("catalogue on a tmpfs with %1 KB free").arg(mount->freeBytes() / 1024));

    const RunResult run = rig.runOnce();
    Note(QStringLiteral("disk full: exit status %1 after %2 s; %3 rows, %4 fingerprinted")
             .arg(run.exitCode).arg(run.seconds, 0, 'f', 1)
             .arg(rig.count(QStringLiteral("1 = 1"))).arg(rig.fingerprinted()));
    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    EXPECT_EQ(run.exitCode, 4) << "a full disk leaves work undone\n" << qPrintable(run.describe());
    ExpectSummaryLine(run, QStringLiteral("disk full"));
    EXPECT_GT(run.summaryCount(QStringLiteral("failed")).value_or(0), 0) << qPrintable(run.summaryLine());
    EXPECT_TRUE(rig.checkRowsSound(QStringLiteral("disk full")));

    // Room again: the same catalogue takes the rest of the work.
    ASSERT_TRUE(QFile::remove(rig.dataFolder() + QStringLiteral("filler.bin")));
    const RunResult again = rig.runOnce();
    Note(QStringLiteral("room again: exit status %1 after %2 s").arg(again.exitCode).arg(again.seconds, 0, 'f', 1));
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.describe());
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the disk had room again"), {}));
}

// The server goes away while the pass runs. Brought back within the program's reconnect time,
// the run completes as if nothing had happened; left stopped, the run ends after its bounded
// retries with status 4 and says how much is left.
struct ServerCase {
    const char *name;
    int restartAfterMs;   // -1: left stopped until the program has ended
};

void PrintTo(const ServerCase &c, std::ostream *os) { *os << c.name; }

class StoppedServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(StoppedServer, PassOutcomeMatchesWhatWasDone)
{
    const ServerCase c = GetParam();
    OwnPgServer server;
    ASSERT_TRUE(server.isValid()) << qPrintable(server.error());
    PgCatalogue catalogue(server.server());
    ASSERT_TRUE(catalogue.isValid()) << qPrintable(catalogue.error());
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.usePostgres(&catalogue));
    ASSERT_TRUE(rig.addPassWork());

    auto vantor = rig.start();
    ASSERT_TRUE(vantor->started());
    const bool caught = vantor->waitUntil([&] { return midPass(rig); }, 90000);
    ASSERT_TRUE(caught) << "the pass ended before the server could be stopped: " << qPrintable(vantor->finish().describe());
    const int doneBefore = rig.fingerprinted();
    ASSERT_TRUE(server.stop()) << qPrintable(server.error());
    Note(QStringLiteral("%1: server stopped with %2 rows fingerprinted").arg(QLatin1String(c.name)).arg(doneBefore));

    if (c.restartAfterMs >= 0) {
        vantor->waitUntil([] { return false; }, c.restartAfterMs);
        ASSERT_TRUE(server.restart()) << qPrintable(server.error());
        Note(QStringLiteral("%1: server started again after %2 ms; the program had %3")
                 .arg(QLatin1String(c.name)).arg(c.restartAfterMs)
                 .arg(vantor->running() ? QStringLiteral("not ended") : QStringLiteral("already ended")));
    }
    const RunResult run = vantor->finish(180000);
    if (c.restartAfterMs < 0) {
        ASSERT_TRUE(server.restart()) << qPrintable(server.error());
    }
    Note(QStringLiteral("%1: exit status %2 after %3 s").arg(QLatin1String(c.name)).arg(run.exitCode).arg(run.seconds, 0, 'f', 1));
    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    ExpectSummaryLine(run, QString::fromLatin1(c.name));

    if (c.restartAfterMs >= 0) {
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
        EXPECT_TRUE(rig.checkCatalogue(QString::fromLatin1(c.name), {}));
    } else {
        EXPECT_EQ(run.exitCode, 4) << "a server that stays away leaves work undone\n" << qPrintable(run.describe());
        // Rows are left; the program may not be able to count them without its server ("?").
        const QString left = run.summaryText(QStringLiteral("left"));
        EXPECT_TRUE(left == u"?" || left.toInt() > 0) << "left " << qPrintable(left) << " in: " << qPrintable(run.summaryLine());
        EXPECT_TRUE(rig.checkCatalogue(QString::fromLatin1(c.name), {true, false}));
        EXPECT_GE(rig.fingerprinted(), doneBefore) << "rows finished before the stop were lost";
    }
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, StoppedServer,
                         ::testing::Values(ServerCase{"RestartedWithinTheRetries", 4000},
                                           ServerCase{"LeftStopped", -1}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::test
