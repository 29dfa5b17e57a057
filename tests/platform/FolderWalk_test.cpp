// The folder walk over real folders: its order, what it never enters (hidden folders, symbolic
// links, names that cannot be stored), a folder that cannot be listed (for real, as an
// unprivileged user), its stop check, and a tree deeper than a recursive walk would like.
#include "platform/FolderWalk.h"

#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantor;

namespace {

// Drive C on a folder of a temporary directory that every user can reach.
struct Drive {
    QTemporaryDir dir;
    QString c = dir.path() + QStringLiteral("/C");
    DriveTable table{dir.path()};
    FileLayer files{table};

    Drive()
    {
        test::OpenToEveryone(dir.path());
        QDir().mkpath(c);
        QFile ini(dir.filePath(QStringLiteral("drives.ini")));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("C - fixed - " + c + "\r\n").toUtf8());
    }
    ~Drive() { ::chmod(QFile::encodeName(c + QStringLiteral("/R/A/Locked")).constData(), 0755); }
    void mkpath(const QString &relative) { ASSERT_TRUE(QDir().mkpath(c + u'/' + relative)); }
};

// Every step of a walk as one line, in the order the walk took them.
struct Recorder {
    QStringList events;
    int stopAfterVisits = -1;
    int visits = 0;

    FolderWalkSteps steps()
    {
        FolderWalkSteps s;
        s.stop = [this] { return stopAfterVisits >= 0 && visits >= stopAfterVisits; };
        s.skipped = [this](const QString &folder, const SkippedNames &skipped) {
            for (const SkippedName &name : skipped)
                events << QStringLiteral("skipped ") + name.describe(folder);
        };
        s.unlisted = [this](const QString &folder, const QString &reason) {
            events << QStringLiteral("unlisted ") + folder + QStringLiteral(" - ") + reason;
        };
        s.visit = [this](const QString &folder) {
            ++visits;
            events << QStringLiteral("visit ") + folder;
        };
        return s;
    }
};

// C:\R with A (holding Z, a hidden folder, a link back to R and a folder that cannot be
// entered), B, and a folder whose name holds a backslash.
void MakeTree(Drive &d)
{
    for (const char *folder : {"R/B", "R/A/Z", "R/A/.hidden/Deep", "R/A/Locked/In", "R/x\\y"})
        d.mkpath(QString::fromUtf8(folder));
    ASSERT_EQ(::symlink(QFile::encodeName(d.c + QStringLiteral("/R")).constData(),
                        QFile::encodeName(d.c + QStringLiteral("/R/A/Loop")).constData()),
              0);
    ASSERT_EQ(::chmod(QFile::encodeName(d.c + QStringLiteral("/R/A/Locked")).constData(), 0), 0);
}

}  // namespace

TEST(FolderWalk, GoesDepthFirstInOrderAndReportsWhatItLeavesOut)
{
    Drive d;
    MakeTree(d);
    // The drive table is read here, so the child only walks.
    EXPECT_FALSE(d.files.toHost(QStringLiteral("C:\\")).isEmpty());
    const test::ChildRun run = test::RunUnprivileged([&] {
        Recorder r;
        const bool through = WalkFolders(d.files, QStringLiteral("C:\\R\\"), r.steps());
        return (r.events.join(u'\n') + QStringLiteral("\nthrough ") + (through ? u'1' : u'0')).toUtf8();
    });
    ASSERT_TRUE(run.ok) << run.error.toStdString() << " as " << test::UnprivilegedUserName().toStdString();
    const QStringList expected = {
        QStringLiteral("skipped Skipped C:\\R\\x\\y - the name holds a backslash"),
        QStringLiteral("visit C:\\R\\"),
        QStringLiteral("visit C:\\R\\A"),
        QStringLiteral("unlisted C:\\R\\A\\Locked - Permission denied"),
        QStringLiteral("visit C:\\R\\A\\Z"),
        QStringLiteral("visit C:\\R\\B"),
        QStringLiteral("through 1"),
    };
    EXPECT_EQ(QString::fromUtf8(run.output).split(u'\n'), expected);
}

TEST(FolderWalk, StopIsAskedBeforeEachListing)
{
    Drive d;
    for (const char *folder : {"R/A/Z", "R/B"})
        d.mkpath(QString::fromUtf8(folder));
    const struct {
        int stopAfter;
        bool through;
        QStringList visited;
    } cases[] = {
        {0, false, {}},
        {1, false, {QStringLiteral("visit C:\\R")}},
        {3, false, {QStringLiteral("visit C:\\R"), QStringLiteral("visit C:\\R\\A"), QStringLiteral("visit C:\\R\\A\\Z")}},
        {4, true,
         {QStringLiteral("visit C:\\R"), QStringLiteral("visit C:\\R\\A"), QStringLiteral("visit C:\\R\\A\\Z"),
          QStringLiteral("visit C:\\R\\B")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stopAfter);
        Recorder r;
        r.stopAfterVisits = c.stopAfter;
        EXPECT_EQ(WalkFolders(d.files, QStringLiteral("C:\\R"), r.steps()), c.through);
        EXPECT_EQ(r.events, c.visited);
    }
}

TEST(FolderWalk, WalksADeepTreeToItsBottom)
{
    Drive d;
    constexpr int kDepth = 300;
    QString relative = QStringLiteral("R");
    for (int i = 0; i < kDepth; ++i)
        relative += QStringLiteral("/d");
    d.mkpath(relative);

    Recorder r;
    ASSERT_TRUE(WalkFolders(d.files, QStringLiteral("C:\\R"), r.steps()));
    ASSERT_EQ(r.events.size(), kDepth + 1);
    EXPECT_EQ(r.events.last(), QStringLiteral("visit C:\\") + QString(relative).replace(u'/', u'\\'));
}
