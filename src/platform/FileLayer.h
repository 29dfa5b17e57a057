#pragma once
// The file layer: every file and folder access of the scanner, on Windows-form paths
// ("C:\Photos\a.jpg") that the drive table maps onto this machine.
//
// Hidden and system files, which the scanner's file lists leave out, are names that begin with
// "." and entries that are neither regular files nor folders. Folder walks never follow a
// symbolic link to a folder. Names that cannot be written in Windows form (holding a backslash)
// or that do not survive the round trip through text (invalid UTF-8) are left out of listings,
// since no catalogue row could name them again; a listing reports each one it left out, so the
// walk can say so in the log.
#include "platform/DriveTable.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace vantor {

// What a look-up found at a path. Only Gone says that the file is not there: the file system
// answered "no such file or folder" (ENOENT, ENOTDIR) on a drive whose root can be reached and
// is not empty (an empty root is what a share or medium that is not mounted leaves behind).
// Every other failure (a folder that cannot be entered, an I/O error, a stale network handle, a
// drive that is unknown or holds no medium) is Unknown, with its cause in `reason`.
enum class PathState {
    Normal,   // a normal file: regular, not hidden
    Hidden,   // a regular file with a hidden name
    Other,    // something else exists there: a folder, a device, a socket
    Gone,
    Unknown,
};

struct PathCheck {
    PathState state = PathState::Unknown;
    QString reason;   // why the look-up failed; "" unless state is Unknown

    bool known() const { return state != PathState::Unknown; }
    bool isNormal() const { return state == PathState::Normal; }
    // A regular file, hidden or not: a row naming it still has its file.
    bool isFile() const { return state == PathState::Normal || state == PathState::Hidden; }
    bool exists() const { return isFile() || state == PathState::Other; }
    // The one rule for "a row's file is gone": the path names nothing any more, or names a
    // folder or another kind of entry now. Never a failure to look (Unknown), never a hidden
    // file that is there.
    bool fileGone() const { return state == PathState::Gone || state == PathState::Other; }
};

// A name a folder listing left out because no catalogue row could name it again.
struct SkippedName {
    QString name;     // the name alone, printable: bytes that are not valid UTF-8 and control
                      // characters written as \xNN
    QString reason;   // "the name holds a backslash", "the name is not valid UTF-8"

    // The log line for the name in `winFolder`: "Skipped C:\Photos\caf\xE9.jpg - the name is
    // not valid UTF-8".
    QString describe(const QString &winFolder) const;
};
using SkippedNames = QVector<SkippedName>;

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
    // not of the form "X:\...", or when it would leave the drive's root: a "." or ".." name, an
    // empty name between two backslashes, or a "/" (a separator here) anywhere in it. Nothing is
    // opened, listed or deleted through such a path; check() says why ("The path leaves its
    // drive").
    virtual QString toHost(const QString &winPath) const;

    // What is at the path. One stat; when it answers "no such file", a look at the drive's root
    // as well, to tell a vanished file from a drive that is not there.
    virtual PathCheck check(const QString &winPath) const;
    // True when a normal file (regular, not hidden) exists at the path: the directory look-up
    // that sees normal, read-only and archive files only. False on any failure.
    bool isNormalFile(const QString &winPath) const { return check(winPath).isNormal(); }
    // True when anything exists at the path. False on any failure.
    bool exists(const QString &winPath) const { return check(winPath).exists(); }
    // The file's size, space on disk and date; a failure with its reason ("No such file or
    // directory") when the path cannot be looked up.
    virtual Result<FileFacts> facts(const QString &winPath) const;

    // The normal files of a folder whose names match one of the ";"-separated patterns (case
    // ignored), in alphabetical order; a failure with its reason when the folder cannot be listed.
    // Matching files whose names cannot be stored are appended to `skipped` (when given) instead.
    virtual Result<QStringList> listFiles(const QString &winFolder, const QString &patternList,
                                          SkippedNames *skipped = nullptr) const;
    // The full Windows-form paths (without trailing backslash) of the sub-folders of a folder, in
    // alphabetical order, leaving out hidden folders and symbolic links; a failure with its reason
    // when the folder cannot be listed. Sub-folders whose names cannot be stored are appended to `skipped` (when
    // given) instead.
    virtual Result<QStringList> listSubFolders(const QString &winFolder, SkippedNames *skipped = nullptr) const;

    // The actual name of `name` in `winFolder`, matched without regard to case when no exact
    // match exists; "" when there is none.
    virtual QString findFileNoCase(const QString &winFolder, const QString &name) const;

private:
    const DriveTable &m_drives;
};

}  // namespace vantor
