#include "platform/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vantor {

namespace {

QString readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

// Undoes the octal escapes of /proc/self/mounts ("\040" for a blank).
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int v = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}

// The udev properties of a block device ("E:KEY=VALUE" lines of its database entry).
QString udevProperty(const QString &deviceNode, const QString &key)
{
    struct stat st {};
    if (::stat(QFile::encodeName(deviceNode).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return QString();
    QFile f(QStringLiteral("/run/udev/data/b%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray prefix = "E:" + key.toUtf8() + '=';
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size()));
    }
    return QString();
}

}  // namespace

QVector<BlockDevice> ListRemovableBlockDevices()
{
    QVector<BlockDevice> out;
    const QDir sys(QStringLiteral("/sys/block"));
    const QStringList names = sys.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const bool optical = name.startsWith(QStringLiteral("sr"));
        const bool removable = readSmallFile(sys.filePath(name + QStringLiteral("/removable"))) == u"1";
        if (optical || removable)
            out.push_back({QStringLiteral("/dev/") + name, optical});
    }
    return out;
}

QString MountPointOf(const QString &deviceNode)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return QString();
    const QString canonical = QFileInfo(deviceNode).canonicalFilePath();
    while (!mounts.atEnd()) {
        const QList<QByteArray> fields = mounts.readLine().split(' ');
        if (fields.size() < 2)
            continue;
        const QString dev = unescapeMountField(fields[0]);
        const QString devCanonical = QFileInfo(dev).canonicalFilePath();
        const bool same = dev == deviceNode || (!canonical.isEmpty() && devCanonical == canonical);
        // A partition of the device counts as its medium (/dev/sdb1 for /dev/sdb).
        const bool partition = !canonical.isEmpty() && devCanonical.startsWith(canonical)
                               && devCanonical.size() > canonical.size();
        if (same || partition)
            return unescapeMountField(fields[1]);
    }
    return QString();
}

QString MediumLabelOf(const QString &deviceNode)
{
    if (MountPointOf(deviceNode).isEmpty())
        return QString();
    const QString fromUdev = udevProperty(deviceNode, QStringLiteral("ID_FS_LABEL_ENC"));
    if (!fromUdev.isEmpty()) {
        // udev escapes unsafe characters as \xNN.
        QByteArray out;
        const QByteArray in = fromUdev.toUtf8();
        for (int i = 0; i < in.size(); ++i) {
            if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x') {
                bool ok = false;
                const int v = in.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out.append(char(v));
                    i += 3;
                    continue;
                }
            }
            out.append(in[i]);
        }
        return QString::fromUtf8(out);
    }
    const QString canonical = QFileInfo(deviceNode).canonicalFilePath();
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (link.canonicalFilePath().startsWith(canonical) && !canonical.isEmpty()) {
            QString name = link.fileName();
            name.replace(QStringLiteral("\\x20"), QStringLiteral(" "));
            return name;
        }
    }
    return QString();
}

QString OpticalMediaTextOf(const QString &deviceNode)
{
    if (udevProperty(deviceNode, QStringLiteral("ID_CDROM_MEDIA_BD")) == u"1")
        return QStringLiteral("BD-ROM");
    for (const char *key : {"ID_CDROM_MEDIA_DVD", "ID_CDROM_MEDIA_DVD_R", "ID_CDROM_MEDIA_DVD_RW",
                            "ID_CDROM_MEDIA_DVD_PLUS_R", "ID_CDROM_MEDIA_DVD_PLUS_RW"}) {
        if (udevProperty(deviceNode, QString::fromLatin1(key)) == u"1")
            return QStringLiteral("DVD-ROM");
    }
    return QStringLiteral("CD-ROM");
}

}  // namespace vantor
