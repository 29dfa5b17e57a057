// The scanners of two machines run at the same time against one PostgreSQL catalogue. Each
// machine has its own program folder and drive table: its drive C is a folder of its own,
// labelled after the machine, and holds C:\Photos with the same names as the other machine's but
// other pictures. Both reach one network share, S: labelled "SHARE", holding the same files.
// Afterwards the catalogue holds exactly one row per file of each machine and of the share, with
// that file's own fingerprints, and the two runs together completed every row once.
#include "fault/FaultEnvironment.h"
#include "fault/FaultRig.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace vantor::test {
namespace {

const QString kShareLabel = QStringLiteral("SHARE");
const QStringList kPictures = {QStringLiteral("photo.jpg"), QStringLiteral("other.jpg"), QStringLiteral("grey.jpg"),
                               QStringLiteral("odd.jpg"),   QStringLiteral("photo_half.jpg"),
                               QStringLiteral("photo_q55.jpg")};

// `count` pictures named photo<n>.jpg in the host folder `folder`, the fixtures taken in turn from
// `first` on: two machines given different `first` hold different files under the same names.
bool writePictures(const QString &folder, int count, int first)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile in(QStringLiteral(VANTOR_SOURCE_DIR "/tests/fixtures/media/") + kPictures[(first + i) % kPictures.size()]);
        QFile out(folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            return false;
        const QByteArray bytes = in.readAll();
        if (out.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// One file the catalogue must hold: where it is on this machine and the row that names it.
struct ExpectedFile {
    QString hostPath;
    QString drive;
    QString volume;
    QString folder;   // filefolder: "\Photos\"
    QString name;
};

// One machine: a Pellix installation of its own whose drive C is labelled `label`, scanning
// C:\Photos and the share.
struct Machine {
    Machine(const QString &label, const QString &shareRoot)
        : rig(FaultRigOptions{{QStringLiteral(".jpg"), QStringLiteral(".dat")},
                              {},
                              {QStringLiteral("C:\\Photos"), QStringLiteral("S:\\Shared")},
                              label,
                              {QStringLiteral("S - remote - ") + shareRoot + QStringLiteral(" - ") + kShareLabel}}),
          label(label), photosDir(rig.installation().driveRoot() + QStringLiteral("/Photos"))
    {
    }
    QString photos() const { return photosDir; }

    FaultRig rig;
    QString label;
    QString photosDir;
};

QList<ExpectedFile> filesOf(const QString &hostFolder, const QString &drive, const QString &volume,
                            const QString &winFolder)
{
    QList<ExpectedFile> files;
    for (const QString &name : QDir(hostFolder).entryList(QDir::Files, QDir::Name))
        files.append({hostFolder + u'/' + name, drive, volume, winFolder, name});
    return files;
}

struct SharedSetup {
    QTemporaryDir shareDir;
    std::unique_ptr<OwnPgServer> server;
    std::unique_ptr<PgCatalogue> catalogue;
    std::array<std::unique_ptr<Machine>, 2> machines;

    QString shareFolder() const { return shareDir.path() + QStringLiteral("/Shared"); }
    QList<ExpectedFile> expected() const
    {
        QList<ExpectedFile> files = filesOf(shareFolder(), QStringLiteral("S"), kShareLabel, QStringLiteral("\\Shared\\"));
        for (const auto &m : machines)
            files += filesOf(m->photos(), QStringLiteral("C"), m->label, QStringLiteral("\\Photos\\"));
        return files;
    }
};

// Both machines, their files and the catalogue on a server of the test's own; "" when all is
// ready, else what failed.
QString prepare(SharedSetup &s, int picturesEach, int sharedPictures)
{
    s.server = std::make_unique<OwnPgServer>();
    if (!s.server->isValid())
        return s.server->error();
    s.catalogue = std::make_unique<PgCatalogue>(s.server->server());
    if (!s.catalogue->isValid())
        return s.catalogue->error();
    const QStringList labels = {QStringLiteral("MACHINE-A"), QStringLiteral("MACHINE-B")};
    for (int i = 0; i < 2; ++i) {
        s.machines[i] = std::make_unique<Machine>(labels[i], s.shareDir.path());
        FaultRig &rig = s.machines[i]->rig;
        if (!rig.isValid())
            return rig.error();
        if (!rig.usePostgres(s.catalogue.get()) || !writePictures(s.machines[i]->photos(), picturesEach, i))
            return QStringLiteral("cannot set up ") + labels[i];
    }
    if (!writePictures(s.shareFolder(), sharedPictures, 2))
        return QStringLiteral("cannot write the share's pictures");
    QFile data(s.shareFolder() + QStringLiteral("/big.dat"));
    if (!data.open(QIODevice::WriteOnly) || !data.resize(qint64(32) << 20))
        return QStringLiteral("cannot write the share's data file");
    return QString();
}

// Both programs started together and run to their end.
std::array<RunResult, 2> runBoth(const SharedSetup &s)
{
    auto a = s.machines[0]->rig.start();
    auto b = s.machines[1]->rig.start();
    std::array<RunResult, 2> runs{a->finish(180000), b->finish(180000)};
    for (int i = 0; i < 2; ++i) {
        Note(QStringLiteral("%1: exit status %2 after %3 s; %4")
                 .arg(s.machines[i]->label).arg(runs[i].exitCode).arg(runs[i].seconds, 0, 'f', 1)
                 .arg(runs[i].summaryLine()));
        EXPECT_TRUE(runs[i].finished && !runs[i].crashed) << qPrintable(runs[i].describe());
        EXPECT_EQ(runs[i].exitCode, 0) << qPrintable(runs[i].describe());
        ExpectSummaryLine(runs[i], s.machines[i]->label);
        EXPECT_EQ(runs[i].summaryCount(QStringLiteral("removed")), 0) << qPrintable(runs[i].summaryLine());
        EXPECT_EQ(runs[i].summaryCount(QStringLiteral("failed")), 0) << qPrintable(runs[i].summaryLine());
    }
    return runs;
}

int sumOf(const std::array<RunResult, 2> &runs, const QString &word)
{
    return runs[0].summaryCount(word).value_or(-1) + runs[1].summaryCount(word).value_or(-1);
}

// One row per FolderAndFileTag, one row per expected file (and no other), holding that file's
// own fingerprints, every row complete. `today`: every row also confirmed today.
void checkShared(const SharedSetup &s, const QString &context, bool today)
{
    const FaultRig &rig = s.machines[0]->rig;
    QString out, error;
    ASSERT_TRUE(rig.catalogue().query(
        QStringLiteral("select Drive, coalesce(Volume, ''), filefolder, FileName, FolderAndFileTag, "
                       "coalesce(crc32, ''), coalesce(md5, ''), coalesce(scandate, '') from filedata;"),
        &out, &error))
        << qPrintable(error);
    QHash<QString, QStringList> byPlace;   // drive|volume|folder|name -> crc32, md5, scandate
    QHash<QString, int> tags;
    int rows = 0;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList c = line.split(u'|');
        ASSERT_EQ(c.size(), 8) << qPrintable(line);
        ++rows;
        EXPECT_EQ(++tags[c[4]], 1) << qPrintable(context) << ": FolderAndFileTag " << qPrintable(c[4]) << " has more than one row";
        const QString place = QStringList{c[0], c[1], c[2], c[3]}.join(u'|');
        EXPECT_FALSE(byPlace.contains(place)) << qPrintable(context) << ": two rows for " << qPrintable(place);
        byPlace.insert(place, {c[5], c[6], c[7]});
    }
    const QList<ExpectedFile> files = s.expected();
    EXPECT_EQ(rows, files.size()) << qPrintable(context) << ": rows that belong to no file";
    const QString todayText = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (const ExpectedFile &f : files) {
        const QString place = QStringList{f.drive, f.volume, f.folder, f.name}.join(u'|');
        const auto row = byPlace.constFind(place);
        if (row == byPlace.constEnd()) {
            ADD_FAILURE() << qPrintable(context) << ": no row for " << qPrintable(place);
            continue;
        }
        const auto digests = rig.digestsOf(f.hostPath);
        ASSERT_TRUE(digests.has_value()) << qPrintable(f.hostPath);
        EXPECT_EQ((*row)[0].toUInt(nullptr, 16), digests->crc32.toUInt(nullptr, 16))
            << qPrintable(context) << ": crc32 of " << qPrintable(place) << " is not its file's";
        EXPECT_EQ((*row)[1].toLower().toStdString(), digests->md5.toStdString())
            << qPrintable(context) << ": md5 of " << qPrintable(place) << " is not its file's";
        if (today) {
            EXPECT_EQ((*row)[2].toStdString(), todayText.toStdString())
                << qPrintable(context) << ": " << qPrintable(place) << " was not confirmed";
        }
    }
    EXPECT_EQ(rig.incomplete(), 0) << qPrintable(context);
    Note(QStringLiteral("%1: %2 rows for %3 files").arg(context).arg(rows).arg(files.size()));
}

TEST(SharedCatalogue, TwoScannersAtOnceKeepTheirOwnRowsAddTheShareOnceAndCompleteEachRowOnce)
{
    SharedSetup s;
    const QString problem = prepare(s, 60, 120);
    ASSERT_TRUE(problem.isEmpty()) << qPrintable(problem);
    const int files = int(s.expected().size());

    // First discovery and completion, side by side.
    const auto first = runBoth(s);
    checkShared(s, QStringLiteral("after the first runs"), false);
    EXPECT_EQ(sumOf(first, QStringLiteral("added")), files) << "a file was added twice or not at all";
    EXPECT_EQ(sumOf(first, QStringLiteral("completed")), files) << "a row was completed twice or not at all";

    // A day later every row is verified again: each scanner confirms its own rows and the
    // share's, and removes none of the other machine's rows of the same names.
    ASSERT_TRUE(s.catalogue->exec(QStringLiteral("update filedata set scandate = '2000-01-01';")));
    const auto second = runBoth(s);
    checkShared(s, QStringLiteral("after the verifying runs"), true);
    EXPECT_EQ(sumOf(second, QStringLiteral("added")), 0);
}

TEST(SharedCatalogue, ServerRefusingItsLocksLeavesOneScannerWorkingAloneWithOneLogLine)
{
    SharedSetup s;
    const QString problem = prepare(s, 12, 12);
    ASSERT_TRUE(problem.isEmpty()) << qPrintable(problem);
    // The administrator withholds the lock functions from every role.
    const QString revoke = QStringLiteral(
        "revoke execute on function pg_advisory_xact_lock(integer, integer), pg_try_advisory_xact_lock(integer, integer), "
        "pg_try_advisory_lock(integer, integer), pg_advisory_unlock(integer, integer) from public;");
    QString error;
    ASSERT_TRUE(s.catalogue->execAsAdministrator(revoke, &error)) << qPrintable(error);

    const RunResult run = s.machines[0]->rig.runOnce();
    Note(QStringLiteral("locks refused: exit status %1; %2").arg(run.exitCode).arg(run.summaryLine()));
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.describe());
    EXPECT_EQ(run.summaryCount(QStringLiteral("failed")), 0) << qPrintable(run.summaryLine());
    EXPECT_EQ(run.out.count(QStringLiteral("Catalogue locks refused by the server")), 1) << qPrintable(run.describe());
    EXPECT_EQ(s.machines[0]->rig.incomplete(), 0);
    const int own = int(filesOf(s.machines[0]->photos(), {}, {}, {}).size() + filesOf(s.shareFolder(), {}, {}, {}).size());
    EXPECT_EQ(s.machines[0]->rig.count(QStringLiteral("1 = 1")), own);
}

}  // namespace
}  // namespace vantor::test
