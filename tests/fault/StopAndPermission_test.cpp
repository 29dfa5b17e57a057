// A stop request in the middle of a file of gigabytes, and a folder that an ordinary user can
// list but not enter at the daily verification.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QDate>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>

namespace vantor::test {
namespace {

// The IDs of the rows that have both fingerprints.
QSet<qint64> fingerprintedRows(const FaultRig &rig)
{
    QSet<qint64> ids;
    for (const CatalogueRow &row : rig.rows())
        if (row.crc32 && row.md5)
            ids.insert(row.id);
    return ids;
}

TEST(FaultInjection, TermSignalDuringALargeFileEndsSoonWithFinishedRowsKept)
{
    // The folder scan takes the task folders from the last one up, so the pictures get the
    // first rows and the pass usually has finished some before it reaches the large file (the
    // order is not promised; the count is printed).
    FaultRigOptions options;
    options.taskFolders = {QStringLiteral("big"), QStringLiteral("photos")};
    FaultRig rig(options);
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    constexpr int kPictures = 40;
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("photos"), kPictures));
    const QString big = QStringLiteral("big/large.dat");
    ASSERT_TRUE(rig.addSparseFile(big, qint64(6) << 30));

    auto vantor = rig.start();
    ASSERT_TRUE(vantor->started());
    const QString bigPath = rig.treeRoot() + u'/' + big;
    const bool reading = vantor->waitUntil([&] { return vantor->hasOpen(bigPath); }, 90000);
    ASSERT_TRUE(reading) << "the program never opened the large file: " << qPrintable(vantor->finish().describe());
    // The file may be read ahead while other rows are still being completed: give those a
    // moment to be written, as long as the large file is still being read.
    vantor->waitUntil([&] { return rig.fingerprinted() >= kPictures || !vantor->hasOpen(bigPath); }, 5000);
    ASSERT_TRUE(vantor->hasOpen(bigPath)) << "the large file was read to its end before the signal could be sent";
    const QSet<qint64> before = fingerprintedRows(rig);
    const qint64 signalledAtMs = vantor->elapsedMs();
    vantor->signal(SIGTERM);
    const RunResult run = vantor->finish();
    const double afterSignal = run.seconds - double(signalledAtMs) / 1000.0;
    Note(QStringLiteral("SIGTERM while reading the 6 GB file, with %1 rows written; the program ended %2 s later "
                        "with exit status %3")
             .arg(before.size()).arg(afterSignal, 0, 'f', 2).arg(run.exitCode));

    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    EXPECT_LT(afterSignal, 10.0) << "a stop waits for no file to be read to its end";
    EXPECT_EQ(run.exitCode, 4) << "a run stopped early leaves work undone\n" << qPrintable(run.describe());
    ExpectSummaryLine(run, QStringLiteral("stopped by SIGTERM"));
    const int left = rig.incomplete();
    EXPECT_GT(left, 0) << "the large file cannot have been finished";
    EXPECT_EQ(run.summaryCount(QStringLiteral("left")), left) << qPrintable(run.summaryLine());
    EXPECT_EQ(run.summaryCount(QStringLiteral("failed")), 0) << "a stopped read is no failure: " << qPrintable(run.summaryLine());
    const QSet<qint64> after = fingerprintedRows(rig);
    EXPECT_TRUE(after.contains(before)) << "rows finished before the signal lost their fingerprints";
    // The pictures come before the large file in the pass and take milliseconds: they were
    // finished (if perhaps not yet committed) long before the signal, and must be written.
    const int pictures = rig.count(QStringLiteral("FileName like 'photo%' and crc32 is not null and md5 is not null"));
    Note(QStringLiteral("after the run: %1 of %2 pictures have their fingerprints").arg(pictures).arg(kPictures));
    EXPECT_EQ(pictures, kPictures) << "rows finished before the stop were not written";
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after SIGTERM"), {true, false}));
}

// Running as an ordinary user, a folder of mode 0644 can be listed but its files cannot be
// checked. At the daily verification its rows are kept (and tried another day), while the rows
// of a readable folder are confirmed as usual.
TEST(FaultInjection, RowsOfAFolderThatCannotBeEnteredSurviveTheDailyVerification)
{
    FaultRigOptions options;
    options.taskFolders = {QStringLiteral("open"), QStringLiteral("shut")};
    FaultRig rig(options);
    ASSERT_TRUE(rig.isValid()) << qPrintable(rig.error());
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("open"), 10));
    ASSERT_TRUE(rig.addPhotos(QStringLiteral("shut"), 10));

    const RunResult first = rig.runOnce();
    ASSERT_EQ(first.exitCode, 0) << qPrintable(first.describe());
    ASSERT_TRUE(rig.checkCatalogue(QStringLiteral("after the first pass"), {}));

    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QString error, out;
    ASSERT_TRUE(rig.catalogue().query(QStringLiteral("update filedata set scandate = '%1';").arg(yesterday), &out, &error))
        << qPrintable(error);

    // As root a mode changes nothing, so the run is made as an unprivileged user who owns the
    // installation; a user who is not root already is one.
    const QString user = RunningAsRoot() ? UnprivilegedUser() : QString();
    if (!user.isEmpty()) {
        ASSERT_TRUE(GiveTo(rig.installation().root(), user, &error)) << qPrintable(error);
    }
    const QString shut = rig.treeRoot() + QStringLiteral("/shut");
    ASSERT_TRUE(QFile::setPermissions(shut, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const RunResult run = rig.runOnce(user);
    QFile::setPermissions(shut, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);

    const int shutRows = rig.count(QStringLiteral("filefolder like '%shut%'"));
    const int confirmed = rig.count(QStringLiteral("filefolder like '%open%' and scandate = '%1'").arg(today));
    Note(QStringLiteral("verification as %1: exit status %2; %3 of 10 rows of the closed folder kept, "
                        "%4 of 10 rows of the open folder confirmed today")
             .arg(user.isEmpty() ? QStringLiteral("this user") : user).arg(run.exitCode).arg(shutRows).arg(confirmed));
    EXPECT_TRUE(run.finished && !run.crashed) << qPrintable(run.describe());
    // Files that cannot be checked now are not "everything done".
    EXPECT_EQ(run.exitCode, 5) << qPrintable(run.describe());
    ExpectSummaryLine(run, QStringLiteral("verification as an ordinary user"));
    EXPECT_GT(run.summaryCount(QStringLiteral("unreadable")), 0) << qPrintable(run.summaryLine());
    EXPECT_EQ(run.summaryCount(QStringLiteral("removed")), 0) << qPrintable(run.summaryLine());
    EXPECT_EQ(confirmed, 10) << "the daily verification did not run\n" << qPrintable(run.describe());
    EXPECT_EQ(shutRows, 10) << "rows of files that could not be checked were deleted\n" << qPrintable(run.describe());
    EXPECT_TRUE(rig.checkCatalogue(QStringLiteral("after the verification"), {}));
}

}  // namespace
}  // namespace vantor::test
