#pragma once
// The drive table: which directory or block device of this machine stands behind each drive
// letter of the Windows-form paths the scanner keeps ("C:\Photos\a.jpg").
//
// Read from `drives.ini` in the program folder, one line per drive:
//   <letter> - <kind> - <source> [- <label>]
// kind is fixed, removable, cdrom or remote (or dvd: a CD-ROM drive whose directory-backed
// medium is a DVD); source is a directory, or a block device whose current mount point is the
// drive's root. Without the file, C is fixed at "/" and every optical or removable block device
// gets the next free letter from D on. The file is re-read when it changes (another file renamed
// over it, or its size or times changed). A source that does not exist makes an empty drive.
#include "platform/FileStamp.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

namespace vantor {

// The classic drive type numbers.
enum DriveType : int { DriveUnknown = 0, DriveNoRoot = 1, DriveRemovable = 2, DriveFixed = 3, DriveRemote = 4, DriveCdRom = 5 };

struct DriveEntry {
    QChar letter;
    DriveType type = DriveUnknown;
    QString source;       // directory or block device
    QString fixedLabel;   // label given by the table for a directory-backed drive
    bool hasFixedLabel = false;
    bool dvdMedium = false;   // kind "dvd"
};

class DriveTable {
public:
    // drives.ini of the program folder, or, while it has none, that of `sharedFolder` (the
    // installation's, which the machine's administrator keeps for every user); "" for none.
    explicit DriveTable(const QString &programFolder, const QString &sharedFolder = QString());
    virtual ~DriveTable() = default;
    // A table without drives that reads no file: for a file layer that maps its own paths and
    // must never load or reload the shared table (one used on another thread).
    static const DriveTable &none();

    // The entry of a drive letter (either case), if the table has one.
    std::optional<DriveEntry> entry(QChar letter) const;
    // All letters in order.
    QList<QChar> letters() const;

    // The host directory at the root of the drive; "" when the drive is unknown or holds no
    // mounted medium. Never ends with "/" except for "/" itself.
    virtual QString rootOf(QChar letter) const;
    virtual DriveType typeOf(QChar letter) const;
    // The volume label of the medium in the drive; "" for an empty drive.
    virtual QString labelOf(QChar letter) const;
    // The media type text: "FIXED", "REMOVABLE", "REMOTE", "CD-ROM", "DVD-ROM"... An optical
    // drive's text begins with "CD" for a CD medium and with "DVD" for a DVD medium.
    virtual QString mediaTextOf(QChar letter) const;

    // The drive table in use (or looked for, when there is none).
    QString path() const;

private:
    struct NoDrives {};
    explicit DriveTable(NoDrives) : m_none(true) {}
    void refresh() const;
    void loadDefaults() const;

    bool m_none = false;
    QString m_path;
    QString m_sharedPath;
    mutable QString m_loadedPath;
    mutable FileStamp m_loadedStamp;   // the version of the file loaded
    mutable bool m_loaded = false;
    mutable bool m_fromFile = false;
    mutable QMap<QChar, DriveEntry> m_entries;
};

}  // namespace vantor
