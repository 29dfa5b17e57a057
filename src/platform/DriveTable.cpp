/*
 * Maps drive letters to sources read from drives.ini in the program folder, else from the shared
 * folder, else from a default table built from the block devices present. Every query calls
 * refresh(), which rereads the chosen file only when its path or stamp differs from the last read,
 * so the const methods fill a mutable cache. Each line of the file gives a letter, a kind, a
 * source and an optional fixed label. Sources under /dev/ are resolved through the block-device
 * functions for mount point, label and media text; other sources are taken as directories.
 */
#include "platform/DriveTable.h"

#include "platform/BlockDevices.h"
#include "platform/VbText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace vantor {

DriveTable::DriveTable(const QString &programFolder, const QString &sharedFolder)
    : m_path(QDir(programFolder).filePath(QStringLiteral("drives.ini"))),
      m_sharedPath(sharedFolder.isEmpty() ? QString() : QDir(sharedFolder).filePath(QStringLiteral("drives.ini")))
{
}

// The file last chosen: the shared one only when the program folder's stamp is not valid and the
// shared one's is, otherwise the program folder's path.
QString DriveTable::path() const
{
    refresh();
    return m_loadedPath;
}

const DriveTable &DriveTable::none()
{
    static const DriveTable table{NoDrives{}};
    return table;
}

void DriveTable::refresh() const
{
    // A NoDrives table never reads a file or builds the defaults.
    if (m_none)
        return;
    FileStamp stamp = FileStamp::of(m_path);
    QString path = m_path;
    if (!stamp.valid && !m_sharedPath.isEmpty()) {
        if (const FileStamp shared = FileStamp::of(m_sharedPath); shared.valid) {
            path = m_sharedPath;
            stamp = shared;
        }
    }
    // A change of either the chosen path or its stamp rebuilds every entry from scratch.
    if (m_loaded && stamp == m_loadedStamp && path == m_loadedPath)
        return;
    m_loaded = true;
    m_loadedStamp = stamp;
    m_loadedPath = path;
    m_entries.clear();
    m_fromFile = stamp.valid;
    if (!m_fromFile) {
        loadDefaults();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loadDefaults();
        return;
    }
    while (!file.atEnd()) {
        // Expected form: "D - cdrom - /dev/sr0", optionally followed by " - Label"; each line is
        // read up to 64 KiB.
        const QString line = QString::fromUtf8(file.readLine(64 * 1024)).trimmed();
        const QStringList parts = line.split(QStringLiteral(" - "));
        // Lines with fewer than three fields, or a first field that is not one letter, are
        // skipped.
        if (parts.size() < 3 || parts[0].trimmed().size() != 1 || !parts[0].trimmed()[0].isLetter())
            continue;
        DriveEntry e;
        e.letter = parts[0].trimmed()[0].toUpper();
        const QString kind = parts[1].trimmed().toLower();
        if (kind == u"fixed")
            e.type = DriveFixed;
        else if (kind == u"removable")
            e.type = DriveRemovable;
        else if (kind == u"cdrom")
            e.type = DriveCdRom;
        else if (kind == u"dvd") {
            e.type = DriveCdRom;
            e.dvdMedium = true;
        }
        else if (kind == u"remote")
            e.type = DriveRemote;
        else
            continue;
        e.source = parts[2].trimmed();
        // Rejoined so a label may contain the separator: "E - fixed - /data - My - Disk" gives the
        // label "My - Disk".
        if (parts.size() >= 4) {
            e.fixedLabel = parts.mid(3).join(QStringLiteral(" - "));
            e.hasFixedLabel = true;
        }
        // A later line for the same letter replaces an earlier one.
        m_entries.insert(e.letter, e);
    }
}

void DriveTable::loadDefaults() const
{
    DriveEntry c;
    c.letter = u'C';
    c.type = DriveFixed;
    c.source = QStringLiteral("/");
    m_entries.insert(c.letter, c);
    // Devices take D onward in listing order; any beyond Z get no letter, so at most 23 are
    // mapped.
    char16_t next = u'D';
    for (const BlockDevice &dev : ListRemovableBlockDevices()) {
        if (next > u'Z')
            break;
        DriveEntry e;
        e.letter = QChar(next++);
        e.type = dev.optical ? DriveCdRom : DriveRemovable;
        e.source = dev.node;
        m_entries.insert(e.letter, e);
    }
}

std::optional<DriveEntry> DriveTable::entry(QChar letter) const
{
    refresh();
    // Stored letters are upper case, so lookups ignore case.
    const auto it = m_entries.constFind(letter.toUpper());
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

QList<QChar> DriveTable::letters() const
{
    refresh();
    return m_entries.keys();
}

QString DriveTable::rootOf(QChar letter) const
{
    const auto e = entry(letter);
    if (!e)
        return QString();
    QString root = e->source;
    // A device resolves to its mount point ("" when unmounted); any other source must be an
    // existing directory.
    if (root.startsWith(QStringLiteral("/dev/")))
        root = MountPointOf(root);
    else if (!QFileInfo(root).isDir())
        return QString();
    // Trailing slashes go but a lone "/" stays: "/mnt/usb//" becomes "/mnt/usb".
    while (root.size() > 1 && root.endsWith(u'/'))
        root.chop(1);
    return root;
}

DriveType DriveTable::typeOf(QChar letter) const
{
    const auto e = entry(letter);
    return e ? e->type : DriveNoRoot;
}

QString DriveTable::labelOf(QChar letter) const
{
    const auto e = entry(letter);
    if (!e)
        return QString();
    // For devices the medium's label wins; a fixed label in the file is ignored.
    if (e->source.startsWith(QStringLiteral("/dev/")))
        return MediumLabelOf(e->source);
    const QString root = rootOf(letter);
    if (root.isEmpty())
        return QString();
    // A fixed label is reported only while its root directory exists.
    if (e->hasFixedLabel)
        return e->fixedLabel;
    return QStorageInfo(root).name();
}

QString DriveTable::mediaTextOf(QChar letter) const
{
    const auto e = entry(letter);
    if (!e)
        return QString();
    switch (e->type) {
    case DriveFixed:
        return QStringLiteral("FIXED");
    case DriveRemote:
        return QStringLiteral("REMOTE");
    case DriveRemovable:
        return QStringLiteral("REMOVABLE");
    case DriveCdRom:
        // Device sources ask the drive; file sources answer by the "dvd" kind.
        if (e->source.startsWith(QStringLiteral("/dev/")))
            return OpticalMediaTextOf(e->source);
        return e->dvdMedium ? QStringLiteral("DVD-ROM") : QStringLiteral("CD-ROM");
    // Any other type, such as DriveNoRoot, has no media text.
    default:
        return QString();
    }
}

}  // namespace vantor
