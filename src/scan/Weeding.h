#pragma once
// Weeding: removes the catalogue rows of a folder whose files are gone. Runs after the folder
// scan has added a folder's new files; deletion goes through Catalogue::DeleteCatalogRecord, so
// a file's rows leave filedata and every per-task table together.
//
// A file counts as present when a regular file exists at its path, hidden files included: the
// folder scan never adds hidden files itself, but a row the host made for one must not be
// removed while the file is there. A path that names a folder or another kind of entry now
// names no file: its row goes.
//
// A row is deleted only when the file is known to be gone: the file system answered "no such
// file" on a drive that can be reached, or something other than a file stands there. A file that cannot be checked (a folder that cannot be
// entered, an I/O error, a stale network handle, a drive that cannot be reached) keeps its row,
// which is tried again at the next visit; each visit logs one line per folder for such files.
#include "catalogue/CatalogRecord.h"

#include <QString>
#include <QVector>

namespace vantor {

struct RunState;
class Catalogue;
class FileLayer;
class IClock;
class ImageProbe;
class LogBox;
class StatusLine;

struct WeedResult {
    bool readRows = false;   // false: the folder's rows could not be read (logged)
    int removed = 0;         // rows deleted
    int failed = 0;          // deletes that failed (logged with the file's path)
    int unchecked = 0;       // rows kept because their file could not be checked (logged once)
};

class Weeding {
public:
    // `clock` paces the events let run during a walk. Every reference must outlive the weeding.
    Weeding(const FileLayer &files, const IClock &clock, RunState &state, StatusLine &status, LogBox &log,
            Catalogue &catalogue, const ImageProbe &probe);

    // Walks the rows of `folder` (drive letter, colon and trailing backslash) and deletes each
    // row whose file is gone. Stops after the current row when AbortFolderScan is set;
    // the remaining rows wait for the next visit. Lets pending events run while it walks, and
    // stops when they close or switch the catalogue: rows read from one catalogue are never
    // deleted from another.
    WeedResult weedFolder(const QString &folder);
    // The same walk over rows of one folder read earlier by the caller under the connection
    // generation `readUnder` (Catalogue::connectionGeneration).
    WeedResult weedRows(const QVector<CatalogRecord> &rows, quint64 readUnder);

private:
    // False when the catalogue was switched before the delete could be made.
    bool deleteRow(const CatalogRecord &row, const QString &path, quint64 readUnder, WeedResult &result);

    const FileLayer &m_files;
    const IClock &m_clock;
    RunState &m_state;
    StatusLine &m_status;
    LogBox &m_log;
    Catalogue &m_catalogue;
    const ImageProbe &m_probe;
};

}  // namespace vantor
