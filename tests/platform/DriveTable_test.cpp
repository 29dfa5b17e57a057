// The example drive table that the package installs beside the documentation: copied into a
// program folder, it reads as its own comments say, and its comment lines add no drive.
#include "platform/DriveTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

struct Expected {
    char letter;
    DriveType type;
    const char *source;
    const char *label;   // nullptr: the table fixes none
    bool dvd;
};

TEST(DriveTable, ThePackagedExampleReadsAsItsCommentsSay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QFile::copy(QStringLiteral(VANTOR_SOURCE_DIR "/packaging/drives.ini"), folder.filePath(QStringLiteral("drives.ini"))));
    const DriveTable table(folder.path());

    const Expected expected[] = {
        {'C', DriveFixed, "/", nullptr, false},
        {'D', DriveCdRom, "/dev/sr0", nullptr, true},
        {'E', DriveRemovable, "/media/usb", nullptr, false},
        {'N', DriveRemote, "/mnt/nas", nullptr, false},
        {'P', DriveFixed, "/srv/photos", "PHOTOS", false},
    };
    QList<QChar> letters;
    for (const Expected &e : expected)
        letters << QChar(e.letter);
    EXPECT_EQ(table.letters(), letters) << "a comment line was read as a drive, or a drive line was lost";
    for (const Expected &e : expected) {
        const std::optional<DriveEntry> entry = table.entry(QChar(e.letter));
        ASSERT_TRUE(entry) << e.letter;
        EXPECT_EQ(entry->type, e.type) << e.letter;
        EXPECT_EQ(entry->source, QString::fromUtf8(e.source)) << e.letter;
        EXPECT_EQ(entry->hasFixedLabel, e.label != nullptr) << e.letter;
        if (e.label) {
            EXPECT_EQ(entry->fixedLabel, QString::fromUtf8(e.label)) << e.letter;
        }
        EXPECT_EQ(entry->dvdMedium, e.dvd) << e.letter;
    }
}

// A user without a drive table of their own uses the installation's; theirs wins as soon as it
// is there, and the table in use is the one messages name.
TEST(DriveTable, TheInstallationsTableServesUntilTheUserHasOne)
{
    QTemporaryDir user, installation;
    auto write = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const DriveTable table(user.path(), installation.path());
    EXPECT_EQ(table.rootOf(u'C'), QStringLiteral("/")) << "neither has one: the defaults";
    EXPECT_EQ(table.path(), user.filePath(QStringLiteral("drives.ini")));

    ASSERT_TRUE(write(installation.filePath(QStringLiteral("drives.ini")), "C - fixed - " + QFile::encodeName(installation.path())));
    EXPECT_EQ(table.rootOf(u'C'), installation.path());
    EXPECT_EQ(table.path(), installation.filePath(QStringLiteral("drives.ini")));

    ASSERT_TRUE(write(user.filePath(QStringLiteral("drives.ini")), "C - fixed - " + QFile::encodeName(user.path())));
    EXPECT_EQ(table.rootOf(u'C'), user.path());
    EXPECT_EQ(table.path(), user.filePath(QStringLiteral("drives.ini")));
}

}  // namespace
