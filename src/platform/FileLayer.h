#pragma once
// The file layer: every file and folder access of the scanner, on Windows-form paths
// ("C:\Photos\a.jpg") that the drive table maps onto this machine.
//
// Hidden and system files, which the scanner's file lists leave out, are names that begin with
// "." and entries that are neither regular files nor folders. Folder walks never follow a
// symbolic link to a folder. Names that cannot be written in Windows form (holding a backslash)
// or that do not survive the round trip through text (invalid UTF-8) are left out of listings,
// since no catalogue row could name them again.
#include "platform/DriveTable.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantor {

struct FileFacts {
    qint64 size = 0;
    qint64 allocated = 0;   // bytes the file occupies on disk
    QDateTime modified;
};

class FileLayer {
public:
    explicit FileLayer(const DriveTable &drives) : m_drives(drives) {}
    virtual ~FileLayer() = default;

    const DriveTable &drives() const { return m_drives; }

    // The host path of a Windows-form path; "" when its drive is unknown, empty or the path is
    // not of the form "X:\...".
    virtual QString toHost(const QString &winPath) const;

    // True when a normal file (regular, not hidden) exists at the path: the directory look-up
    // that sees normal, read-only and archive files only.
    virtual bool isNormalFile(const QString &winPath) const;
    // True when anything exists at the path.
    virtual bool exists(const QString &winPath) const;
    virtual std::optional<FileFacts> facts(const QString &winPath) const;

    // The normal files of a folder whose names match one of the ";"-separated patterns (case
    // ignored), in alphabetical order; nullopt when the folder cannot be listed.
    virtual std::optional<QStringList> listFiles(const QString &winFolder, const QString &patternList) const;
    // The full Windows-form paths (without trailing backslash) of the sub-folders of a folder, in
    // alphabetical order, leaving out hidden folders and symbolic links; nullopt when the folder
    // cannot be listed.
    virtual std::optional<QStringList> listSubFolders(const QString &winFolder) const;

    // The actual name of `name` in `winFolder`, matched without regard to case when no exact
    // match exists; "" when there is none.
    virtual QString findFileNoCase(const QString &winFolder, const QString &name) const;

private:
    const DriveTable &m_drives;
};

}  // namespace vantor
