// The disc scan end to end: real pictures on a folder-backed CD-ROM drive, the real probe and
// measurements, the catalogue on SQLite and on the test PostgreSQL server. The disc is ejected
// by rewriting drives.ini from a hook that runs whenever the scan lets pending events run.
#include "DiscHarness.h"
#include "support/RawNames.h"

#include <QCryptographicHash>

namespace vantor::test {
namespace {

// A label with a letter outside ASCII and both kinds of quotes.
const QString kLabel = QStringLiteral("Fotos \"Ä\" l'été");

QString md5Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
}

class DiscScanTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (!h.open(GetParam())) {
            if (!HasFailure())
                GTEST_SKIP() << "VANTOR_TEST_PG_HOST is not set";
            return;
        }
        // The example disc: a.jpg in the root, b.jpg in A, c.gif in B; beside them a host
        // thumbnail, a text file and a hidden picture, none of which is catalogued.
        PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
        PutFixture(QStringLiteral("other.jpg"), h.disc.hostPath(QStringLiteral("A/b.jpg")));
        PutFixture(QStringLiteral("colours.gif"), h.disc.hostPath(QStringLiteral("B/c.gif")));
        PutFixture(QStringLiteral("photo_half.jpg"), h.disc.hostPath(QStringLiteral("IMG_TN.JPG")));
        PutFixture(QStringLiteral("photo_half.jpg"), h.disc.hostPath(QStringLiteral(".hidden.jpg")));
        PutFixture(QStringLiteral("rgb.bmp"), h.disc.hostPath(QStringLiteral("readme.txt")));
        h.selectTypes({QStringLiteral(".jpg"), QStringLiteral(".gif")});
        h.state.CacheThumbsMed = true;
        h.disc.insert(kLabel);
    }

    QString completed(int files) const
    {
        return QStringLiteral("Completed Scanning Disc Volume ") + kLabel + QStringLiteral(", ") + QString::number(files)
            + (files == 1 ? QStringLiteral(" file found") : QStringLiteral(" files found"));
    }

    DiscHarness h;
};

TEST_P(DiscScanTest, ExampleDiscIsCataloguedWithEveryMeasurement)
{
    h.addRow(QStringLiteral("E:\\B\\"), QStringLiteral("gone.gif"));
    h.addRow(QStringLiteral("E:\\B\\"), QStringLiteral("marked.gif"), QStringLiteral("1"));

    // The monitor sees the disc, and a tick more than an hour later (work permitted) presses
    // "Scan CD Now"; the scan runs inside that tick.
    h.controls.chkSCANCD.setValue(1);
    h.state.OkToScan = true;
    h.monitor->tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::NotRun);
    h.clock.advanceSecs(3601);
    h.monitor->tmrCHECKCDDRIVE_Timer();

    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.state.DiscFolders, (QStringList{"E:\\", "E:\\A\\", "E:\\B\\"}));
    EXPECT_EQ(h.lines(), (QStringList{
                             QStringLiteral("Volume ") + kLabel + QStringLiteral(" detected in Drive E at 10:35 PM Saturday"),
                             QStringLiteral("Scanning will start on this Disc in 1 hour if left in drive..."),
                             QStringLiteral("Scanning Disc Volume ") + kLabel + QStringLiteral(" in Drive E"),
                             QStringLiteral("Building Folder List..."),
                             QStringLiteral("Scanning..."),
                             completed(3),
                         }));
    EXPECT_EQ(h.notices, QStringList{kLabel});
    EXPECT_EQ(h.minimized, 1);
    EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    EXPECT_FALSE(h.state.DiscScanRunning);
    EXPECT_TRUE(h.state.DiscScanDone);
    EXPECT_TRUE(h.status.text().isEmpty());

    // The stale row of the last folder went; the row a scan had marked stays.
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\B\\|marked.gif", "\\|a.jpg"}));

    const auto rows = h.query(QStringLiteral(
        "select FileName, Drive, filefolder, islocal, Volume, Media, FileType, Source, scandate, md5, crc32, "
        "Height, Width, colordepth, average_r, Pattern, pattern_diff, Thumbnail is not null, FileSize, "
        "filetag, foldertag, FolderAndFileTag, basename, filedate "
        "from filedata where FileName <> 'marked.gif' order by FileName"));
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        const char *name, *folder, *fixture;
        int height, width;
        double meanRed;
    } expected[] = {
        {"a.jpg", "\\", "photo.jpg", 240, 320, 71.899},
        {"b.jpg", "\\A\\", "other.jpg", 240, 320, 75.3444},
        {"c.gif", "\\B\\", "colours.gif", 48, 64, 71.9255},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const QStringList &r = rows[i];
        const auto &e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r[0], QString::fromLatin1(e.name));
        EXPECT_EQ(r[1], QStringLiteral("E"));
        EXPECT_EQ(r[2], QString::fromLatin1(e.folder));
        EXPECT_EQ(r[3], QStringLiteral("N"));
        EXPECT_EQ(r[4], kLabel);
        EXPECT_EQ(r[5], QStringLiteral("CD-ROM"));
        EXPECT_EQ(r[6], QStringLiteral("Photos"));
        EXPECT_EQ(r[7], QStringLiteral("Scanned"));
        EXPECT_EQ(r[8], QStringLiteral("2026-01-10"));
        EXPECT_EQ(r[9], md5Of(MediaFixture(QString::fromLatin1(e.fixture))));
        EXPECT_EQ(r[10].size(), 8);
        EXPECT_EQ(r[11].toInt(), e.height);
        EXPECT_EQ(r[12].toInt(), e.width);
        EXPECT_TRUE(r[13].endsWith(QStringLiteral(" bit")));
        EXPECT_NEAR(r[14].toDouble(), e.meanRed, 1.0);
        EXPECT_EQ(r[15].size(), 100);
        EXPECT_NE(r[16], QStringLiteral("<null>"));
        EXPECT_TRUE(r[17] == u"1" || r[17] == u"true") << r[17].toStdString();
        EXPECT_EQ(r[18].toLongLong(), QFileInfo(MediaFixture(QString::fromLatin1(e.fixture))).size());
        for (int column = 19; column < r.size(); ++column)
            EXPECT_NE(r[column], QStringLiteral("<null>")) << column;
    }
    EXPECT_EQ(rows[0][13], QStringLiteral("24 bit"));

    // The same disc again (after "Check Drive" and a press): no second row; a row that lost a
    // measurement gets it back.
    h.exec(QStringLiteral("update filedata set Pattern = null, scandate = '2020-01-01' where FileName = 'a.jpg'"));
    h.clock.advanceSecs(86400);
    h.monitor->cmdCHECKDRIVE_Click();
    h.cmdSCANCDNOW.press();
    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.lines().last(), completed(3));
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\B\\|marked.gif", "\\|a.jpg"}));
    const auto refreshed = h.query(QStringLiteral("select Pattern, scandate from filedata where FileName = 'a.jpg'"));
    ASSERT_EQ(refreshed.size(), 1u);
    EXPECT_EQ(refreshed[0][0].size(), 100);
    EXPECT_EQ(refreshed[0][1], QStringLiteral("2026-01-11"));
}

TEST_P(DiscScanTest, EjectionInTheMiddleEndsTheWalkAndKeepsEveryRow)
{
    h.addRow(QStringLiteral("E:\\"), QStringLiteral("gone.jpg"));
    bool ejected = false;
    EventHook hook([&] {
        if (!ejected && h.scan->filesExamined() == 1) {
            h.disc.eject();
            ejected = true;
        }
    });
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::DiscChanged);

    const QStringList lines = h.lines();
    EXPECT_EQ(lines.last(), QStringLiteral("Scanning Aborted - Disc Ejected / Changed"));
    EXPECT_FALSE(lines.contains(completed(1)));
    EXPECT_FALSE(lines.contains(QStringLiteral("Scanning Aborted")));
    EXPECT_TRUE(h.notices.isEmpty());
    EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    EXPECT_FALSE(h.state.DiscScanRunning);
    // The file catalogued before the ejection stays; with the disc gone, no row counts as stale.
    EXPECT_EQ(h.catalogued(), (QStringList{"\\|a.jpg", "\\|gone.jpg"}));
}

TEST_P(DiscScanTest, EscStopsAfterTheCurrentFileWithoutTheStalePass)
{
    h.addRow(QStringLiteral("E:\\"), QStringLiteral("gone.jpg"));
    EventHook hook([&] {
        if (h.scan->filesExamined() == 1)
            h.state.AbortDiscScan = true;
    });
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Aborted);

    EXPECT_EQ(h.lines().last(), QStringLiteral("Scanning Aborted"));
    EXPECT_FALSE(h.lines().contains(QStringLiteral("Scanning Aborted - Disc Ejected / Changed")));
    EXPECT_TRUE(h.notices.isEmpty());
    EXPECT_TRUE(h.status.text().startsWith(QStringLiteral("Scanning CD - 1 of "))) << qPrintable(h.status.text());
    EXPECT_TRUE(h.state.DiscScanDone);
    EXPECT_FALSE(h.state.DiscScanRunning);
    EXPECT_EQ(h.catalogued(), (QStringList{"\\|a.jpg", "\\|gone.jpg"}));
}

// The status line counts the files of the disc as they are examined: the host's thumbnail, the
// hidden file and the unselected type are not among them.
TEST_P(DiscScanTest, StatusLineCountsTheFilesOfTheDisc)
{
    QStringList seen;
    QObject::connect(&h.status, &StatusLine::changed, [&] { seen << h.status.text(); });
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.scan->filesTotal(), 3);
    seen.removeDuplicates();
    const QStringList counted = seen.filter(QStringLiteral(" of "));
    EXPECT_EQ(counted, (QStringList{"Scanning CD - 1 of 3", "Scanning CD - 2 of 3", "Scanning CD - 3 of 3"}));
}

TEST_P(DiscScanTest, PauseHoldsTheScanAndAnEjectionWhilePausedEndsTheStalePass)
{
    h.addRow(QStringLiteral("E:\\B\\"), QStringLiteral("gone.gif"));
    h.controls.chkPAUSE.setValue(1);
    int stage = 0;
    int turns = 0;
    qsizetype rowsWhilePaused = -1;
    EventHook hook([&] {
        ++turns;
        if (stage == 0 && turns > 20 && h.scan->running()) {
            rowsWhilePaused = h.catalogued().size();
            h.controls.chkPAUSE.setValue(0);
            stage = 1;
        } else if (stage == 1 && h.scan->filesExamined() == 3) {
            h.controls.chkPAUSE.setValue(1);   // the walk is done: the stale pass waits
            stage = 2;
            turns = 0;
        } else if (stage == 2 && turns > 20) {
            h.disc.eject();
            stage = 3;
        }
    });
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::DiscChanged);

    EXPECT_EQ(rowsWhilePaused, 1) << "nothing is catalogued while paused";
    EXPECT_EQ(stage, 3);
    EXPECT_EQ(h.lines().last(), QStringLiteral("Scanning Aborted - Disc Ejected / Changed"));
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\B\\|gone.gif", "\\|a.jpg"}));
}

TEST_P(DiscScanTest, StalePassKeepsRecordsOfFilesThatCannotBeChecked)
{
    for (const char *name : {"gone.gif", "unread1.gif", "unread2.gif"})
        h.addRow(QStringLiteral("E:\\B\\"), QString::fromLatin1(name));
    // The disc answers the look-ups of two vanished-looking files with a read error.
    h.files.failUnder(QStringLiteral("E:\\B\\unread1.gif"), QStringLiteral("Input/output error"));
    h.files.failUnder(QStringLiteral("E:\\B\\unread2.gif"), QStringLiteral("Input/output error"));

    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\B\\|unread1.gif", "\\B\\|unread2.gif",
                                           "\\|a.jpg"}));
    const QStringList lines = h.lines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2],
              QStringLiteral("Unable to check 2 files in E:\\B\\ - Input/output error; their records are kept"));
    EXPECT_EQ(lines.last(), completed(3));
    EXPECT_EQ(lines.filter(QStringLiteral("Unable to check")).size(), 1);
}

// A file whose row was written before it changed gets a new row in place of the old one; the
// stale pass removes the rows whose names are gone or name a folder now, and keeps the row of a
// hidden file that is there. The summary's counts say so.
TEST_P(DiscScanTest, AChangedFileTakesItsOldRowsPlaceAndOnlyGoneFilesLoseTheirRows)
{
    for (const char *name : {"c.gif", ".hidden.gif", "folder.gif", "gone.gif"})
        h.addRow(QStringLiteral("E:\\B\\"), QString::fromLatin1(name));
    PutFixture(QStringLiteral("colours.gif"), h.disc.hostPath(QStringLiteral("B/.hidden.gif")));
    ASSERT_TRUE(QDir().mkpath(h.disc.hostPath(QStringLiteral("B/folder.gif"))));

    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|.hidden.gif", "\\B\\|c.gif", "\\|a.jpg"}));
    EXPECT_EQ(h.query(QStringLiteral("select count(*) from filedata where FolderAndFileTag = 'old-c.gif'"))[0][0],
              QStringLiteral("0"));
    EXPECT_EQ(h.scan->filesReplaced(), 1);
    EXPECT_EQ(h.scan->filesAdded(), 2);
    EXPECT_EQ(h.scan->rowsRemoved(), 2);

    // The file changes again before the next scan of the disc: that scan replaces the row the
    // first one wrote.
    PutFixture(QStringLiteral("few.gif"), h.disc.hostPath(QStringLiteral("B/c.gif")));
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|.hidden.gif", "\\B\\|c.gif", "\\|a.jpg"}));
    EXPECT_EQ(h.scan->filesReplaced(), 1);
}

TEST_P(DiscScanTest, NamesThatCannotBeStoredAreLoggedAndPassedOver)
{
    RawNames raw;
    QByteArray badFolder;
    const QByteArray root = QFile::encodeName(h.disc.root());
    ASSERT_TRUE(raw.file(root, "caf\xE9.jpg"));
    ASSERT_TRUE(raw.file(root, "back\\slash.jpg"));
    ASSERT_TRUE(raw.folder(root, "Sub\xFF", &badFolder));
    ASSERT_TRUE(raw.file(badFolder, "inside.jpg"));

    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.state.DiscFolders, (QStringList{"E:\\", "E:\\A\\", "E:\\B\\"}));
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\|a.jpg"}));
    QStringList skipped = h.lines().filter(QStringLiteral("Skipped "));
    skipped.sort();
    EXPECT_EQ(skipped, (QStringList{
                           QStringLiteral("Skipped E:\\Sub\\xFF - the name is not valid UTF-8"),
                           QStringLiteral("Skipped E:\\back\\slash.jpg - the name holds a backslash"),
                           QStringLiteral("Skipped E:\\caf\\xE9.jpg - the name is not valid UTF-8"),
                       }));
    EXPECT_EQ(h.lines().last(), completed(3));
}

// "Scan CD Now" while the catalogue is closed (the host runs): nothing can be written, so the run
// is not reported as complete, and the monitor scans the disc again once the catalogue is back.
TEST_P(DiscScanTest, AScanOnAClosedCatalogueIsNotCompleteAndIsTriedAgain)
{
    h.connection->CloseDatabase();
    h.controls.chkSCANCD.setValue(1);
    h.state.OkToScan = true;
    h.monitor->tmrCHECKCDDRIVE_Timer();
    h.clock.advanceSecs(3601);
    h.monitor->tmrCHECKCDDRIVE_Timer();

    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::NotWritten);
    EXPECT_EQ(h.scan->filesNotWritten(), 1);
    const QStringList lines = h.lines();
    EXPECT_FALSE(lines.contains(completed(1)));
    EXPECT_EQ(lines.filter(QStringLiteral("Unable to catalogue file")).size(), 1) << "one failure, not one per file";
    const QString notCompleted = QStringLiteral("Scanning of Disc Volume ") + kLabel
                               + QStringLiteral(" Not Completed - 1 file could not be written to the catalogue; tried again in ");
    EXPECT_EQ(lines.last(), notCompleted + QStringLiteral("1 minute"));
    EXPECT_TRUE(h.notices.isEmpty());
    EXPECT_TRUE(h.cmdSCANCDNOW.enabled()) << "the disc stays eligible";
    EXPECT_FALSE(h.state.DiscScanRunning);

    // The next run waits out its pause, and the pause doubles while the catalogue stays away.
    h.clock.advanceSecs(55);
    h.monitor->tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(h.lines().filter(QStringLiteral(" Not Completed - ")).size(), 1) << "tried again before its pause";
    h.clock.advanceSecs(5);
    h.monitor->tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(h.lines().last(), notCompleted + QStringLiteral("2 minutes"));

    ASSERT_TRUE(h.connection->ConnectDatabase());
    h.clock.advanceSecs(60);
    h.monitor->tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::NotWritten) << "tried again before its pause";
    h.clock.advanceSecs(60);
    h.monitor->tmrCHECKCDDRIVE_Timer();
    EXPECT_EQ(h.scan->lastOutcome(), DiscScanOutcome::Completed);
    EXPECT_EQ(h.lines().last(), completed(3));
    EXPECT_EQ(h.notices, QStringList{kLabel});
    EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    EXPECT_EQ(h.catalogued(), (QStringList{"\\A\\|b.jpg", "\\B\\|c.gif", "\\|a.jpg"}));
}

// The catalogue closed and opened again (the gate, a switch) while the walk lets events run after
// a file was looked up: that file's row is not written through the new connection, so the run may
// report completion only when every file has its row.
TEST_P(DiscScanTest, ARowLostToAReconnectKeepsTheRunFromCompleting)
{
    bool reconnected = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!reconnected && h.scan->filesExamined() == 1) {
            reconnected = true;
            h.connection->CloseDatabase();
            ASSERT_TRUE(h.connection->ConnectDatabase());
        }
    });
    watch.start(0);
    EXPECT_NE(h.scan->scanDiscNow(), DiscScanOutcome::NoDisc);
    ASSERT_TRUE(reconnected);
    const bool everyRow = h.catalogued().size() == 3;
    EXPECT_EQ(h.scan->lastOutcome() == DiscScanOutcome::Completed, everyRow) << h.catalogued().join(u' ').toStdString();
    EXPECT_EQ(h.notices.isEmpty(), !everyRow);
}

TEST_P(DiscScanTest, QueuedRowsAreWrittenOnceTheirTimeHasPassedOnTheClock)
{
    // A second picture in the root: after the first file the walk is still in its folder.
    PutFixture(QStringLiteral("photo_half.jpg"), h.disc.hostPath(QStringLiteral("a2.jpg")));
    struct Case {
        const char *name;
        qint64 msPerLook;
        qsizetype rowsAfterFirstFile;
    };
    for (const Case &c : {Case{"no time passes: written at the folder's end", 0, 0},
                          Case{"each look at the clock takes a second: written at once", 1000, 1}}) {
        SCOPED_TRACE(c.name);
        h.exec(QStringLiteral("delete from filedata"));
        h.clock.tickMs = c.msPerLook;
        qsizetype rowsAfterFirstFile = -1;
        EventHook hook([&] {
            if (rowsAfterFirstFile < 0 && h.scan->filesExamined() == 1)
                rowsAfterFirstFile = h.catalogued().size();
        });
        EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);
        EXPECT_EQ(rowsAfterFirstFile, c.rowsAfterFirstFile);
        EXPECT_EQ(h.catalogued().size(), 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DiscScanTest, testing::Values(Engine::Sqlite, Engine::PostgreSql), EngineName);

TEST(DiscScan, WithoutFileTypesTheWindowComesUpOnTheWhatTab)
{
    DiscHarness h;
    ASSERT_TRUE(h.open(Engine::Sqlite));
    PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
    h.selectTypes({});
    h.disc.insert(QStringLiteral("PHOTOS"));
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::NoFileTypes);

    ASSERT_EQ(h.boxes.shown().size(), 1);
    EXPECT_EQ(h.boxes.shown()[0].text, QStringLiteral("No Filetypes Selected!"));
    EXPECT_EQ(h.boxes.shown()[0].style, int(mb::Exclamation));
    EXPECT_EQ(h.boxes.shown()[0].title, QStringLiteral("Vantor - Scan CD"));
    EXPECT_EQ(h.lines().last(), QStringLiteral("Scanning Aborted - Parameters Incomplete"));
    EXPECT_EQ(h.maximized, 1);
    EXPECT_EQ(h.tabs, QList<int>{0});
    EXPECT_FALSE(h.state.DiscScanRunning);
    EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    EXPECT_TRUE(h.state.DiscFolders.isEmpty());
    EXPECT_TRUE(h.catalogued().isEmpty());
}

TEST(DiscScan, BadDiscNeverEndsTheScan)
{
    DiscHarness h;
    ASSERT_TRUE(h.open(Engine::Sqlite));
    h.selectTypes({QStringLiteral(".jpg"), QStringLiteral(".gif"), QStringLiteral(".mp3")});
    // A 40-level folder tree with a picture at the bottom.
    QString deep;
    QString deepWin = QStringLiteral("E:\\");
    QStringList expectedFolders{QStringLiteral("E:\\"), QStringLiteral("E:\\B\\")};
    for (int i = 1; i <= 40; ++i) {
        deep += QStringLiteral("d%1/").arg(i);
        deepWin += QStringLiteral("d%1\\").arg(i);
        expectedFolders << deepWin;
    }
    expectedFolders << QStringLiteral("E:\\M\\");
    PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(deep + QStringLiteral("deep.jpg")));
    // An MP3 whose extension matches no host entry in case: no file type, but its music data.
    PutFixture(QStringLiteral("both.mp3"), h.disc.hostPath(QStringLiteral("SONG.MP3")));
    // A folder that disappears once the folder list is built.
    PutFixture(QStringLiteral("few.gif"), h.disc.hostPath(QStringLiteral("B/x.gif")));
    // A file that cannot be read to its end, as on a scratched disc: a kernel attribute file
    // claims a size its reads never deliver.
    PutFixture(QStringLiteral("other.jpg"), h.disc.hostPath(QStringLiteral("M/fine.jpg")));
    const QString attribute = QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled");
    const bool haveUnreadable = QFileInfo(attribute).isFile()
        && QFile::link(attribute, h.disc.hostPath(QStringLiteral("M/scratched.jpg")));
    h.disc.insert(kLabel);

    bool removed = false;
    EventHook hook([&] {
        if (!removed && h.state.DiscFolders.size() == expectedFolders.size()) {
            removed = QDir(h.disc.hostPath(QStringLiteral("B"))).removeRecursively();
        }
    });
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::Completed);

    EXPECT_EQ(h.state.DiscFolders, expectedFolders);
    const QStringList lines = h.lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Unable to list folder E:\\B\\")));
    if (haveUnreadable) {
        const bool logged = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("Unable to read file E:\\M\\scratched.jpg"));
        });
        EXPECT_TRUE(logged) << h.log.text().toStdString();
    }
    const int examined = haveUnreadable ? 4 : 3;
    const QString completedLine = QStringLiteral("Completed Scanning Disc Volume ") + kLabel + QStringLiteral(", ")
                                + QString::number(examined) + QStringLiteral(" files found");
    if (haveUnreadable) {
        // The run's end says how many files have no record, and the disc is not scanned again by itself.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[lines.size() - 2], completedLine);
        EXPECT_EQ(lines.last(), QStringLiteral("1 file of Disc Volume ") + kLabel
                                    + QStringLiteral(" could not be read (see above) and has no record"));
        EXPECT_EQ(h.scan->filesUnreadable(), 1);
        EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    } else {
        EXPECT_EQ(lines.last(), completedLine);
    }
    QStringList expectedRows{QStringLiteral("\\") + deep.replace(u'/', u'\\') + QStringLiteral("|deep.jpg"),
                             QStringLiteral("\\M\\|fine.jpg"), QStringLiteral("\\|SONG.MP3")};
    expectedRows.sort();
    EXPECT_EQ(h.catalogued(), expectedRows);

    const auto song = h.query(QStringLiteral(
        "select FileType, artist, Title, seconds, crc32, md5, Volume from filedata where FileName = 'SONG.MP3'"));
    ASSERT_EQ(song.size(), 1u);
    EXPECT_EQ(song[0][0], QStringLiteral("Music"));   // the ".mp3" entry, matched without case
    EXPECT_EQ(song[0][1], QStringLiteral("Frame Ärtist"));
    EXPECT_EQ(song[0][2], QStringLiteral("Frame Title"));
    EXPECT_EQ(song[0][3].toDouble(), 7.0);
    EXPECT_EQ(song[0][4].size(), 8);
    EXPECT_EQ(song[0][5].size(), 32);
    EXPECT_EQ(song[0][6], kLabel);
}

// The user's answer in the chooser: another database than the current one.
class OtherDatabaseChosen final : public IDatabaseChooser {
public:
    ChooserResult choose() override { return {false, 1, QStringLiteral("C:\\Other\\")}; }
};

TEST(DiscScan, DatabaseChoiceOfSeveralAccessCatalogues)
{
    const struct {
        const char *name;
        bool rotate;
        bool otherChosen;
        bool switchSucceeds;
        DiscScanOutcome outcome;
        QStringList switches;
    } cases[] = {
        {"rotate: the countdown cancels", true, false, true, DiscScanOutcome::Cancelled, {}},
        {"use current: no switch", false, false, true, DiscScanOutcome::Completed, {}},
        {"another database chosen", false, true, true, DiscScanOutcome::Completed, {"C:\\Other\\"}},
        {"the switch fails", false, true, false, DiscScanOutcome::SwitchFailed, {"C:\\Other\\"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DiscHarness h;
        OtherDatabaseChosen other;
        ASSERT_TRUE(h.open(Engine::Sqlite, c.otherChosen ? &other : nullptr));
        ASSERT_TRUE(h.inst.createCatalogue(QStringLiteral("C:\\Other\\")));
        h.host.OtherDatabases = {h.host.DatabasePath, QStringLiteral("C:\\Other\\")};
        h.controls.mnuSETTINGS_DATABASE_ROTATE.setChecked(c.rotate);
        h.controls.mnuSETTINGS_DATABASE_CURRENT.setChecked(!c.rotate);
        h.switchSucceeds = c.switchSucceeds;
        PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
        h.selectTypes({QStringLiteral(".jpg")});
        h.disc.insert(QStringLiteral("PHOTOS"));

        EXPECT_EQ(h.scan->scanDiscNow(), c.outcome);
        EXPECT_EQ(h.switches, c.switches);
        const bool ran = c.outcome == DiscScanOutcome::Completed;
        EXPECT_EQ(h.lines().size(), ran ? 5 : 1) << "only the detection line when the run ends early";
        EXPECT_EQ(h.minimized, ran ? 1 : 0);
        EXPECT_EQ(h.cmdSCANCDNOW.enabled(), c.outcome == DiscScanOutcome::SwitchFailed);
    }
}

// The user takes the current database, but only after the disc was ejected and the drive
// monitor's tick (which keeps running while the chooser is open) has seen it go.
class EjectedWhileChoosing final : public IDatabaseChooser {
public:
    explicit EjectedWhileChoosing(DiscHarness &h) : m_h(h) {}
    ChooserResult choose() override
    {
        m_h.disc.eject();
        m_h.monitor->tmrCHECKCDDRIVE_Timer();
        return {false, 0, m_h.host.DatabasePath};
    }

private:
    DiscHarness &m_h;
};

TEST(DiscScan, ADiscEjectedWhileTheChooserIsOpenIsNotScanned)
{
    DiscHarness h;
    EjectedWhileChoosing chooser(h);
    ASSERT_TRUE(h.open(Engine::Sqlite, &chooser));
    h.host.OtherDatabases = {h.host.DatabasePath, QStringLiteral("C:\\Other\\")};
    h.controls.chkSCANCD.setValue(1);
    PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
    h.selectTypes({QStringLiteral(".jpg")});
    h.disc.insert(QStringLiteral("PHOTOS"));

    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::NoDisc);
    EXPECT_EQ(h.lines().last(), QStringLiteral("Disc in Drive E ejected / missing"));
    EXPECT_TRUE(h.notices.isEmpty());
    EXPECT_FALSE(h.cmdSCANCDNOW.enabled());
    EXPECT_TRUE(h.catalogued().isEmpty());
}

TEST(DiscScan, ScanDiscFromTheCommandLine)
{
    DiscHarness h;
    ASSERT_TRUE(h.open(Engine::Sqlite));
    PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
    h.selectTypes({QStringLiteral(".jpg")});
    int saves = 0;
    h.window.saveSettings = [&] { ++saves; };

    // No disc in the drive.
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::NoDisc);
    EXPECT_EQ(h.lines().last(), QStringLiteral("Disc in Drive E ejected / missing"));

    // A drive named on the command line that the drive table does not know.
    h.disc.insert(QStringLiteral("PHOTOS"));
    EXPECT_EQ(h.scan->scanDiscNow(QStringLiteral("q")), DiscScanOutcome::NoDisc);
    EXPECT_EQ(h.controls.cboCDDRIVE.text(), QStringLiteral("E")) << "the settings' drive is kept";
    EXPECT_EQ(saves, 0);

    // The settings' drive with a labelled disc: detected now, scanned at once.
    EXPECT_EQ(h.scan->scanDiscNow(QStringLiteral("e")), DiscScanOutcome::Completed);
    EXPECT_EQ(h.state.DiscVolume, QStringLiteral("PHOTOS"));
    EXPECT_EQ(h.state.DiscDetectedAt, h.clock.now());
    EXPECT_TRUE(h.lines().contains(QStringLiteral("Volume PHOTOS detected in Drive E at 10:35 PM Saturday")));
    EXPECT_EQ(h.lines().last(), QStringLiteral("Completed Scanning Disc Volume PHOTOS, 1 file found"));
    EXPECT_EQ(h.catalogued(), QStringList{"\\|a.jpg"});

    // No drive in the settings and none named: the way to name one, and where drives are listed.
    {
        const QSignalBlocker blocker(&h.controls.cboCDDRIVE);
        h.controls.cboCDDRIVE.setText(QString());
    }
    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::NoDisc);
    EXPECT_TRUE(h.lines().last().startsWith(QStringLiteral("No disc drive is set: name one with --drive X")))
        << qPrintable(h.lines().last());
    EXPECT_TRUE(h.lines().last().contains(h.env.files.drives().path())) << qPrintable(h.lines().last());
}

// Rows the catalogue refuses to take leave the run incomplete too, though every file was read.
TEST(DiscScan, RefusedRowsLeaveTheRunIncomplete)
{
    DiscHarness h;
    ASSERT_TRUE(h.open(Engine::Sqlite));
    PutFixture(QStringLiteral("photo.jpg"), h.disc.hostPath(QStringLiteral("a.jpg")));
    PutFixture(QStringLiteral("other.jpg"), h.disc.hostPath(QStringLiteral("b.jpg")));
    h.selectTypes({QStringLiteral(".jpg")});
    h.exec(QStringLiteral("create trigger refuse_b before insert on filedata when new.FileName = 'b.jpg' "
                          "begin select raise(abort, 'refused'); end"));
    h.disc.insert(QStringLiteral("PHOTOS"));

    EXPECT_EQ(h.scan->scanDiscNow(), DiscScanOutcome::NotWritten);
    EXPECT_EQ(h.lines().last(),
              QStringLiteral("Scanning of Disc Volume PHOTOS Not Completed - 1 file could not be written to the catalogue; "
                             "tried again in 1 minute"));
    EXPECT_FALSE(h.lines().contains(QStringLiteral("Completed Scanning Disc Volume PHOTOS, 2 files found")));
    EXPECT_TRUE(h.notices.isEmpty());
    EXPECT_TRUE(h.cmdSCANCDNOW.enabled());
    EXPECT_EQ(h.catalogued(), QStringList{"\\|a.jpg"});
}

}  // namespace
}  // namespace vantor::test
