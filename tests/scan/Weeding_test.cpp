/*
 * Checks Weeding::weedFolder against a SQLite catalogue from ScanHarness. The method removes
 * filedata rows, and their task_1 rows, whose files no longer exist in the folder. It keeps rows
 * it cannot check and stops when AbortFolderScan is set. Each test seeds rows with the folder tag
 * from ImageProbe, so the rows belong to the weeded folder. The tests then check the WeedResult
 * counts, the rows left, the status text and the log. Pausing through a zero-delay timer and
 * switching catalogues in a status handler both depend on weedFolder processing events once it
 * starts removing.
 */
#include "scan/Weeding.h"

#include "ScanHarness.h"
#include "support/FailingFileLayer.h"
#include "platform/probe/ImageProbe.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vantor;
using test::Engine;

// Eight filedata rows are seeded. Three belong to files that never existed, one to a name that is
// now a directory, one has no FileName and one lies in another folder. Both runs together remove
// four of them.
TEST(Weeding, RemovesVanishedFilesOnlyAndStopsOnAbort)
{
    test::ScanHarness f;
    ASSERT_TRUE(f.open(Engine::Sqlite));
    ImageProbe probe(f.files);
    Weeding weeding(f.files, f.clock, f.state, f.status, f.log, *f.catalogue, probe);

    const QString folder = QStringLiteral("C:\\Photos\\");
    f.inst.writeFile(folder + QStringLiteral("a.jpg"));
    f.inst.writeFile(folder + QStringLiteral(".hidden.jpg"));
    ASSERT_TRUE(QDir().mkpath(f.inst.hostPath(folder + QStringLiteral("folder.jpg"))));
    // The tag is computed from the folder by the probe, so the seeded rows match what weedFolder
    // looks for in this folder.
    const QString folderTag = probe.TagOfFolder(folder);
    // Rows of present files (a hidden one among them), of three vanished ones, one whose path
    // names a folder now, one whose path cannot be rebuilt, and one of another folder.
    for (const char *name : {"a.jpg", ".hidden.jpg", "gone1.jpg", "gone2.jpg", "gone3.jpg", "folder.jpg"}) {
        f.exec(QStringLiteral("insert into filedata (Drive, filefolder, FileName, foldertag, FolderAndFileTag) "
                              "values ('C', '\\Photos\\', '%1', '%2', 'tag-%1')")
                   .arg(QString::fromLatin1(name), folderTag));
        // Each file row gets a task_1 row with the same tag, so the test can check that removals
        // reach task_1 as well.
        f.exec(QStringLiteral("insert into task_1 (folderandfiletag) values ('tag-%1')").arg(QString::fromLatin1(name)));
    }
    // A row with no FileName cannot be turned back into a path. It is expected to survive every
    // run.
    f.exec(QStringLiteral("insert into filedata (Drive, filefolder, foldertag, FolderAndFileTag) "
                          "values ('C', '\\Photos\\', '%1', 'tag-noname')").arg(folderTag));
    f.exec(QStringLiteral("insert into filedata (Drive, filefolder, FileName, foldertag, FolderAndFileTag) "
                          "values ('C', '\\Other\\', 'o.jpg', 'other', 'tag-other')"));
    auto names = [&] {
        QStringList out;
        for (const QStringList &row : f.query(QStringLiteral("select FolderAndFileTag from filedata")))
            out << row[0];
        out.sort();
        return out;
    };

    // The pause comes as soon as events run, that is at the first removal.
    QTimer::singleShot(0, [&] { f.state.AbortFolderScan = true; });
    // The timer fires when events first run, which happens during the first removal. So one of the
    // eight rows goes, leaving seven, and readRows still reports that rows were read.
    WeedResult r = weeding.weedFolder(folder);
    EXPECT_TRUE(r.readRows);
    EXPECT_EQ(r.removed, 1);
    EXPECT_EQ(names().size(), 7);
    EXPECT_EQ(f.status.text(), QStringLiteral("Weeding"));

    f.state.AbortFolderScan = false;
    // With the abort cleared, the rest are removed: gone2, gone3 and folder.jpg, or whichever
    // three the first run left. The four remaining tags and the two task_1 rows for the present
    // files show that hidden files count as present.
    r = weeding.weedFolder(folder);
    EXPECT_EQ(r.removed, 3);
    EXPECT_EQ(names(), (QStringList{"tag-.hidden.jpg", "tag-a.jpg", "tag-noname", "tag-other"}));
    EXPECT_EQ(f.query(QStringLiteral("select count(*) from task_1"))[0][0], QStringLiteral("2"));

    // Every file present: nothing removed, no "Weeding" status.
    f.status.setText(QString());
    // A third run finds nothing to remove and leaves the status line as cleared, so "Weeding" is
    // shown only when a removal happens.
    r = weeding.weedFolder(folder);
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(f.status.text(), QString());
}

TEST(Weeding, KeepsRowsOfFilesThatCannotBeCheckedAndSaysSoOncePerFolder)
{
    test::ScanHarness f;
    ASSERT_TRUE(f.open(Engine::Sqlite));
    // The folder's drive answers every look-up with an I/O error, as a remote drive can.
    test::FailingFileLayer files(f.drives);
    // Every look-up under this folder fails with the given error text, while the catalogue rows
    // stay readable.
    files.failUnder(QStringLiteral("C:\\Remote\\"), QStringLiteral("Input/output error"));
    ImageProbe probe(f.files);
    Weeding weeding(files, f.clock, f.state, f.status, f.log, *f.catalogue, probe);

    const QString folder = QStringLiteral("C:\\Remote\\");
    f.inst.writeFile(folder + QStringLiteral("a.jpg"));
    for (const char *name : {"a.jpg", "gone1.jpg", "gone2.jpg"}) {
        f.exec(QStringLiteral("insert into filedata (Drive, filefolder, FileName, foldertag, FolderAndFileTag) "
                              "values ('C', '\\Remote\\', '%1', '%2', 'tag-%1')")
                   .arg(QString::fromLatin1(name), probe.TagOfFolder(folder)));
    }
    const auto count = [&] { return f.query(QStringLiteral("select count(*) from filedata"))[0][0].toInt(); };

    f.log.clear();
    // All three rows are counted as unchecked, even the one whose file exists, and none is
    // removed.
    WeedResult r = weeding.weedFolder(folder);
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(r.unchecked, 3);
    EXPECT_EQ(count(), 3);
    // One log line for the whole folder gives the count, the folder and the error, rather than one
    // line per file.
    EXPECT_EQ(f.log.text(), QStringLiteral("Unable to check 3 files in C:\\Remote\\ - Input/output error; "
                                           "their rows are kept\r\n"));
    EXPECT_NE(f.status.text(), QStringLiteral("Weeding"));

    // The drive answers again: the next visit removes the rows of the files that are really gone.
    files.clearFailures();
    f.log.clear();
    // With the failures cleared, the two missing files are removed and only the present one keeps
    // its row.
    r = weeding.weedFolder(folder);
    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.unchecked, 0);
    EXPECT_EQ(f.query(QStringLiteral("select FolderAndFileTag from filedata"))[0][0], QStringLiteral("tag-a.jpg"));
    EXPECT_EQ(f.log.text(), QString());
}

TEST(Weeding, ACatalogueSwitchWhileWeedingDeletesNothingFromTheNewCatalogue)
{
    test::ScanHarness f;
    ASSERT_TRUE(f.open(Engine::Sqlite));
    ImageProbe probe(f.files);
    Weeding weeding(f.files, f.clock, f.state, f.status, f.log, *f.catalogue, probe);

    // Catalogue B holds rows under the same tags as A's vanished files.
    const QString folder = QStringLiteral("C:\\Photos\\");
    // Creates a second catalogue. Both get the same two rows for files that are missing on disk,
    // so a delete aimed at the wrong catalogue would show up in the count.
    ASSERT_TRUE(f.inst.createCatalogue(QStringLiteral("C:\\Other\\")));
    const auto addRows = [&] {
        for (const char *name : {"gone1.jpg", "gone2.jpg"}) {
            f.exec(QStringLiteral("insert into filedata (Drive, filefolder, FileName, foldertag, FolderAndFileTag) "
                                  "values ('C', '\\Photos\\', '%1', '%2', 'tag-%1')")
                       .arg(QString::fromLatin1(name), probe.TagOfFolder(folder)));
        }
    };
    addRows();
    f.host.DatabasePath = QStringLiteral("C:\\Other\\");
    ASSERT_TRUE(f.connection->ConnectDatabase());
    addRows();
    f.host.DatabasePath = test::Installation::databasePath();
    ASSERT_TRUE(f.connection->ConnectDatabase());

    // The switch to B happens in the events that run before the first delete.
    QObject::connect(&f.status, &StatusLine::changed, [&] {
        // The handler switches to catalogue B the first time "Weeding" appears, which comes before
        // the first delete. The path check keeps it from reconnecting again.
        if (f.status.text() == u"Weeding" && f.host.DatabasePath != u"C:\\Other\\") {
            f.host.DatabasePath = QStringLiteral("C:\\Other\\");
            ASSERT_TRUE(f.connection->ConnectDatabase());
        }
    });
    const WeedResult r = weeding.weedFolder(folder);
    // Nothing is counted as removed, and B, now the connected catalogue, still holds both rows.
    EXPECT_EQ(r.removed, 0);
    EXPECT_EQ(f.query(QStringLiteral("select count(*) from filedata"))[0][0], QStringLiteral("2"));
}
