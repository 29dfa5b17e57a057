#pragma once
// The folder scan's work list: the local folders named in the host's scan-task files (*.tsk in
// the catalogue folder), optionally widened by every sub-folder below them, then cut back so
// that scanning resumes at the folder where it last stopped.
//
// The list lives in RunState: ScanFolders holds the folders 1..n (the empty element 0 is
// implied, so an empty list is "upper bound 0"); ScanFolderKeys holds every listed folder in
// double quotes, in insertion order. Every folder ends with a backslash. The folder scan takes
// folders from the end of the list.
//
// Runs on the thread of the window; lets pending events run once per discovered folder, so an
// abort request (RunState::AbortFolderScan) set meanwhile stops the walk at its next folder.
#include "log/SkippedNameLog.h"

#include <QSet>
#include <QString>

namespace vantor {

struct Env;
struct HostSettings;
struct RunState;
class LogBox;
class ScannerControls;

// The folder named by a task-file line of the form "Folder -*] Local *": the text after the
// first "] Local " up to the first double quote after it (or the rest of the line), with a
// backslash appended when missing; "" for any other line.
QString TaskLineFolder(const QString &line);

class ScanTasks {
public:
    // Sub-folders whose names cannot be stored are logged to `log` when given.
    ScanTasks(const Env &env, RunState &state, const ScannerControls &controls, const HostSettings &host,
              LogBox *log = nullptr);

    // Rebuilds ScanFolders and ScanFolderKeys from the task files, discovers sub-folders when
    // "Discover New Folders" is ticked, and applies (and consumes) ResumeScanFolder. Unreadable
    // task files and folders are skipped without a message.
    void LoadTaskFolders();

    // Appends the folder and then every folder below it that is not listed yet, depth first,
    // parent before child, sub-folders in alphabetical order. Symbolic links to folders are never
    // followed; the walk keeps its own stack, so the depth of the tree does not matter. A folder
    // that cannot be listed is not appended and contributes nothing. A sub-folder whose name
    // cannot be stored is left out with everything below it, and logged (once per run).
    void DiscoverSubFolders(const QString &folder);

private:
    bool isListed(const QString &key) const;
    void addFolder(const QString &key);
    void readTaskFile(const QString &winPath);
    void applyResume();

    const Env &m_env;
    RunState &m_state;
    const ScannerControls &m_controls;
    const HostSettings &m_host;
    SkippedNameLog m_skippedNames;

    // Exact membership of ScanFolderKeys without a substring search of a growing text. Valid
    // while ScanFolderKeys is the text this object built; otherwise (or when a folder holds a
    // double quote, where the substring rule can differ from membership) the text is searched.
    QSet<QString> m_known;
    qsizetype m_knownKeysSize = 0;
    bool m_quoteInKeys = false;
};

}  // namespace vantor
