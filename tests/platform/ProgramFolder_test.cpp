// The program folder is the user's own: a folder or file another user can write is refused, and
// every file written there replaces the old one through a new file and a rename, never through a
// link and never leaving a cut-off file behind.
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantor;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(ProgramFolder, AFolderOrFileOtherUsersCanWriteIsRefused)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QStringList files = {QStringLiteral("vantor.ini"), QStringLiteral("vantor.lock")};
    ASSERT_TRUE(CheckProgramFolderPrivate(folder, files));

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const Status shared = CheckProgramFolderPrivate(folder, files);
    ASSERT_FALSE(shared);
    EXPECT_EQ(shared.error(), folder + QStringLiteral(" (mode 1777, owner uid %1) can be written by other users").arg(::geteuid()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    ASSERT_TRUE(Write(dir.filePath(QStringLiteral("vantor.ini")), "[Settings]\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("vantor.ini"))).constData(), 0666), 0);
    EXPECT_FALSE(CheckProgramFolderPrivate(folder, files));
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("vantor.ini"))));

    // A link where the program's own file belongs was put there by someone else.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), dir.filePath(QStringLiteral("vantor.lock"))));
    const Status linked = CheckProgramFolderPrivate(folder, files);
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().contains(QStringLiteral("is a link"))) << linked.error().toStdString();
}

TEST(ProgramFolder, AReplacedFileNeverWritesThroughALink)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    const QString settings = dir.filePath(QStringLiteral("vantor.ini"));
    ASSERT_TRUE(Write(victim, "the victim's own"));
    ASSERT_TRUE(QFile::link(victim, settings));

    ASSERT_TRUE(ReplaceFileContents(settings, "[Settings]\r\n"));
    EXPECT_EQ(ReadAll(victim), QByteArray("the victim's own"));
    EXPECT_FALSE(QFileInfo(settings).isSymLink());
    EXPECT_EQ(ReadAll(settings), QByteArray("[Settings]\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2) << "a new file was left behind";
}

// On a full disk the old file stays whole and nothing new is left beside it.
TEST(ProgramFolder, AFullDiskLeavesTheOldFileWhole)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    QTemporaryDir dir;
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                          QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir.path()}),
              0);
    const QString settings = dir.filePath(QStringLiteral("vantor-extra.ini"));
    ASSERT_TRUE(Write(settings, "Run On Battery - 1\r\n"));
    QFile filler(dir.filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    const Status written = ReplaceFileContents(settings, QByteArray(32 * 1024, 'y'));
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.error().contains(QStringLiteral("No space left on device"))) << written.error().toStdString();
    EXPECT_EQ(ReadAll(settings), QByteArray("Run On Battery - 1\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "a cut-off new file was left behind";
    QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir.path()});
}
