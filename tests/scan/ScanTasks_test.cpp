#include "scan/ScanTasks.h"

#include "support/QtPrinters.h"
#include "support/TestEnv.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantor;

namespace {

// Drive C of the test is a temporary folder; the catalogue (and task) folder is C:\Data\.
struct TasksFixture {
    test::TestEnv t;
    QString driveRoot = t.root.path() + QStringLiteral("/C");
    RunState state;
    ScannerControls controls;
    HostSettings host;
    ScanTasks tasks{t.env, state, controls, host};

    TasksFixture()
    {
        QDir().mkpath(driveRoot + QStringLiteral("/Data"));
        QFile ini(t.programFolder + QStringLiteral("/drives.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("C - fixed - " + QFile::encodeName(driveRoot) + "\n");
        host.DatabasePath = QStringLiteral("C:\\Data\\");
    }
    QString host_(const QString &relative) const { return driveRoot + u'/' + relative; }
    void mkdirs(const QStringList &relatives) const
    {
        for (const QString &r : relatives)
            ASSERT_TRUE(QDir().mkpath(host_(r)));
    }
    void writeTask(const QString &name, const QByteArray &bytes) const
    {
        QFile f(host_(QStringLiteral("Data/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

}  // namespace

TEST(ScanTasks, TaskLineFolder)
{
    const struct { const char *line, *folder; } cases[] = {
        {"Folder -3] Local D:\\Pictures\"more text", "D:\\Pictures\\"},
        {"Folder -1] Local C:\\A\\", "C:\\A\\"},
        {"Folder -1] Local C:\\A", "C:\\A\\"},
        {"Folder -12] Local C:\\x] Local D:\\y\"", "C:\\x] Local D:\\y\\"},
        {"Folder -1] Local ", "\\"},
        {"folder -1] Local C:\\A", ""},
        {"Folder -1] Remote C:\\A", ""},
        {"Folder -1]Local C:\\A", ""},
        {"Name - My task", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TaskLineFolder(QString::fromUtf8(c.line)), QString::fromUtf8(c.folder)) << c.line;
}

TEST(ScanTasks, LoadsTaskFilesDiscoversAndResumes)
{
    TasksFixture f;
    f.mkdirs({"Pics/A/A1", "Pics/B", "Pics/.hidden/H", "Other"});
    // A symbolic link to a folder (here a loop back to the task folder) is never followed.
    ASSERT_EQ(::symlink(QFile::encodeName(f.host_("Pics")).constData(), QFile::encodeName(f.host_("Pics/B/loop")).constData()), 0);
    f.writeTask("a.tsk", "Name - Pictures\r\nFolder -1] Local C:\\Pics\"x\r\nFolder -2] Local C:\\Other\\\r\n");
    // The same folder again (with and without the backslash), in another letter case, and a
    // folder that does not exist, which stays in the list without contributing sub-folders.
    f.writeTask("b.TSK", "Folder -1] Local C:\\Pics\\\nFolder -1] Local C:\\Other\nFolder -1] Local C:\\PICS\nFolder -1] Local C:\\Gone\n");
    f.writeTask("c.txt", "Folder -1] Local C:\\NotATask\n");

    const QStringList taskFolders = {"C:\\Pics\\", "C:\\Other\\", "C:\\PICS\\", "C:\\Gone\\"};
    const QStringList discovered = taskFolders + QStringList{"C:\\Pics\\A\\", "C:\\Pics\\A\\A1\\", "C:\\Pics\\B\\"};

    const struct { int discover; const char *resume; QStringList expected; } cases[] = {
        {0, "", taskFolders},
        {1, "", discovered},
        {1, "   ", discovered},
        // Resume cuts the list so that the resume folder (in any letter case) is scanned next.
        {1, "c:\\pics\\a\\", {"C:\\Pics\\", "C:\\Other\\", "C:\\PICS\\", "C:\\Gone\\", "C:\\Pics\\A\\"}},
        {1, "C:\\Pics\\B\\", discovered},
        // A resume folder no longer listed empties the list.
        {1, "C:\\Elsewhere\\", {}},
    };
    for (const auto &c : cases) {
        f.controls.chkDISCOVERFOLDERS.setValue(c.discover);
        f.state.ResumeScanFolder = QString::fromUtf8(c.resume);
        f.state.ScanFolders = {"C:\\Stale\\"};
        f.tasks.LoadTaskFolders();
        EXPECT_EQ(f.state.ScanFolders, c.expected) << c.discover << " " << c.resume;
        EXPECT_TRUE(f.state.ResumeScanFolder.isEmpty());
        QString keys;
        for (const QString &folder : f.state.ScanFolders)
            keys += u'"' + folder + u'"';
        if (QString::fromUtf8(c.resume).trimmed().isEmpty()) {
            EXPECT_EQ(f.state.ScanFolderKeys, keys);
        }
    }
}

TEST(ScanTasks, MissingTaskFolderGivesEmptyList)
{
    TasksFixture f;
    f.host.DatabasePath = QStringLiteral("C:\\NoSuchFolder");
    f.state.ScanFolders = {"C:\\Stale\\"};
    f.tasks.LoadTaskFolders();
    EXPECT_TRUE(f.state.ScanFolders.isEmpty());
    EXPECT_TRUE(f.state.ScanFolderKeys.isEmpty());
}

TEST(ScanTasks, GarbageAndHugeLinesAreReadPast)
{
    TasksFixture f;
    f.mkdirs({"Pics", "Après"});
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) % 256));
    const QByteArray hugeLine = "Folder -9] Local C:\\Huge" + QByteArray(10 * 1024 * 1024, 'x') + "\n";
    // A 20 MB line without a break is longer than any line that can name a folder.
    const QByteArray endless(20 * 1024 * 1024, 'y');
    f.writeTask("a.tsk", garbage + "\nFolder -1] Local C:\\Pics\n" + hugeLine
                             + "Folder -2] Local C:\\Apr\xc3\xa8s\r\n" + "Folder -3] Local C:\\Caf\xe9\r\n" + endless
                             + "\nFolder -4] Local C:\\Last\n");
    // A task file that cannot be opened (a dangling link) is skipped.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(f.host_("Data/broken.tsk")).constData()), 0);
    f.tasks.LoadTaskFolders();
    ASSERT_EQ(f.state.ScanFolders.size(), 5);
    EXPECT_EQ(f.state.ScanFolders[0], QStringLiteral("C:\\Pics\\"));
    EXPECT_TRUE(f.state.ScanFolders[1].startsWith(QStringLiteral("C:\\Hugexxx")));
    EXPECT_EQ(f.state.ScanFolders[2], QStringLiteral("C:\\Après\\"));
    // Bytes that are not UTF-8 are read as Latin-1.
    EXPECT_EQ(f.state.ScanFolders[3], QStringLiteral("C:\\Café\\"));
    EXPECT_EQ(f.state.ScanFolders[4], QStringLiteral("C:\\Last\\"));
}

TEST(ScanTasks, AbortStopsDiscoveryKeepingWhatWasFound)
{
    TasksFixture f;
    f.mkdirs({"Pics/A/A1", "Pics/B"});
    f.writeTask("a.tsk", "Folder -1] Local C:\\Pics\nFolder -2] Local C:\\Pics\\B\n");
    f.controls.chkDISCOVERFOLDERS.setValue(1);
    // The first time events run during the walk, the user pauses.
    QTimer::singleShot(0, [&] { f.state.AbortFolderScan = true; });
    f.tasks.LoadTaskFolders();
    EXPECT_EQ(f.state.ScanFolders, (QStringList{"C:\\Pics\\", "C:\\Pics\\B\\"}));
}

TEST(ScanTasks, DeepTreeIsWalkedWithoutRecursion)
{
    TasksFixture f;
    constexpr int kDepth = 2000;
    QString relative = QStringLiteral("T");
    for (int i = 0; i < kDepth; ++i)
        relative += QStringLiteral("/d");
    f.mkdirs({relative});
    f.writeTask("deep.tsk", "Folder -1] Local C:\\T\n");
    f.controls.chkDISCOVERFOLDERS.setValue(1);
    f.tasks.LoadTaskFolders();
    ASSERT_EQ(f.state.ScanFolders.size(), kDepth + 1);
    QString expected = QStringLiteral("C:\\T\\");
    for (const QString &folder : f.state.ScanFolders) {
        EXPECT_EQ(folder, expected);
        expected += QStringLiteral("d\\");
    }
}
