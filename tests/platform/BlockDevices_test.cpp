// What the system says about disc drives: labels read from a real file system image, udev's
// escapes, and devices that are missing or are no block devices.
#include "support/Installation.h"

#include "platform/BlockDevices.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vantor::test {
namespace {

TEST(BlockDevices, LabelIsReadFromTheFileSystemItself)
{
    // Given folders, findExecutable looks only in them, not on PATH.
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"), {"/usr/sbin", "/sbin"});
    if (mkfs.isEmpty())
        GTEST_SKIP() << "mkfs.ext4 is not installed";
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disc.img"));
    QFile f(image);
    // The file system is made on a plain 4 MiB file, so no device or privilege is needed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 * 1024 * 1024));
    f.close();
    // A space, quotes and a non-ASCII letter check that the label comes back unchanged.
    const QString label = QStringLiteral("Fotos 'Ä'");
    QString error;
    // -F lets mkfs write to a file that is no block device, -q keeps it quiet, and -L sets the
    // label.
    ASSERT_TRUE(RunTool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), label, image}, {},
                        nullptr, &error))
        << error.toStdString();

    const QString read = FileSystemLabelOf(image);
    // An empty label from a freshly labelled image means the label reader is absent, so the test
    // skips instead of failing.
    if (read.isEmpty())
        GTEST_SKIP() << "built without libblkid";
    EXPECT_EQ(read, label);
    EXPECT_EQ(FileSystemLabelOf(dir.filePath(QStringLiteral("missing.img"))), QString());
}

TEST(BlockDevices, UdevEscapes)
{
    // Each \xNN is one byte, and the bytes are read as UTF-8 together, so \xc3\x84 becomes Ä; a
    // short "\x2" or a non-hex "\xzz" is kept as written.
    const std::pair<const char *, const char *> cases[] = {
        {"PHOTOS", "PHOTOS"},
        {"MY\\x20DISC", "MY DISC"},
        {"Fotos\\x20\\xc3\\x84", "Fotos \xc3\x84"},
        {"half\\x2", "half\\x2"},
        {"odd\\xzz", "odd\\xzz"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DecodeUdevEscapes(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(BlockDevices, MissingOrFalseDevicesReadAsEmptyDrives)
{
    QTemporaryDir dir;
    const QString notADevice = dir.filePath(QStringLiteral("plain-file"));
    QFile f(notADevice);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A missing node, a plain file and an empty name all give the same answers.
    for (const QString &node : {QStringLiteral("/dev/vantor-no-such-drive"), notADevice, QString()}) {
        SCOPED_TRACE(node.toStdString());
        EXPECT_EQ(MountPointOf(node), QString());
        EXPECT_EQ(MediumLabelOf(node), QString());
        // With no device to ask, the media text falls back to CD-ROM and the medium counts as
        // present.
        EXPECT_EQ(OpticalMediaTextOf(node), QStringLiteral("CD-ROM"));
        EXPECT_TRUE(MediumPresent(node));
    }

    // The same through a drive table naming them.
    QFile ini(dir.filePath(QStringLiteral("drives.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // F fixes a label, but its source is gone, and the loop below expects its label to read as
    // empty all the same.
    ini.write("D - cdrom - /dev/vantor-no-such-drive\r\nE - removable - " + notADevice.toUtf8()
              + "\r\nF - cdrom - " + dir.filePath(QStringLiteral("gone")).toUtf8() + " - LABEL\r\n");
    ini.close();
    DriveTable drives(dir.path());
    for (const QChar letter : {u'D', u'E', u'F'}) {
        EXPECT_EQ(drives.rootOf(letter), QString()) << letter.toLatin1();
        EXPECT_EQ(drives.labelOf(letter), QString()) << letter.toLatin1();
    }
    // The type still comes from the table line, though the device behind it is missing.
    EXPECT_EQ(drives.typeOf(u'D'), DriveCdRom);
    EXPECT_EQ(drives.mediaTextOf(u'D'), QStringLiteral("CD-ROM"));
}

}  // namespace
}  // namespace vantor::test
