#include "platform/BlockDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStorageInfo>

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifdef VANTOR_HAVE_BLKID
#include <blkid/blkid.h>
#endif

namespace vantor {

namespace {

QString readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(64 * 1024)).trimmed();
}

// Undoes the byte escapes of a system file: a backslash, `prefix` and `digits` digits of `base`
// stand for one byte; anything else stays as it is.
QString decodeByteEscapes(const QByteArray &in, QByteArrayView prefix, int digits, int base)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const qsizetype digitsAt = i + 1 + prefix.size();
        if (in[i] == '\\' && digitsAt + digits <= in.size() && in.mid(i + 1, prefix.size()) == prefix) {
            bool ok = false;
            const int v = in.mid(digitsAt, digits).toInt(&ok, base);
            if (ok) {
                out.append(char(v));
                i = digitsAt + digits - 1;
                continue;
            }
        }
        out.append(in[i]);
    }
    return QString::fromUtf8(out);
}

// Undoes the octal escapes of /proc/self/mounts ("\040" for a blank).
QString unescapeMountField(const QByteArray &field)
{
    return decodeByteEscapes(field, "", 3, 8);
}

// The udev properties of a block device (the "E:KEY=VALUE" lines of its database entry); empty
// when the device is missing, is no block device, or udev keeps no database here.
QMap<QString, QString> udevProperties(const QString &deviceNode)
{
    QMap<QString, QString> out;
    struct stat st {};
    if (::stat(QFile::encodeName(deviceNode).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return out;
    QFile f(QStringLiteral("/run/udev/data/b%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine(64 * 1024).trimmed();
        if (!line.startsWith("E:"))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 2)
            out.insert(QString::fromUtf8(line.mid(2, eq - 2)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return out;
}

// The kernel's name of a block device node ("sdb1" for /dev/sdb1, also through symbolic links).
QString kernelName(const QString &node)
{
    const QString canonical = QFileInfo(node).canonicalFilePath();
    return canonical.isEmpty() ? QString() : QFileInfo(canonical).fileName();
}

// True when `part` is a partition of the whole device `whole` (both kernel names); sysfs keeps
// each partition as a sub-folder of its disk, so "sr1" is never taken for a partition of "sr10".
bool isPartitionOf(const QString &part, const QString &whole)
{
    if (part.isEmpty() || whole.isEmpty() || part == whole)
        return false;
    return QFileInfo::exists(QStringLiteral("/sys/block/%1/%2/partition").arg(whole, part));
}

struct Mount {
    QString source;      // the mounted device node
    QString mountPoint;
};

// The mount of the device itself or of one of its partitions.
Mount findMount(const QString &deviceNode)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    const QString whole = kernelName(deviceNode);
    while (!mounts.atEnd()) {
        const QList<QByteArray> fields = mounts.readLine(64 * 1024).split(' ');
        if (fields.size() < 2 || !fields[0].startsWith('/'))
            continue;
        const QString dev = unescapeMountField(fields[0]);
        const QString devName = kernelName(dev);
        const bool same = dev == deviceNode || (!whole.isEmpty() && devName == whole);
        if (same || isPartitionOf(devName, whole))
            return {dev, unescapeMountField(fields[1])};
    }
    return {};
}

// CDROM_DRIVE_STATUS of an optical drive; CDS_NO_INFO when the device cannot be asked.
int opticalDriveStatus(int fd)
{
    const int status = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT);
    return status < 0 ? CDS_NO_INFO : status;
}

class DeviceFd {
public:
    explicit DeviceFd(const QString &node)
        : m_fd(::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~DeviceFd() { if (m_fd >= 0) ::close(m_fd); }
    DeviceFd(const DeviceFd &) = delete;
    DeviceFd &operator=(const DeviceFd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool isBlockDevice(const QString &node)
{
    struct stat st {};
    return ::stat(QFile::encodeName(node).constData(), &st) == 0 && S_ISBLK(st.st_mode);
}

}  // namespace

QString DecodeUdevEscapes(const QString &text)
{
    return decodeByteEscapes(text.toUtf8(), "x", 2, 16);
}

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

bool MediumPresent(const QString &deviceNode)
{
    if (!isBlockDevice(deviceNode))
        return true;
    const DeviceFd fd(deviceNode);
    if (fd.get() < 0)
        return true;
    const int status = opticalDriveStatus(fd.get());
    return status != CDS_NO_DISC && status != CDS_TRAY_OPEN && status != CDS_DRIVE_NOT_READY;
}

QString MountPointOf(const QString &deviceNode)
{
    // Every file access asks for the root, so the drive itself is not asked here: opening an
    // optical drive can cost a command to the drive. The label, read before each file of a disc
    // scan, tells an ejected disc.
    return findMount(deviceNode).mountPoint;
}

QString FileSystemLabelOf(const QString &deviceOrImage)
{
#ifdef VANTOR_HAVE_BLKID
    blkid_probe probe = blkid_new_probe_from_filename(QFile::encodeName(deviceOrImage).constData());
    if (!probe)
        return QString();
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL);
    QString label;
    const char *value = nullptr;
    size_t length = 0;
    if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value)
        label = QString::fromUtf8(value);
    blkid_free_probe(probe);
    return label;
#else
    Q_UNUSED(deviceOrImage);
    return QString();
#endif
}

QString MediumLabelOf(const QString &deviceNode)
{
    const Mount m = findMount(deviceNode);
    if (m.mountPoint.isEmpty() || !MediumPresent(deviceNode))
        return QString();

    const QMap<QString, QString> props = udevProperties(m.source);
    if (props.contains(QStringLiteral("ID_FS_LABEL_ENC")))
        return DecodeUdevEscapes(props.value(QStringLiteral("ID_FS_LABEL_ENC")));
    if (props.contains(QStringLiteral("ID_FS_TYPE")))
        return QString();   // udev probed the medium and found no label

    const QString probed = FileSystemLabelOf(m.source);
    if (!probed.isEmpty())
        return probed;

    const QString source = QFileInfo(m.source).canonicalFilePath();
    const QDir byLabel(QStringLiteral("/dev/disk/by-label"));
    for (const QFileInfo &link : byLabel.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (!source.isEmpty() && link.canonicalFilePath() == source)
            return DecodeUdevEscapes(link.fileName());
    }
    return QStorageInfo(m.mountPoint).name();
}

QString OpticalMediaTextOf(const QString &deviceNode)
{
    const QMap<QString, QString> props = udevProperties(deviceNode);
    if (props.value(QStringLiteral("ID_CDROM_MEDIA")) == u"1") {
        bool dvd = false;
        for (auto it = props.cbegin(); it != props.cend(); ++it) {
            if (it.value() != u"1")
                continue;
            if (it.key().startsWith(QStringLiteral("ID_CDROM_MEDIA_BD")))
                return QStringLiteral("BD-ROM");
            if (it.key().startsWith(QStringLiteral("ID_CDROM_MEDIA_DVD"))
                || it.key().startsWith(QStringLiteral("ID_CDROM_MEDIA_HDDVD")))
                dvd = true;
        }
        return dvd ? QStringLiteral("DVD-ROM") : QStringLiteral("CD-ROM");
    }

    // Without udev, ask the drive: the DVD physical-format structure exists only on a DVD medium.
    if (isBlockDevice(deviceNode)) {
        const DeviceFd fd(deviceNode);
        if (fd.get() >= 0 && opticalDriveStatus(fd.get()) == CDS_DISC_OK) {
            dvd_struct s {};
            s.type = DVD_STRUCT_PHYSICAL;
            s.physical.layer_num = 0;
            if (::ioctl(fd.get(), DVD_READ_STRUCT, &s) == 0)
                return QStringLiteral("DVD-ROM");
        }
    }
    return QStringLiteral("CD-ROM");
}

}  // namespace vantor
