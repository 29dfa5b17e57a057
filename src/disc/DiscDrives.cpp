/*
 * Sorts drive letters into disc drives and fixed or network drives using the types the drive table
 * reports.
 */
#include "disc/DiscDrives.h"

#include "platform/DriveTable.h"

namespace vantor {

bool IsFixedOrNetworkDrive(const QString &path, const DriveTable &drives)
{
    if (path.isEmpty())
        return false;
    // Only the first character is looked at, so "D:\x" and "D" classify alike.
    const DriveType type = drives.typeOf(path[0]);
    return type == DriveFixed || type == DriveRemote;
}

QStringList DiscDriveLetters(const DriveTable &drives)
{
    QStringList out;
    for (char16_t c = u'A'; c <= u'Z'; ++c) {
        const DriveType type = drives.typeOf(QChar(c));
        if (type == DriveRemovable || type == DriveCdRom)
            out << QString(QChar(c));
    }
    return out;
}

}  // namespace vantor
