#pragma once
// What the system knows of removable and optical block devices: the list of them, the mount
// point and label of the medium in one, and whether an optical medium is a CD or a DVD.
//
// Every function takes any device name, including one that does not exist or cannot be opened:
// such a device reads as a drive without a medium ("" mount point, "" label).
#include <QString>
#include <QVector>

namespace vantor {

struct BlockDevice {
    QString node;   // "/dev/sr0"
    bool optical = false;
};

// Optical drives (/dev/sr*) and removable disks, in device-name order.
QVector<BlockDevice> ListRemovableBlockDevices();
// Where the medium of the device (or its first mounted partition) is mounted; "" when not.
QString MountPointOf(const QString &deviceNode);
// The file-system label of the medium in the device; "" when none, when nothing is mounted, or
// when an optical drive reports its tray empty or open (a mount left behind by an ejected disc).
// Taken from the udev database, else by probing the medium (libblkid), else from
// /dev/disk/by-label, else from the mounted file system.
QString MediumLabelOf(const QString &deviceNode);
// "CD-ROM" for a CD medium, "DVD-ROM" for a DVD, "BD-ROM" for a Blu-ray disc, from the udev
// properties or, without them, from the drive itself; "CD-ROM" when neither says.
QString OpticalMediaTextOf(const QString &deviceNode);

// False only when an optical drive answers that it holds no readable disc (no disc, tray open,
// drive not ready); true for every other device, and when the drive cannot be asked.
bool MediumPresent(const QString &deviceNode);
// The label of the file system in a device or an image file, read from the file system itself
// (libblkid); "" when it has none, cannot be read, or the build has no libblkid.
QString FileSystemLabelOf(const QString &deviceOrImage);
// Undoes the "\xNN" escapes with which udev and /dev/disk/by-label write unsafe label bytes.
QString DecodeUdevEscapes(const QString &text);

}  // namespace vantor
