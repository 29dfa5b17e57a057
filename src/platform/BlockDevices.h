#pragma once
// What the system knows of removable and optical block devices: the list of them, the mount
// point and label of the medium in one, and whether an optical medium is a CD or a DVD.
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
// The file-system label of the medium in the device; "" when none or no medium.
QString MediumLabelOf(const QString &deviceNode);
// "CD-ROM" for a CD medium, "DVD-ROM" for a DVD, "BD-ROM" for a Blu-ray disc; "CD-ROM" when the
// system does not say.
QString OpticalMediaTextOf(const QString &deviceNode);

}  // namespace vantor
