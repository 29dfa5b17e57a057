// A pass killed outright, and a catalogue that another process holds locked: the real program
// over a real SQLite catalogue and real files.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace vantor::test {
namespace {

// True while the completion pass is half done: some rows have fingerprints, some not yet.
bool midPass(const FaultRig &rig)
{
    const int done = rig.fingerprinted();
    return done > 0 && rig.incomplete() > 0;
}

TEST(FaultInjection, KillNineMidPassThenASecondPassCompletesEveryRow)
{
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPassWork());

    auto vantor = rig.start();
    ASSERT_TRUE(vantor->started());
    const bool caught = vantor->waitUntil([&] { return midPass(rig); }, 90000);
    vantor->signal(SIGKILL);
    const RunResult killed = vantor->finish();
    ASSERT_TRUE(caught) << "the pass ended before it could be killed: " << qPrintable(killed.describe());
    Note(QStringLiteral("killed with kill -9: %1 rows, %2 fingerprinted, %3 still lacking data")
             .arg(rig.count(QStringLiteral("1 = 1"))).arg(rig.fingerprinted()).arg(rig.incomplete()));
    rig.checkRowsSound(QStringLiteral("after kill -9"));

    const RunResult second = rig.runOnce();
    Note(QStringLiteral("second pass: exit status %1 after %2 s").arg(second.exitCode).arg(second.seconds, 0, 'f', 1));
    EXPECT_TRUE(second.finished && !second.crashed) << qPrintable(second.describe());
    EXPECT_EQ(second.exitCode, 0) << qPrintable(second.describe());
    ExpectSummaryLine(second, QStringLiteral("second pass"));
    EXPECT_EQ(second.summaryCount(QStringLiteral("left")), 0);
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the second pass"), {}));
}

// The host (here an sqlite3 client) holds the catalogue with an exclusive transaction. A lock is
// routine: the program waits for it, for about a minute, and neither gives up as at a broken
// start-up (status 1) nor asks the user to email support.
struct LockCase {
    const char *name;
    bool fromTheStart;      // held before the program starts, or taken in the middle of the pass
    int holdMs;             // released after this long, well within the minute
};

void PrintTo(const LockCase &c, std::ostream *os) { *os << c.name; }

class HeldCatalogue : public ::testing::TestWithParam<LockCase> {};

TEST_P(HeldCatalogue, ProgramWaitsAndCompletesOnceTheLockIsReleased)
{
    const LockCase c = GetParam();
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPassWork());

    std::unique_ptr<SqliteLockHolder> lock;
    if (c.fromTheStart) {
        lock = std::make_unique<SqliteLockHolder>(rig.sqliteFile());
        ASSERT_TRUE(lock->isHeld()) << qPrintable(lock->error());
    }
    auto vantor = rig.start();
    ASSERT_TRUE(vantor->started());
    if (!c.fromTheStart) {
        const bool caught = vantor->waitUntil([&] { return midPass(rig); }, 90000);
        if (caught) {
            lock = std::make_unique<SqliteLockHolder>(rig.sqliteFile());
            ASSERT_TRUE(lock->isHeld()) << qPrintable(lock->error());
        }
        ASSERT_TRUE(caught) << "the pass ended before the lock could be taken: " << qPrintable(vantor->finish().describe());
    }
    Note(QStringLiteral("%1: catalogue locked by another process for %2 ms").arg(QLatin1String(c.name)).arg(c.holdMs));
    // Not a timing check: the program may wait as long as it likes, it only must not end now.
    vantor->waitUntil([] { return false; }, c.holdMs);
    const bool endedWhileLocked = !vantor->running();
    lock->release();
    const RunResult run = vantor->finish();
    Note(QStringLiteral("%1: %2 while locked; exit status %3 after %4 s")
             .arg(QLatin1String(c.name), endedWhileLocked ? QStringLiteral("ended") : QStringLiteral("waited"))
             .arg(run.exitCode).arg(run.seconds, 0, 'f', 1));

    EXPECT_NE(run.exitCode, 1) << "a locked catalogue is not a start-up failure\n" << qPrintable(run.describe());
    EXPECT_FALSE((run.out + run.err).contains(QStringLiteral("please email"), Qt::CaseInsensitive))
        << "a lock is routine; the user is not sent to support\n" << qPrintable(run.describe());
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    ExpectSummaryLine(run, QString::fromLatin1(c.name));
    EXPECT_TRUE(rig.checkCatalogue(QString::fromLatin1(c.name), {}));
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, HeldCatalogue,
                         ::testing::Values(LockCase{"LockedAtStart", true, 8000},
                                           LockCase{"LockedMidPass", false, 8000}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::test
