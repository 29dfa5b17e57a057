// Where a run keeps its files and reads the host's: a folder given, a folder of the user's own
// beside an installation for the whole system, and the host's files found from either.
#include "app/ProgramHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vantor;

namespace {

// An installation laid out as the package lays it: <root>/opt/pellix/{pellix.ini,vantor/}, and
// a user's data folder beside it.
struct Layout {
    QTemporaryDir dir;
    QString installation() const { return dir.filePath(QStringLiteral("opt/pellix")); }
    QString executableFolder() const { return installation() + QStringLiteral("/vantor"); }
    QString data() const { return dir.filePath(QStringLiteral("home/.local/share")); }
    Layout()
    {
        QDir().mkpath(executableFolder());
        QFile ini(installation() + QStringLiteral("/pellix.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    ProgramHomeInputs inputs(const QString &home = {}, const QString &environmentHome = {}) const
    {
        return {home, environmentHome, executableFolder(), data()};
    }
};

}  // namespace

TEST(ProgramHome, AGivenFolderIsUsedAndTheHostFilesAreFoundAboveItOrInTheInstallation)
{
    Layout layout;
    const QString own = layout.dir.filePath(QStringLiteral("mine/Vantor"));
    QDir().mkpath(own);

    // Nothing of Pellix above the folder: the installation's files.
    ProgramHome home = FindProgramHome(layout.inputs(own));
    EXPECT_EQ(home.programFolder, own);
    EXPECT_EQ(home.hostFolder, layout.installation());
    EXPECT_EQ(home.hostFolders, (QStringList{layout.dir.filePath(QStringLiteral("mine")), layout.installation()}));
    EXPECT_FALSE(home.userFolder);

    // A Pellix of its own above it (a copy, a demo): that one.
    QFile ini(layout.dir.filePath(QStringLiteral("mine/pellix.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    EXPECT_EQ(FindProgramHome(layout.inputs(own)).hostFolder, layout.dir.filePath(QStringLiteral("mine")));

    // VANTOR_HOME gives the folder when --home does not; --home wins.
    home = FindProgramHome(layout.inputs({}, own));
    EXPECT_EQ(home.programFolder, own);
    EXPECT_TRUE(home.userFolder) << "made on first use";
    EXPECT_EQ(FindProgramHome(layout.inputs(QStringLiteral("/elsewhere"), own)).programFolder, QStringLiteral("/elsewhere"));
}

TEST(ProgramHome, AnInstallationForTheWholeSystemGivesEachUserAFolderOfTheirOwn)
{
    Layout layout;
    const ProgramHome home = FindProgramHome(layout.inputs());
    if (::getuid() == 0) {
        // Root's own: root never writes into the installation, though it could.
        EXPECT_EQ(home.programFolder, layout.data() + QStringLiteral("/vantor"));
        EXPECT_TRUE(home.userFolder);
    } else {
        // The user made this copy: it is their program folder.
        EXPECT_EQ(home.programFolder, layout.executableFolder());
        EXPECT_FALSE(home.userFolder);
    }
    EXPECT_EQ(home.hostFolder, layout.installation());

    ASSERT_TRUE(MakeUserFolder(layout.data() + QStringLiteral("/vantor")).ok());
    EXPECT_EQ(QFileInfo(layout.data() + QStringLiteral("/vantor")).permissions() & 0x0077, 0) << "the user's alone";
    const Status blocked = MakeUserFolder(layout.installation() + QStringLiteral("/pellix.ini/vantor"));
    EXPECT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.error().contains(QStringLiteral("pellix.ini"))) << qPrintable(blocked.error());
}
