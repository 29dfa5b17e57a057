#include "scan/FolderScan.h"

#include "platform/FolderWatch.h"

#include "config/FileTypeLists.h"

#include "ScanHarness.h"
#include "platform/probe/ImageProbe.h"
#include "support/RawNames.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vantor;
using test::Engine;

namespace {

struct FolderScanFixture : test::ScanHarness {
    ImageProbe probe{files};
    QTimer tmrTASKS;
    std::unique_ptr<FolderScan> scan;
    bool timerRanDuringWork = false;

    bool start(Engine engine, const QStringList &types = {".jpg", ".gif", ".mp3"})
    {
        if (!open(engine))
            return false;
        selectTypes(types);
        controls.chkSCANTASKS.setValue(1);
        state.OkToScan = true;
        tmrTASKS.setInterval(60000);
        tmrTASKS.start();
        window.saveSettings = [this] {
            ++saves;
            timerRanDuringWork = timerRanDuringWork || tmrTASKS.isActive();
        };
        scan = std::make_unique<FolderScan>(context(), *catalogue, probe, tmrTASKS);
        return true;
    }
    // Ticks until the work list is used up; returns the number of ticks.
    int pass()
    {
        int ticks = 0;
        do {
            scan->tmrTASKS_Timer();
            ++ticks;
        } while (!state.ScanFolders.isEmpty() && ticks < 100);
        return ticks;
    }
    QString write(const QString &winPath, qint64 size = 10)
    {
        return inst.writeFile(winPath, QByteArray(int(size), 'x'));
    }
};

class FolderScanEngines : public testing::TestWithParam<Engine> {};

}  // namespace

TEST(FolderScan, SelectedTypesGiveTheListingPatternsAndTheCountedEndings)
{
    const struct { QStringList types; const char *patterns; } cases[] = {
        {{".jpg", ".gif"}, "*.jpg;*.gif"},
        {{".mp3"}, "*.mp3"},
        {{}, ""},
    };
    for (const auto &c : cases) {
        const FolderQuery q = BuildFolderQuery(c.types);
        EXPECT_EQ(q.patternList, QString::fromUtf8(c.patterns));
        EXPECT_EQ(q.extensions, c.types);
    }
}

TEST(FolderScan, FileTypeAndSizeColumns)
{
    const QStringList list = {"Photos,.jpg", "Pictures,.jpg", "Music,.mp3", "broken.gif"};
    const struct { const char *name, *type; } types[] = {
        {"a.jpg", "Photos"}, {"a.b.mp3", "Music"}, {"a.JPG", "Photos"}, {"noext", "Photos"}, {"a.gif", ""}, {"a.txt", ""},
    };
    for (const auto &c : types) {
        const QString type = FileTypeOf(QString::fromUtf8(c.name), list);
        EXPECT_EQ(type, QString::fromUtf8(c.type)) << c.name;
        EXPECT_FALSE(type.isNull()) << c.name;
    }

    const struct { qint64 bytes; qint32 stored; } sizes[] = {
        {0, 0}, {-1, 0}, {2147483647, 2147483647}, {2147483648LL, 2147483647}, {5LL << 30, 2147483647},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(SizeColumnValue(c.bytes), c.stored) << c.bytes;
}

TEST_P(FolderScanEngines, DiscoversNewFilesAndWeedsVanishedOnes)
{
    FolderScanFixture f;
    if (!f.start(GetParam()))
        GTEST_SKIP() << "no test server";
    f.controls.chkDISCOVERFOLDERS.setValue(1);
    f.writeTask(QStringLiteral("photos.tsk"), {"C:\\Photos"});
    f.writeTask(QStringLiteral("music.tsk"), {"C:\\Music\\"});
    f.write("C:\\Photos\\a.jpg", 100);
    f.write("C:\\Photos\\b.GIF", 200);
    f.write("C:\\Photos\\c.txt");
    f.write("C:\\Photos\\tn_a.jpg");
    f.write("C:\\Photos\\.hidden.jpg");
    f.write("C:\\Photos\\O'Brien [1].jpg");
    f.write("C:\\Photos\\new\nline.jpg");
    // A name that is not UTF-8 cannot be named in a row again; it is left out.
    const QByteArray badName = QFile::encodeName(f.inst.hostPath("C:\\Photos\\")) + "/bad\xff.jpg";
    ::close(::open(badName.constData(), O_CREAT | O_WRONLY, 0644));
    // A sparse file of 3 GiB does not fit the 32-bit size column.
    QFile big(f.write("C:\\Photos\\big.jpg"));
    ASSERT_TRUE(big.resize(3LL << 30));
    f.write("C:\\Photos\\Trip\\d.jpg");
    f.write("C:\\Music\\e.mp3");
    f.write("C:\\Music\\f.wma");
    f.write("C:\\Music\\O'Neil [live]\\g.mp3");

    // Task folders first, discovered folders behind them; scanned from the end.
    EXPECT_EQ(f.pass(), 4);
    const QStringList expected = {
        "\\Music\\O'Neil [live]\\|g.mp3", "\\Music\\|e.mp3",        "\\Photos\\Trip\\|d.jpg",
        "\\Photos\\|O'Brien [1].jpg",     "\\Photos\\|a.jpg",       "\\Photos\\|b.GIF",
        "\\Photos\\|big.jpg",             "\\Photos\\|new\nline.jpg",
    };
    EXPECT_EQ(f.catalogued(), expected);
    EXPECT_EQ(f.state.CurrentScanFolder, QStringLiteral("C:\\Music\\"));
    EXPECT_EQ(f.saves, 4);
    EXPECT_FALSE(f.timerRanDuringWork);
    EXPECT_TRUE(f.tmrTASKS.isActive());
    EXPECT_TRUE(f.statusTexts.contains(QStringLiteral("Checking for New Files")));
    EXPECT_TRUE(f.statusTexts.contains(QStringLiteral("Found New Files")));
    EXPECT_FALSE(f.statusTexts.contains(QStringLiteral("Weeding")));

    // The identity columns of one row, as the probe describes the file.
    const QString a = QStringLiteral("C:\\Photos\\a.jpg");
    const auto rows = f.query(QStringLiteral(
        "select Source, scandate, filetag, foldertag, FolderAndFileTag, Drive, islocal, Media, Volume, filefolder, "
        "FileName, FileType, basename, basefilter, FileSize, diskspace, crc32 from filedata where FileName = 'a.jpg'"));
    ASSERT_EQ(rows.size(), 1u);
    const QStringList want = {"Scanned", "2026-01-05", f.probe.TagOfFile(a), f.probe.TagOfFolder("C:\\Photos\\"),
                              f.probe.TagOfFolderAndFile(a), "C", "Y",
                              f.probe.DriveTypeOf("C:\\Photos\\").left(10).toUpper(), f.probe.VolumeLabelOf("C:\\Photos\\"),
                              "\\Photos\\", "a.jpg", "Photos", f.probe.BaseNameOf("a.jpg"), f.probe.BaseFilterOf("a.jpg"),
                              "100", QString::number(SizeColumnValue(f.probe.DiskSpaceOf(a))), ""};
    EXPECT_EQ(rows[0], want);
    // An upper-case extension takes the type of its lower-case entry; no row is left without one.
    EXPECT_EQ(f.query("select FileType from filedata where FileName = 'b.GIF'")[0][0], QStringLiteral("Photos"));
    EXPECT_EQ(f.query("select count(*) from filedata where FileType is null")[0][0], QStringLiteral("0"));
    EXPECT_EQ(f.query("select FileType from filedata where FileName = 'g.mp3'")[0][0], QStringLiteral("Music"));
    EXPECT_EQ(f.query("select FileSize from filedata where FileName = 'big.jpg'")[0][0], QStringLiteral("2147483647"));

    // A second pass adds nothing.
    const auto idsBefore = f.query(QStringLiteral("select ID from filedata order by ID"));
    f.pass();
    EXPECT_EQ(f.query(QStringLiteral("select ID from filedata order by ID")), idsBefore);

    // Two files vanish: their rows leave filedata and every task_ table, not tasks_x.
    f.exec(QStringLiteral("create table \"Task_12\" (folderandfiletag varchar(64))"));
    f.exec(QStringLiteral("create table tasks_x (folderandfiletag varchar(64))"));
    for (const char *table : {"task_1", "\"Task_12\"", "tasks_x"})
        f.exec(QStringLiteral("insert into %1 (folderandfiletag) select FolderAndFileTag from filedata")
                   .arg(QString::fromLatin1(table)));
    const QString e = QStringLiteral("C:\\Music\\e.mp3");
    const QString d = QStringLiteral("C:\\Photos\\Trip\\d.jpg");
    const QString goneA = f.probe.TagOfFolderAndFile(e);
    const QString goneD = f.probe.TagOfFolderAndFile(d);
    ASSERT_TRUE(QFile::remove(f.inst.hostPath(e)));
    ASSERT_TRUE(QFile::remove(f.inst.hostPath(d)));
    f.statusTexts.clear();
    f.pass();
    EXPECT_TRUE(f.statusTexts.contains(QStringLiteral("Weeding")));
    QStringList left = expected;
    left.removeAll("\\Music\\|e.mp3");
    left.removeAll("\\Photos\\Trip\\|d.jpg");
    EXPECT_EQ(f.catalogued(), left);
    for (const char *table : {"task_1", "\"Task_12\"", "tasks_x"}) {
        const auto gone = f.query(QStringLiteral("select count(*) from %1 where folderandfiletag in ('%2', '%3')")
                                      .arg(QString::fromLatin1(table), goneA, goneD));
        EXPECT_EQ(gone[0][0], QString::fromLatin1(table == std::string("tasks_x") ? "2" : "0")) << table;
        const auto kept = f.query(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table)));
        EXPECT_EQ(kept[0][0], QString::number(table == std::string("tasks_x") ? 8 : 6)) << table;
    }
    ::unlink(badName.constData());
}

TEST_P(FolderScanEngines, ACatalogueSwitchDuringTheWalkWritesNothingToTheNewCatalogue)
{
    FolderScanFixture f;
    if (!f.start(GetParam()))
        GTEST_SKIP() << "no test server";
    f.writeTask(QStringLiteral("photos.tsk"), {"C:\\Photos"});
    for (const char *name : {"C:\\Photos\\a.jpg", "C:\\Photos\\b.jpg", "C:\\Photos\\c.jpg"})
        f.write(QString::fromLatin1(name));

    // Catalogue B: another file catalogue, or another catalogue on the server.
    const HostSettings a = f.host;
    HostSettings b = a;
    std::unique_ptr<test::PgCatalogue> pgB;
    if (GetParam() == Engine::PostgreSql) {
        pgB = std::make_unique<test::PgCatalogue>(f.pg->server());
        ASSERT_TRUE(pgB->isValid()) << pgB->error().toStdString();
        b.DatabaseUser = pgB->user();
        b.DatabasePassword = pgB->password();
    } else {
        ASSERT_TRUE(f.inst.createCatalogue(QStringLiteral("C:\\Other\\")));
        b.DatabasePath = QStringLiteral("C:\\Other\\");
    }
    const auto switchTo = [&f](const HostSettings &to) {
        f.host = to;
        ASSERT_TRUE(f.connection->ConnectDatabase()) << f.log.text().toStdString();
    };
    // A handler running while the walk lets events run (the rotation, the disc chooser)
    // switches to B as soon as the first new file is found.
    bool switched = false;
    QObject::connect(&f.status, &StatusLine::changed, [&] {
        if (!switched && f.status.text() == u"Found New Files") {
            switched = true;
            switchTo(b);
        }
    });
    f.pass();
    ASSERT_TRUE(switched);
    EXPECT_TRUE(f.catalogued().isEmpty());

    // A's rows are found at the next visit, once each.
    switchTo(a);
    EXPECT_TRUE(f.catalogued().isEmpty());
    f.pass();
    EXPECT_EQ(f.catalogued(), (QStringList{"\\Photos\\|a.jpg", "\\Photos\\|b.jpg", "\\Photos\\|c.jpg"}));
    f.pass();
    EXPECT_EQ(f.query(QStringLiteral("select count(distinct FolderAndFileTag), count(*) from filedata")).at(0),
              (QStringList{"3", "3"}));
    switchTo(b);
    EXPECT_TRUE(f.catalogued().isEmpty());
}

TEST_P(FolderScanEngines, FailedRowIsLoggedAndTheWalkGoesOn)
{
    // A row refused by the catalogue when it is inserted, and (on the server) when the
    // transaction holding it is committed.
    for (const bool atCommit : {false, true}) {
        if (atCommit && GetParam() == Engine::Sqlite)
            continue;
        FolderScanFixture f;
        if (!f.start(GetParam()))
            GTEST_SKIP() << "no test server";
        if (GetParam() == Engine::Sqlite) {
            f.exec(QStringLiteral("create trigger refuse before insert on filedata when new.FileName = 'b.jpg' "
                                  "begin select raise(abort, 'refused'); end"));
        } else {
            f.exec(QStringLiteral("create function refuse() returns trigger as $$ begin if new.filename = 'b.jpg' "
                                  "then raise exception 'refused'; end if; return new; end $$ language plpgsql"));
            f.exec(atCommit ? QStringLiteral("create constraint trigger refuse after insert on filedata deferrable "
                                             "initially deferred for each row execute function refuse()")
                            : QStringLiteral("create trigger refuse before insert on filedata for each row "
                                             "execute function refuse()"));
        }
        f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            f.write(QStringLiteral("C:\\Photos\\") + QString::fromLatin1(name));
        f.pass();
        EXPECT_EQ(f.catalogued(), (QStringList{"\\Photos\\|a.jpg", "\\Photos\\|c.jpg"})) << atCommit;
        // (A row refused at its own implicit commit is reported by the server only after the
        // statement's result; the rows accepted before it are what matters here.)
        if (!atCommit) {
            EXPECT_EQ(f.log.text().count(QStringLiteral("Unable to add C:\\Photos\\b.jpg")), 1);
        }
        // The refused file keeps the counts apart: the next visit tries it again and adds
        // nothing twice.
        f.exec(QStringLiteral("drop trigger refuse") + (GetParam() == Engine::Sqlite ? QString() : QStringLiteral(" on filedata")));
        f.pass();
        EXPECT_EQ(f.catalogued(), (QStringList{"\\Photos\\|a.jpg", "\\Photos\\|b.jpg", "\\Photos\\|c.jpg"}));
    }
}

// A file grown, a file merely touched (same bytes, a new time) and a folder swapped for another of
// the same name: one pass over every folder leaves exactly one row per file, with the file's
// values as they are now, and none of the old files. The old rows leave the task tables too.
TEST_P(FolderScanEngines, APassOverEveryFolderLeavesOneRowPerFileAsItIsNow)
{
    FolderScanFixture f;
    if (!f.start(GetParam()))
        GTEST_SKIP() << "no test server";
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\", "C:\\Music\\"});
    const QString grown = QStringLiteral("C:\\Photos\\grown.jpg");
    const QString touched = QStringLiteral("C:\\Photos\\touched.jpg");
    f.write(grown, 100);
    f.write(touched, 100);
    f.write("C:\\Photos\\same.jpg", 100);
    f.write("C:\\Music\\old.mp3");
    f.write("C:\\Music\\both.mp3");
    ASSERT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    ASSERT_EQ(f.catalogued().size(), 5);
    const QString oldGrown = f.probe.TagOfFolderAndFile(grown);
    const QString oldTouched = f.probe.TagOfFolderAndFile(touched);
    f.exec(QStringLiteral("insert into task_1 (folderandfiletag) values ('%1')").arg(oldGrown));

    QFile file(f.inst.hostPath(grown));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("1234");
    file.close();
    QFile touch(f.inst.hostPath(touched));
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    ASSERT_TRUE(touch.setFileTime(touch.fileTime(QFileDevice::FileModificationTime).addSecs(10),
                                  QFileDevice::FileModificationTime));
    touch.close();
    // The music folder is replaced whole by another of the same name and the same count.
    const QString music = f.inst.hostPath(QStringLiteral("C:\\Music\\"));
    ASSERT_TRUE(QDir(music).removeRecursively());
    f.write("C:\\Music\\new.mp3");
    f.write("C:\\Music\\both.mp3", 50);

    ASSERT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    EXPECT_EQ(f.catalogued(), (QStringList{"\\Music\\|both.mp3", "\\Music\\|new.mp3", "\\Photos\\|grown.jpg",
                                           "\\Photos\\|same.jpg", "\\Photos\\|touched.jpg"}));
    EXPECT_EQ(f.query(QStringLiteral("select FileSize from filedata where FileName = 'grown.jpg'"))[0][0],
              QStringLiteral("104"));
    EXPECT_EQ(f.query(QStringLiteral("select FolderAndFileTag from filedata where FileName = 'touched.jpg'"))[0][0],
              f.probe.TagOfFolderAndFile(touched));
    EXPECT_EQ(f.query(QStringLiteral("select count(*) from filedata where FolderAndFileTag in ('%1', '%2')")
                          .arg(oldGrown, oldTouched))[0][0],
              QStringLiteral("0"));
    EXPECT_EQ(f.query(QStringLiteral("select count(*) from task_1 where folderandfiletag = '%1'").arg(oldGrown))[0][0],
              QStringLiteral("0"));
    EXPECT_EQ(f.scan->totals().replaced, 3);   // grown, touched, and the other both.mp3
    EXPECT_EQ(f.scan->totals().added, 1);      // new.mp3
    EXPECT_EQ(f.scan->totals().removed, 1);    // old.mp3
}

INSTANTIATE_TEST_SUITE_P(Engines, FolderScanEngines, testing::Values(Engine::Sqlite, Engine::PostgreSql), test::EngineName);

// The host's thumbnails never get rows, so they are not counted: a folder holding one thumbnail
// and one deleted file does not count equal. A changed file that makes a folder walked takes the
// place of its old row there too, between two ticks of the background round.
TEST(FolderScan, ThumbnailsAreNotCountedAndChangedFilesAreReplacedByTheRound)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\x.jpg");
    f.write("C:\\Photos\\y.jpg");
    f.pass();
    ASSERT_EQ(f.catalogued(), (QStringList{"\\Photos\\|x.jpg", "\\Photos\\|y.jpg"}));

    ASSERT_TRUE(QFile::remove(f.inst.hostPath(QStringLiteral("C:\\Photos\\x.jpg"))));
    f.write("C:\\Photos\\tn_y.jpg");
    f.pass();
    EXPECT_EQ(f.catalogued(), QStringList{"\\Photos\\|y.jpg"});

    f.write("C:\\Photos\\y.jpg", 20);
    f.write("C:\\Photos\\z.jpg");
    f.pass();
    EXPECT_EQ(f.catalogued(), (QStringList{"\\Photos\\|y.jpg", "\\Photos\\|z.jpg"}));
    EXPECT_EQ(f.query(QStringLiteral("select FileSize from filedata where FileName = 'y.jpg'"))[0][0], QStringLiteral("20"));
}

// A listed file whose size and date cannot be read (a permission, an I/O error) gets no row, and
// is named in the log with its cause, once a day however often its folder is walked; a pass over
// every folder counts it as unreadable.
TEST(FolderScan, AFileThatCannotBeLookedAtIsNamedOnceADay)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\fine.jpg");
    f.write("C:\\Photos\\locked.jpg");
    f.files.failUnder(QStringLiteral("C:\\Photos\\locked.jpg"), QStringLiteral("Permission denied"));
    const QString line = QStringLiteral("Unable to read C:\\Photos\\locked.jpg - Permission denied; it is tried again "
                                        "at the next visit\r\n");
    ASSERT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    EXPECT_EQ(f.catalogued(), QStringList{"\\Photos\\|fine.jpg"});
    EXPECT_EQ(f.scan->totals().unreadable, 1);
    ASSERT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    EXPECT_EQ(f.log.text().count(line), 1) << qPrintable(f.log.text());
    f.clock.advanceSecs(86400);
    ASSERT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    EXPECT_EQ(f.log.text().count(line), 2) << "named again the next day";
}

TEST(FolderScan, CountsDecideWhetherAFolderIsWalked)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\x.jpg");
    f.write("C:\\Photos\\y.jpg");
    f.pass();
    ASSERT_EQ(f.catalogued(), (QStringList{"\\Photos\\|x.jpg", "\\Photos\\|y.jpg"}));

    const struct { const char *remove, *add; QStringList after; } cases[] = {
        // One file swapped for another: same count, the folder is not walked.
        {"C:\\Photos\\x.jpg", "C:\\Photos\\z.jpg", {"\\Photos\\|x.jpg", "\\Photos\\|y.jpg"}},
        // One more file: walked, the new file is added and the vanished one weeded.
        {nullptr, "C:\\Photos\\w.jpg", {"\\Photos\\|w.jpg", "\\Photos\\|y.jpg", "\\Photos\\|z.jpg"}},
        // A file of a type not selected changes nothing.
        {nullptr, "C:\\Photos\\v.wma", {"\\Photos\\|w.jpg", "\\Photos\\|y.jpg", "\\Photos\\|z.jpg"}},
    };
    for (const auto &c : cases) {
        if (c.remove) {
            ASSERT_TRUE(QFile::remove(f.inst.hostPath(QString::fromUtf8(c.remove))));
        }
        f.write(QString::fromUtf8(c.add));
        f.pass();
        EXPECT_EQ(f.catalogued(), c.after) << c.add;
    }
}

// Live changes: a file added to a watched folder of a large task is catalogued at the next tick,
// out of the folder's turn; a rename is caught though the count stays; a flood of changes costs
// no more ticks than visiting each folder once more; past the bound of watches, the round works
// as before.
TEST(FolderScan, AChangeInAWatchedFolderIsVisitedAtTheNextTick)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    FolderWatch watch;
    ASSERT_TRUE(watch.available());
    f.scan->setFolderWatch(&watch);
    QStringList folders;
    for (int i = 0; i < 30; ++i) {
        folders << QStringLiteral("C:\\Photos\\F%1\\").arg(i, 2, 10, QChar(u'0'));
        f.write(folders.last() + QStringLiteral("old.jpg"));
    }
    f.writeTask(QStringLiteral("t.tsk"), folders);
    f.scan->tmrTASKS_Timer();
    ASSERT_EQ(f.state.ScanFolders.size(), 29);
    EXPECT_EQ(watch.watchedCount(), 30);

    // The folder the round would reach last.
    const QString last = f.state.ScanFolders.first();
    const QString resumeAt = f.state.CurrentScanFolder;
    f.write(last + QStringLiteral("new.jpg"));
    f.scan->tmrTASKS_Timer();
    const QString lastRow = last.mid(2) + QStringLiteral("|new.jpg");
    EXPECT_TRUE(f.catalogued().contains(lastRow)) << qPrintable(f.catalogued().join(u' '));
    EXPECT_EQ(f.state.ScanFolders.size(), 28) << "it left the round instead of coming twice";
    EXPECT_EQ(f.state.CurrentScanFolder, resumeAt) << "a visit out of turn is no resume point";

    // A rename keeps the count; the next folder of the round is renamed in, and walked.
    const QString next = f.state.ScanFolders.last();
    ASSERT_TRUE(QFile::rename(f.inst.hostPath(next + QStringLiteral("old.jpg")),
                              f.inst.hostPath(next + QStringLiteral("renamed.jpg"))));
    f.scan->tmrTASKS_Timer();
    EXPECT_TRUE(f.catalogued().contains(next.mid(2) + QStringLiteral("|renamed.jpg")));
    EXPECT_FALSE(f.catalogued().contains(next.mid(2) + QStringLiteral("|old.jpg")));

    // A flood in every folder: each changes many times, each tick still visits one folder.
    for (const QString &folder : folders)
        for (int n = 0; n < 5; ++n)
            f.write(folder + QStringLiteral("flood%1.jpg").arg(n));
    const int ticks = f.pass();
    EXPECT_LE(ticks, 30) << "the round's 27 folders, and the 3 visited before, once each";
    EXPECT_GE(f.catalogued().filter(QStringLiteral("|flood")).size(), 27 * 5);
    // A folder that had its turn out of this round waits for the next one.
    f.pass();
    EXPECT_EQ(f.catalogued().filter(QStringLiteral("|flood")).size(), 150);
}

TEST(FolderScan, PastTheBoundOfWatchesTheRoundWorksAsBefore)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    FolderWatch watch(2);
    f.scan->setFolderWatch(&watch);
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\A\\", "C:\\B\\", "C:\\C\\", "C:\\D\\"});
    for (const char *file : {"C:\\A\\a.jpg", "C:\\B\\b.jpg", "C:\\C\\c.jpg", "C:\\D\\d.jpg"})
        f.write(QString::fromUtf8(file));
    f.scan->tmrTASKS_Timer();
    EXPECT_EQ(watch.watchedCount(), 2);
    // The unwatched first folder changes: nothing jumps the queue, and the round still gets there.
    f.write(QStringLiteral("C:\\A\\new.jpg"));
    f.scan->tmrTASKS_Timer();
    EXPECT_FALSE(f.catalogued().contains(QStringLiteral("\\A\\|new.jpg")));
    f.pass();
    EXPECT_TRUE(f.catalogued().contains(QStringLiteral("\\A\\|new.jpg")));
}

// A count the catalogue refuses leaves the folder unwalked and says why in the log.
TEST(FolderScan, AFailedCountIsLoggedWithItsCause)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\a.jpg");
    f.exec(QStringLiteral("alter table filedata rename to filedata_away"));
    f.pass();
    EXPECT_TRUE(f.log.text().contains(
        QStringLiteral("Unable to count the catalogued files of C:\\Photos\\: no such table: filedata")))
        << f.log.text().toStdString();
}

TEST(FolderScan, NoFileTypeSelectedKeepsTheFolder)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite, {}));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\x.jpg");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.scan->scanNextFolder(), FolderScan::Step::NoFileTypes);
        EXPECT_EQ(f.state.ScanFolders, QStringList{"C:\\Photos\\"});
    }
    EXPECT_EQ(f.saves, 0);
    EXPECT_TRUE(f.catalogued().isEmpty());
    EXPECT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::NoFileTypes);
}

TEST(FolderScan, GateAndAbortRequests)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\", "C:\\Music\\"});
    for (const char *name : {"C:\\Photos\\a.jpg", "C:\\Photos\\b.jpg", "C:\\Photos\\c.jpg", "C:\\Music\\d.mp3"})
        f.write(QString::fromUtf8(name));

    // A closed gate, a running disc scan or "Scan per Pellix Tasks" unticked: nothing happens.
    f.state.OkToScan = false;
    EXPECT_EQ(f.scan->scanNextFolder(), FolderScan::Step::GateClosed);
    f.state.OkToScan = true;
    f.state.DiscScanRunning = true;
    EXPECT_EQ(f.scan->scanNextFolder(), FolderScan::Step::GateClosed);
    f.state.DiscScanRunning = false;
    f.controls.chkSCANTASKS.setValue(0);
    f.scan->tmrTASKS_Timer();
    f.controls.chkSCANTASKS.setValue(1);
    EXPECT_TRUE(f.state.ScanFolders.isEmpty());

    // The user pauses as soon as events run: the folder gets its first file handled, no
    // weeding, and leaves the list.
    f.state.ScanFolders = {"C:\\Music\\", "C:\\Photos\\"};
    f.inst.sql(QStringLiteral("insert into filedata (Drive, filefolder, FileName, foldertag, FolderAndFileTag) "
                              "values ('C', '\\Photos\\', 'gone.jpg', '%1', 'gone')")
                   .arg(f.probe.TagOfFolder("C:\\Photos\\")));
    QTimer::singleShot(0, [&] {
        f.state.AbortFolderScan = true;
        f.state.OkToScan = false;
    });
    EXPECT_EQ(f.scan->scanNextFolder(), FolderScan::Step::Aborted);
    EXPECT_EQ(f.catalogued(), (QStringList{"\\Photos\\|a.jpg", "\\Photos\\|gone.jpg"}));
    EXPECT_EQ(f.state.ScanFolders, QStringList{"C:\\Music\\"});

    // Work permitted again: the old request does not cripple the next folders.
    f.state.OkToScan = true;
    EXPECT_EQ(f.scan->scanNextFolder(), FolderScan::Step::Scanned);
    EXPECT_FALSE(f.state.AbortFolderScan);
    f.state.ResumeScanFolder = QStringLiteral("C:\\Music\\");
    EXPECT_EQ(f.scan->runAllFoldersOnce(), FolderScan::Step::Scanned);
    EXPECT_EQ(f.catalogued(), (QStringList{"\\Music\\|d.mp3", "\\Photos\\|a.jpg", "\\Photos\\|b.jpg", "\\Photos\\|c.jpg"}));
}

TEST(FolderScan, VanishingFolders)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Gone\\", "C:\\Photos\\"});
    f.write("C:\\Photos\\a.jpg");
    // The folder disappears after it was listed, before its files are looked at.
    bool removed = false;
    f.window.saveSettings = [&] {
        if (f.state.CurrentScanFolder == QStringLiteral("C:\\Photos\\") && !removed)
            QTimer::singleShot(0, [&] { removed = QDir(f.inst.hostPath("C:\\Photos\\")).removeRecursively(); });
    };
    EXPECT_EQ(f.pass(), 2);
    EXPECT_TRUE(removed);
    EXPECT_TRUE(f.catalogued().isEmpty());
    EXPECT_TRUE(f.state.ScanFolders.isEmpty());
}

TEST(FolderScan, NamesThatCannotBeStoredAreLoggedOnceEach)
{
    FolderScanFixture f;
    ASSERT_TRUE(f.start(Engine::Sqlite));
    f.controls.chkDISCOVERFOLDERS.setValue(1);
    f.writeTask(QStringLiteral("t.tsk"), {"C:\\Photos\\"});
    f.write("C:\\Photos\\good.jpg");
    const QByteArray photos = QFile::encodeName(f.inst.hostPath(QStringLiteral("C:\\Photos")));
    test::RawNames raw;
    QByteArray badFolder;
    ASSERT_TRUE(raw.file(photos, "caf\xE9.jpg"));
    ASSERT_TRUE(raw.file(photos, "back\\slash.jpg"));
    ASSERT_TRUE(raw.folder(photos, "Sub\xFF", &badFolder));
    ASSERT_TRUE(raw.file(badFolder, "inside.jpg"));

    // Two passes over the folders: each name is logged the first time only.
    f.pass();
    f.pass();
    EXPECT_EQ(f.catalogued(), QStringList{"\\Photos\\|good.jpg"});
    QStringList skipped = f.log.text().split(QStringLiteral("\r\n")).filter(QStringLiteral("Skipped "));
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{
                           QStringLiteral("Skipped C:\\Photos\\Sub\\xFF - the name is not valid UTF-8"),
                           QStringLiteral("Skipped C:\\Photos\\back\\slash.jpg - the name holds a backslash"),
                           QStringLiteral("Skipped C:\\Photos\\caf\\xE9.jpg - the name is not valid UTF-8"),
                       }));
}
