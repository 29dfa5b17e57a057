// Background work (headless, no single run) through a catalogue that is locked, hangs, goes away
// and comes back: the real program, asked through its control socket, never restarted.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>

namespace vantor::test {
namespace {

// One value of `vantor --status` ("gate: open" -> "open"); "" when the instance did not answer.
QString statusOf(const FaultRig &rig, const QString &key, RunResult *answer = nullptr)
{
    // Runs a separate client invocation against the already running instance and keeps its whole
    // result, so a caller can report why an expected value never came.
    const RunResult r = rig.ask({QStringLiteral("--status")});
    if (answer)
        *answer = r;
    // The first line that starts with the key and ": " wins; for "gate: open" and key "gate",
    // mid(4 + 2) leaves "open".
    for (const QString &line : r.out.split(u'\n')) {
        if (line.startsWith(key + QStringLiteral(": ")))
            return line.mid(key.size() + 2);
    }
    // An empty string also covers a reply that has no such line, not only a client that got no
    // answer.
    return QString();
}

// Once the gate is open, asks for folder visits (one folder each) until the rows of `files`
// files are all there and complete.
bool scanUntilComplete(RunningVantor &vantor, const FaultRig &rig, int files)
{
    // The catalogue is not counted before the gate opens; up to 60 s are allowed for that.
    if (!vantor.waitUntil([&] { return statusOf(rig, QStringLiteral("gate")) == u"open"; }, 60000))
        return false;
    // Each poll that finds the catalogue short asks for one more visit, so visits keep coming
    // until the total row count equals `files` exactly and no row is incomplete, or 90 s pass.
    return vantor.waitUntil(
        [&] {
            // "1 = 1" is a condition that holds for every row, so this is the total row count;
            // extra rows fail the test just as missing ones do.
            if (rig.count(QStringLiteral("1 = 1")) == files && rig.incomplete() == 0)
                return true;
            rig.ask({QStringLiteral("--scan-now")});
            return false;
        },
        90000);
}

RunResult quit(RunningVantor &vantor, const FaultRig &rig)
{
    // The run result returned after the quit carries the whole output, which the tests search for
    // log lines that must appear an exact number of times.
    rig.ask({QStringLiteral("--quit")});
    return vantor.finish(30000);
}

// Three task folders, so that photos added later under "b" and "c" land in folders the instance is
// already told to visit.
FaultRigOptions threeFolders()
{
    FaultRigOptions options;
    options.taskFolders = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    return options;
}

TEST(FaultInjection, ALockedCatalogueIsWaitedForWhileTheInstanceKeepsAnswering)
{
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("photos"), 6));
    // The lock is taken before the start, so the instance meets a locked catalogue on its very
    // first access.
    SqliteLockHolder lock(rig.sqliteFile());
    ASSERT_TRUE(lock.isHeld()) << qPrintable(lock.error());

    auto vantor = rig.startInBackground();
    ASSERT_TRUE(vantor->started());
    RunResult answer;
    EXPECT_TRUE(vantor->waitUntil(
        [&] { return statusOf(rig, QStringLiteral("status"), &answer) == u"Waiting - Catalogue locked by Pellix"; },
        30000))
        << qPrintable(answer.describe());
    // Every request is answered while the catalogue's thread waits for the lock.
    qint64 slowestMs = 0;
    // Five timed requests while the lock is held; each round trip includes starting the client
    // process, so the figure is an upper bound on the instance's own reply time.
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer roundTrip;
        roundTrip.start();
        EXPECT_EQ(statusOf(rig, QStringLiteral("gate"), &answer), QStringLiteral("Waiting - Catalogue locked by Pellix"))
            << qPrintable(answer.describe());
        slowestMs = std::max(slowestMs, roundTrip.elapsed());
    }
    Note(QStringLiteral("locked catalogue: the slowest of five status requests took %1 ms (the client's start "
                        "included)").arg(slowestMs));
    // Only after the release can the six photos be written, which scanUntilComplete then waits
    // for.
    lock.release();

    EXPECT_TRUE(scanUntilComplete(*vantor, rig, 6));
    const RunResult run = quit(*vantor, rig);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    // Once when the wait starts and once when it ends, however many tries there were between.
    EXPECT_EQ(run.out.count(QStringLiteral("The catalogue is locked by Pellix")), 1) << qPrintable(run.out);
    EXPECT_EQ(run.out.count(QStringLiteral("The catalogue is no longer locked; work goes on")), 1) << qPrintable(run.out);
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the lock"), {}));
}

TEST(FaultInjection, SigtermEndsTheProgramWhileAServerStatementWaitsForALock)
{
    // Uses the shared server named by the environment, and fails rather than skips when it is not
    // configured.
    const std::optional<PgServer> server = PgServer::fromEnvironment();
    ASSERT_TRUE(server) << "the PostgreSQL cases need the test server (VANTOR_TEST_PG_HOST)";
    PgCatalogue catalogue(*server);
    ASSERT_TRUE(catalogue.isValid()) << qPrintable(catalogue.error());
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.usePostgres(&catalogue));
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("photos"), 3));
    auto vantor = rig.startInBackground();
    ASSERT_TRUE(vantor->started());
    // The first three rows are completed before the table lock is taken, so only the later visit
    // meets the lock.
    ASSERT_TRUE(scanUntilComplete(*vantor, rig, 3)) << qPrintable(vantor->finish().describe());

    PgLockHolder lock(catalogue);
    ASSERT_TRUE(lock.isHeld()) << qPrintable(lock.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("data"), 2));
    // Two new files plus a visit request make the instance issue statements against the locked
    // table.
    rig.ask({QStringLiteral("--scan-now")});
    // The visit's statements now wait for the table (up to the server's statement time-out).
    vantor->waitUntil([] { return false; }, 2000);
    RunResult answer;
    statusOf(rig, QStringLiteral("status"), &answer);
    // The status client's exit code 0 shows the instance answered even though one of its
    // statements is stuck.
    EXPECT_EQ(answer.exitCode, 0) << "the instance answers while a statement hangs\n" << qPrintable(answer.describe());

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    vantor->signal(SIGTERM);
    // The program counts as ended if the 20 s wait returns true or the process is no longer
    // running afterwards.
    const bool ended = vantor->waitUntil([] { return false; }, 20000) || !vantor->running();
    const qint64 endMs = sinceSignal.elapsed();
    // By now the process should be gone, so finish only needs a short limit to collect its result.
    const RunResult run = vantor->finish(1000);
    Note(QStringLiteral("SIGTERM during a statement held by a lock: ended after %1 ms").arg(endMs));
    EXPECT_TRUE(ended) << "a statement held by a lock holds the exit\n" << qPrintable(run.describe());
    EXPECT_FALSE(run.crashed) << qPrintable(run.describe());
    // The lock is released before the row check so that the check can read the table.
    lock.release();
    EXPECT_TRUE(rig.checkRowsSound(QStringLiteral("after SIGTERM during a held statement")));
}

TEST(FaultInjection, AServerStoppedAndStartedAgainIsFoundAgainWithoutARestart)
{
    // A private server, since this scenario stops and restarts it and the shared one must stay up.
    OwnPgServer server;
    ASSERT_TRUE(server.isValid()) << qPrintable(server.error());
    PgCatalogue catalogue(server.server());
    ASSERT_TRUE(catalogue.isValid()) << qPrintable(catalogue.error());
    FaultRig rig(threeFolders());
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.usePostgres(&catalogue));
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("a"), 3));
    auto vantor = rig.startInBackground();
    ASSERT_TRUE(vantor->started());
    ASSERT_TRUE(scanUntilComplete(*vantor, rig, 3)) << qPrintable(vantor->finish().describe());

    ASSERT_TRUE(server.stop()) << qPrintable(server.error());
    RunResult answer;
    EXPECT_TRUE(vantor->waitUntil(
        [&] { return statusOf(rig, QStringLiteral("status"), &answer) == u"Waiting - Catalogue out of reach"; }, 30000))
        << qPrintable(answer.describe());
    // Keeps the server down for 5 s more after the instance has reported it out of reach.
    vantor->waitUntil([] { return false; }, 5000);
    ASSERT_TRUE(server.restart()) << qPrintable(server.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("b"), 2));
    // Five rows: three from before the stop and two added while the server was back.
    EXPECT_TRUE(scanUntilComplete(*vantor, rig, 5));

    const RunResult run = quit(*vantor, rig);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    // A single loss and a single recovery are logged, however many reconnect tries fell between
    // them.
    EXPECT_EQ(run.out.count(QStringLiteral("Catalogue connection lost: ")), 1) << qPrintable(run.out);
    EXPECT_EQ(run.out.count(QStringLiteral("Catalogue connection restored; work goes on")), 1) << qPrintable(run.out);
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the server came back"), {}));
}

TEST(FaultInjection, ACatalogueFileRenamedAwayAndBackThenReplacedByACopyIsFollowed)
{
    FaultRig rig(threeFolders());
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("a"), 3));
    auto vantor = rig.startInBackground();
    ASSERT_TRUE(vantor->started());
    ASSERT_TRUE(scanUntilComplete(*vantor, rig, 3)) << qPrintable(vantor->finish().describe());

    const QString file = rig.sqliteFile();
    const QString away = file + QStringLiteral(".away");
    // Renaming the file away makes the catalogue path vanish while the instance is running.
    ASSERT_TRUE(QFile::rename(file, away));
    RunResult answer;
    EXPECT_TRUE(vantor->waitUntil(
        [&] { return statusOf(rig, QStringLiteral("status"), &answer) == u"Waiting - Catalogue out of reach"; }, 30000))
        << qPrintable(answer.describe());
    ASSERT_TRUE(QFile::rename(away, file));
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("b"), 2));
    EXPECT_TRUE(scanUntilComplete(*vantor, rig, 5));

    // Deleted, and a copy put in its place: the copy is the catalogue from now on.
    const QString copy = file + QStringLiteral(".copy");
    // Copy, delete and rename leave a different file at the same path with the same contents.
    ASSERT_TRUE(QFile::copy(file, copy));
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(copy, file));
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("c"), 2));
    EXPECT_TRUE(vantor->waitUntil([&] { return vantor->hasOpen(file); }, 30000));
    // Seven rows: three, then two after the rename back, then two after the replacement.
    EXPECT_TRUE(scanUntilComplete(*vantor, rig, 7));

    const RunResult run = quit(*vantor, rig);
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    // Two losses and two recoveries: one for the rename away and one for the replaced file.
    EXPECT_EQ(run.out.count(QStringLiteral("Catalogue connection lost: ")), 2) << qPrintable(run.out);
    EXPECT_EQ(run.out.count(QStringLiteral("Catalogue connection restored; work goes on")), 2) << qPrintable(run.out);
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the catalogue file came back"), {}));
}

}  // namespace
}  // namespace vantor::test
