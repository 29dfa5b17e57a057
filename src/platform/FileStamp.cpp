/*
 * Takes one stat of a host path and keeps device, inode, size and nanosecond modification and
 * change times for comparing file versions.
 */
#include "platform/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace vantor {

FileStamp FileStamp::of(const QString &hostPath)
{
    FileStamp s;
    struct stat st {};
    // An empty path or a failed stat gives an invalid all-zero stamp; two such stamps compare
    // equal.
    if (hostPath.isEmpty() || ::stat(QFile::encodeName(hostPath).constData(), &st) != 0)
        return s;
    s.valid = true;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return s;
}

}  // namespace vantor
