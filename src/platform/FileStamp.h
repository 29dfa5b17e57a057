#pragma once
// What tells one version of a file from another without reading it: its identity (device and
// inode), size and times, from one stat of its host path. A file rewritten in place changes its
// size or modification time; one renamed over it has another inode.
#include <QString>

namespace vantor {

struct FileStamp {
    bool valid = false;   // false when the path could not be looked up
    quint64 device = 0, inode = 0;
    qint64 size = 0, mtimeNs = 0, ctimeNs = 0;
    bool operator==(const FileStamp &) const = default;

    static FileStamp of(const QString &hostPath);
};

}  // namespace vantor
