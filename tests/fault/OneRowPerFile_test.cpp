// Exactly one current row per file: files rewritten, grown, touched, renamed and deleted between
// and during passes of the real program, and two program folders scanning one file catalogue at
// the same moment. After each pass that saw the changes, every file has one row with its own
// values, and no row is left for a file that is gone.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <array>

namespace vantor::test {
namespace {

QByteArray Fixture(const QString &name)
{
    QFile f(QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Photo(int i)
{
    return QStringLiteral("photos/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
}

// Moves the file's modification time on by `seconds`, its bytes unchanged.
bool Touch(const QString &hostPath, int seconds)
{
    QFile f(hostPath);
    return f.open(QIODevice::ReadWrite)
        && f.setFileTime(f.fileTime(QFileDevice::FileModificationTime).addSecs(seconds), QFileDevice::FileModificationTime);
}

RunResult ExpectCleanPass(const FaultRig &rig, const QString &context)
{
    const RunResult run = rig.runOnce();
    Note(QStringLiteral("%1: exit status %2 after %3 s; %4")
             .arg(context).arg(run.exitCode).arg(run.seconds, 0, 'f', 1).arg(run.summaryLine()));
    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    ExpectSummaryLine(run, context);
    return run;
}

TEST(FaultInjection, FilesChangedBetweenAndDuringPassesKeepOneRowEach)
{
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPassWork());
    ExpectCleanPass(rig, QStringLiteral("first pass"));
    ASSERT_TRUE(rig.checkCatalogue(QStringLiteral("after the first pass"), {}));

    // Between passes: three pictures edited (other bytes), two touched, one renamed, one deleted.
    const QByteArray edited = Fixture(QStringLiteral("grey.jpg"));
    for (int i : {0, 1, 2})
        ASSERT_TRUE(rig.rewrite(Photo(i), edited + QByteArray::number(i)));
    for (int i : {3, 4})
        ASSERT_TRUE(Touch(rig.treeRoot() + u'/' + Photo(i), 10));
    ASSERT_TRUE(QFile::rename(rig.treeRoot() + u'/' + Photo(5), rig.treeRoot() + QStringLiteral("/photos/renamed.jpg")));
    ASSERT_TRUE(QFile::remove(rig.treeRoot() + u'/' + Photo(6)));
    const RunResult second = ExpectCleanPass(rig, QStringLiteral("pass after the edits"));
    EXPECT_EQ(second.summaryCount(QStringLiteral("replaced")), 5) << qPrintable(second.summaryLine());
    EXPECT_EQ(second.summaryCount(QStringLiteral("added")), 1) << qPrintable(second.summaryLine());
    EXPECT_EQ(second.summaryCount(QStringLiteral("removed")), 2) << qPrintable(second.summaryLine());
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the pass that saw the edits"), {}));

    // During a pass: pictures edited and touched while the program reads the tree. The large data
    // files, touched first, give the pass its length (their rows are replaced and read again).
    for (const QString &file : rig.expectedFiles()) {
        if (file.endsWith(QStringLiteral(".dat"))) {
            ASSERT_TRUE(Touch(file, 30));
        }
    }
    auto vantor = rig.start();
    ASSERT_TRUE(vantor->started());
    const bool midPass = vantor->waitUntil([&] { return rig.fingerprinted() > 0 && rig.incomplete() > 0; }, 60000);
    for (int i : {7, 8, 9})
        ASSERT_TRUE(rig.rewrite(Photo(i), edited + QByteArray("during") + QByteArray::number(i)));
    ASSERT_TRUE(Touch(rig.treeRoot() + u'/' + Photo(10), 20));
    const RunResult during = vantor->finish();
    Note(QStringLiteral("pass with edits during it (%1): exit status %2; %3")
             .arg(midPass ? QStringLiteral("made mid-pass") : QStringLiteral("made after the pass"))
             .arg(during.exitCode).arg(during.summaryLine()));
    EXPECT_TRUE(during.finished && !during.crashed) << qPrintable(during.describe());
    EXPECT_EQ(during.exitCode, 0) << qPrintable(during.describe());

    ExpectCleanPass(rig, QStringLiteral("pass after the edits during a pass"));
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the pass following the edits during a pass"), {}));
}

// Two program folders of one installation run --once at the same moment over its one file
// catalogue: every file gets exactly one row, complete, and neither run fails.
TEST(FaultInjection, TwoProgramFoldersOnOneFileCatalogueAddEachFileOnce)
{
    FaultRig rig;
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("photos"), 1500));
    const QString second = rig.addProgramFolder(QStringLiteral("Vantor2"));
    ASSERT_FALSE(second.isEmpty());

    auto a = rig.start();
    auto b = rig.start({}, second);
    std::array<RunResult, 2> runs{a->finish(180000), b->finish(180000)};
    for (const RunResult &run : runs) {
        Note(QStringLiteral("exit status %1 after %2 s; %3").arg(run.exitCode).arg(run.seconds, 0, 'f', 1).arg(run.summaryLine()));
        EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    }
    EXPECT_EQ(runs[0].summaryCount(QStringLiteral("added")).value_or(0) + runs[1].summaryCount(QStringLiteral("added")).value_or(0), 1500);
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after two scanners at once"), {}));
}

}  // namespace
}  // namespace vantor::test
