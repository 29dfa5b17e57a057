#pragma once
// Drive facts the disc scanning needs from the drive table.
#include <QString>
#include <QStringList>

namespace vantor {

class DriveTable;

// True when the drive named by the first character of `path` is a fixed disk or a network drive
// (drive types 3 and 4); false for removable and CD-ROM drives and for letters the table does not
// know.
bool IsFixedOrNetworkDrive(const QString &path, const DriveTable &drives);

// The letters of the removable and CD-ROM drives (types 2 and 5), "A" to "Z" in order.
QStringList DiscDriveLetters(const DriveTable &drives);

}  // namespace vantor
