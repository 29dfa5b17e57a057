// Rows the null-data pass has to pass over: files that cannot be checked, rows without a tag,
// and set-aside rows by the tens of thousands, none of which may cost a row its place or hold
// up the rows behind it.
#include "NullDataRig.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace vantor;
using namespace vantor::test;

namespace {

class NullDataSetAside : public ::testing::TestWithParam<Engine> {};

// Runs a statement on the pass's own connection; "" or the error.
QString execSql(Rig &rig, const QString &sql)
{
    return rig.sql(sql);
}

// The rows of the catalogue, counted by a condition.
qint64 countRows(Rig &rig, const QString &condition)
{
    const QStringList count = rig.lines(QStringLiteral("select count(*) from filedata where ") + condition);
    return count.size() == 1 ? count.first().toLongLong() : -1;
}

// Adds `count` local scanned rows in one statement: drive `drive`, folder "\Bulk\", names
// "<n>.<extension>", tags "bulk<n>", of type `type`, confirmed on `scandate`, with the given
// fingerprint.
QString addBulk(Rig &rig, int count, const QString &drive, const QString &extension, const QString &type,
                const QString &scandate, bool fingerprinted)
{
    const QString fingerprint = fingerprinted ? QStringLiteral("'00000000', '%1'").arg(QStringLiteral("0").repeated(32))
                                              : QStringLiteral("null, null");
    const QString sql =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "insert into filedata (Source, scandate, filetag, foldertag, FolderAndFileTag, Drive, islocal, "
                       "filefolder, FileName, FileType, crc32, md5) "
                       "select 'Scanned', '%2', 'f' || i, 'bulk', 'bulk' || i, '%3', 'Y', '\\Bulk\\', "
                       "i || '.%4', '%5', %6 from n")
            .arg(count)
            .arg(scandate, drive, extension, type, fingerprint);
    return execSql(rig, sql);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Engines, NullDataSetAside, ::testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

// Past 65,535 rows PostgreSQL would refuse a statement that names every row passed over; and
// one row passed over per tick would keep newer rows waiting for days.
TEST_P(NullDataSetAside, NewRowIsReachedPastTensOfThousandsOfRowsPassedOver)
{
    const struct Case {
        const char *name;
        const char *drive, *extension, *type;
        const QString &scandate;
        bool fingerprinted;
    } cases[] = {
        // Fingerprinted music whose name gives no music data: nothing more can be measured.
        // Confirmed today, so that only completion meets them.
        {"flac music", "C", "flac", "Music", kToday, true},
        // An unplugged disk: its files can be neither checked nor measured.
        {"unplugged disk", "Q", "jpg", "Photos", kYesterday, false},
    };
    constexpr int kRows = 70000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(GetParam());
        SKIP_UNLESS_READY(rig);
        ASSERT_EQ(addBulk(rig, kRows, QLatin1String(c.drive), QLatin1String(c.extension), QLatin1String(c.type),
                          c.scandate, c.fingerprinted),
                  QString());
        const QString photo = rig.add(NewRow("\\New\\", "photo.jpg", "Photos"), fixture("photo.jpg"));

        ASSERT_NO_FATAL_FAILURE(rig.ticks(3));

        const auto r = rig.row(photo);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->value(u"Height").toInt(), 240);
        EXPECT_EQ(r->text(u"scandate"), kToday);
        EXPECT_EQ(countRows(rig, QStringLiteral("foldertag = 'bulk' and scandate = '%1' and crc32 %2")
                                     .arg(c.scandate, c.fingerprinted ? "is not null" : "is null")),
                  kRows);

        // The command-line run reads on from its own cursors, and reaches a row behind them too.
        const QString later = rig.add(NewRow("\\New\\", "later.jpg", "Photos"), fixture("photo.jpg"));
        const NullDataPass::Summary s = rig.pass.runUntilDone();
        EXPECT_EQ(s.completed, 1);
        EXPECT_EQ(rig.row(later)->value(u"Height").toInt(), 240);
    }
}

TEST_P(NullDataSetAside, RowsWithoutTagDoNotStallVerification)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    // Never confirmed, so first in line; no file, so a look-up would find them gone.
    const QString writeTag = QStringLiteral("update filedata set FolderAndFileTag = %1 where FileName = '%2'");
    rig.add(NewRow("\\T\\", "null.jpg").dated(QVariant()).completed());
    rig.add(NewRow("\\T\\", "empty.jpg").dated(QVariant()).completed());
    ASSERT_EQ(execSql(rig, writeTag.arg(QStringLiteral("null"), QStringLiteral("null.jpg"))), QString());
    ASSERT_EQ(execSql(rig, writeTag.arg(QStringLiteral("''"), QStringLiteral("empty.jpg"))), QString());
    const QStringList present = {
        rig.add(NewRow("\\T\\", "a.jpg").completed(), QByteArray("a")),
        rig.add(NewRow("\\T\\", "b.jpg").completed(), QByteArray("b")),
    };

    ASSERT_NO_FATAL_FAILURE(rig.ticks(4));

    for (const QString &tag : present)
        EXPECT_EQ(rig.row(tag)->text(u"scandate"), kToday);
    EXPECT_EQ(countRows(rig, QStringLiteral("filename in ('null.jpg', 'empty.jpg') and scandate is null")), 2);

    // A run ends, and leaves them too.
    rig.clock.advanceSecs(24 * 3600);
    const NullDataPass::Summary s = rig.pass.runUntilDone();
    EXPECT_EQ(s.confirmed, 2);
    EXPECT_EQ(s.deleted, 0);
    EXPECT_EQ(countRows(rig, QStringLiteral("filename in ('null.jpg', 'empty.jpg')")), 2);
}

// A file that cannot be checked is not a vanished file: a folder whose look-up fails (here a
// symbolic link that leads back to itself: "Too many levels of symbolic links") keeps its rows
// untouched, logged once for the folder, and they are taken again another day.
TEST_P(NullDataSetAside, FilesThatCannotBeCheckedKeepTheirRows)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const QStringList tags = {
        rig.add(NewRow("\\Loop\\", "a.jpg", "Photos"), fixture("photo.jpg")),
        rig.add(NewRow("\\Loop\\", "b.jpg", "Photos").completed(), fixture("photo.jpg")),
    };
    const QList<qint32> ids = {rig.row(tags[0])->id(), rig.row(tags[1])->id()};
    const QString folder = rig.inst.hostPath(QStringLiteral("C:\\Loop"));
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".saved")));
    ASSERT_TRUE(QFile::link(folder, folder));

    ASSERT_NO_FATAL_FAILURE(rig.ticks(3));
    const NullDataPass::Summary s = rig.pass.runUntilDone();

    EXPECT_EQ(s.deleted, 0);
    for (const QString &tag : tags) {
        const auto r = rig.row(tag);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text(u"scandate"), kYesterday);
    }
    EXPECT_TRUE(rig.row(tags[0])->isNull(u"crc32"));
    const QString logText = rig.log.text();
    EXPECT_EQ(logText.count(QStringLiteral("C:\\Loop\\")), 1) << logText.toStdString();
    EXPECT_TRUE(logText.contains(QStringLiteral("symbolic links"))) << logText.toStdString();

    // Repaired, the files are confirmed and completed the next day in the rows they had.
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".saved"), folder));
    rig.clock.advanceSecs(24 * 3600);
    const QString tomorrow = rig.clock.todayText();
    ASSERT_NO_FATAL_FAILURE(rig.ticks(3));
    for (int i = 0; i < 2; ++i) {
        const auto r = rig.row(tags[i]);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->id(), ids[i]);
        EXPECT_EQ(r->text(u"scandate"), tomorrow);
        EXPECT_FALSE(r->isNull(u"crc32"));
    }
}

// A row passed over day after day (its folder cannot be checked) never hides the other rows of
// its date from verification, in whatever order the engine keeps them: here the row before it
// was rewritten after it was added, so a server keeps that row's new version behind it.
TEST_P(NullDataSetAside, ARowPassedOverDailyHidesNoRowOfItsDate)
{
    Rig rig(GetParam());
    SKIP_UNLESS_READY(rig);
    const QString before = rig.add(NewRow("\\T\\", "a.jpg").completed(), QByteArray("a"));
    rig.add(NewRow("\\Loop\\", "p.jpg").completed(), QByteArray("p"));
    const QString after = rig.add(NewRow("\\T\\", "b.jpg").completed(), QByteArray("b"));
    ASSERT_EQ(execSql(rig, QStringLiteral("update filedata set FileSize = FileSize + 0 where FileName = 'a.jpg'")),
              QString());
    const QString folder = rig.inst.hostPath(QStringLiteral("C:\\Loop"));
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".saved")));
    ASSERT_TRUE(QFile::link(folder, folder));

    for (int day = 0; day < 2; ++day) {
        SCOPED_TRACE(day);
        ASSERT_NO_FATAL_FAILURE(rig.ticks(4));
        for (const QString &tag : {before, after})
            EXPECT_EQ(rig.row(tag)->text(u"scandate"), rig.clock.todayText());
        EXPECT_EQ(countRows(rig, QStringLiteral("FileName = 'p.jpg' and scandate = '%1'").arg(kYesterday)), 1);
        rig.clock.advanceSecs(24 * 3600);
    }
}
