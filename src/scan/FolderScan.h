#pragma once
// The folder scan: keeps the catalogue in step with the task folders. Each tick of tmrTASKS
// takes one folder from the end of ScanFolders (reloading the task list when it is used up),
// compares the number of matching files on disk (the host's thumbnails left out, as they never
// get rows) with the number of catalogued rows, and only when they differ walks the folder:
// every file whose FolderAndFileTag is not catalogued gets a new row with its identity columns
// (new-file discovery), taking the place of the rows its name had before it changed, then the
// folder's rows of vanished files are removed (weeding). A pass over every folder
// (runAllFoldersOnce) walks each folder whatever its count, so that a file changed, renamed or
// swapped for another since the last visit is caught in the same pass.
//
// Works only while the gate has set OkToScan, no disc scan runs and "Scan per Pellix Tasks" is
// ticked. A tick that passes these checks clears AbortFolderScan first: the gate, a database
// switch or an exit set it to stop a running walk, and work that is permitted again must not
// stay crippled by an old request.
//
// Runs on the thread of the window and lets pending events run between steps (at most every
// EventPacer slice during a walk). No catalogue transaction is open while they run.
#include "catalogue/NewRow.h"   // SizeColumnValue, the size stored for a new file
#include "config/WorkerContext.h"
#include "log/SkippedNameLog.h"
#include "platform/Clock.h"
#include "scan/ScanTasks.h"
#include "scan/Weeding.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QTimer;

namespace vantor {

class Catalogue;
struct FolderTags;
class FolderWatch;
class ImageProbe;
class RowWriter;

// The selected file types of the folder scan: the listing's patterns and the name endings that
// Catalogue::countFolderRows counts (compared alike on every engine).
struct FolderQuery {
    QString patternList;     // "*.jpg;*.gif"; "" when no file type is selected
    QStringList extensions;  // the selected entries, ".jpg", in list order
};
FolderQuery BuildFolderQuery(const QStringList &selectedTypes);

struct DiscoveryResult {
    int added = 0;     // new rows written (of this folder, or of folders whose rows were held)
    int failed = 0;    // files whose row could not be written or looked up (logged)
    int unreadable = 0;   // listed files whose size and date could not be read (logged)
    int writeFailed = 0;  // of which rows that could not be written (counted in the totals already)
    bool aborted = false;
    WeedResult weeding;
};

class FolderScan {
public:
    enum class Step {
        GateClosed,     // not permitted now, or a walk is already running
        NothingToScan,  // the task list is empty even after reloading it
        NoFileTypes,    // no file type selected: the folder stays in the list
        Scanned,        // one folder done and removed from the list
        Aborted,        // AbortFolderScan stopped the work
    };

    // `probe` is the folder scan's own instance; `tmrTASKS` is disabled while a folder is
    // worked on and enabled again afterwards when it was running before.
    FolderScan(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, QTimer &tmrTASKS);
    ~FolderScan();  // writes the new rows still held

    void tmrTASKS_Timer();

    // The tick's work without the timer: at most one folder.
    Step scanNextFolder();

    // For a single pass from the command line: every folder of the task list once (the resume
    // folder is ignored), back to back without timer waits. Returns Scanned when all were done
    // (or there were none), otherwise why it stopped. totals() then says what it did.
    // The new rows of several folders are written together (one transaction per slice instead
    // of one per folder): they are held at most kHoldMs or kMaxHeldRows rows, and always
    // written before their folder is counted again and when the pass ends. A crash loses at
    // most the rows held, which the next visit of their folders finds again.
    Step runAllFoldersOnce();

    // What the scan did since runAllFoldersOnce() began (or the program started).
    struct Totals {
        int added = 0;     // rows written for new files
        int replaced = 0;  // rows written for changed files, in place of their old rows
        int removed = 0;   // rows of vanished files deleted
        int failed = 0;    // rows or files that could not be looked up, written, counted or deleted
        int unreadable = 0; // files that could not be looked at, and rows kept because their file
                            // could not be checked (logged)
    };
    const Totals &totals() const { return m_totals; }

    // New rows held between folders of one pass: at most this long, and this many.
    static constexpr qint64 kHoldMs = 250;
    static constexpr int kMaxHeldRows = 8192;
    // The longest a transaction of new rows stays open before pending events run.
    static constexpr qint64 kWriteSliceMs = 200;

    // Adds the new files among `names` (the listed files of `folder`), then weeds the folder
    // unless AbortFolderScan was set meanwhile. Its new rows are written before it returns,
    // unless a pass of runAllFoldersOnce holds them for the folders that follow. When the catalogue is closed or switched while
    // the walk lets events run, the walk ends as aborted and writes nothing more.
    DiscoveryResult DiscoverNewFiles(const QString &folder, const QStringList &names);

    // Live changes: the task folders are watched from each load of the task list on, and a
    // folder in which files were added, renamed or removed is the next tick's folder, out of its
    // turn, and is walked even when its count of files still matches. Each tick still visits one folder, and a folder goes out of its turn at most once a
    // round (leaving the round if it was still ahead), so a flood of changes never makes the
    // round longer than visiting each folder twice. `watch` (optional) must outlive the scan.
    void setFolderWatch(FolderWatch *watch) { m_watch = watch; }

    ScanTasks &tasks() { return m_tasks; }
    // True while a folder is worked on (the work may be on the stack below a running event).
    bool busy() const { return m_busy; }
    // The folder the last tick visited (or visits now), in turn or out of it; the resume point
    // is the run state's CurrentScanFolder.
    const QString &visitedFolder() const { return m_visited; }

private:
    bool permitted() const;
    // Walks a listed folder (DiscoverNewFiles) and counts what it did in the totals.
    void discover(const QString &folder, const QStringList &names);
    // Watches the folders of the task list just loaded.
    void watchRound();
    // Moves the first changed folder not yet taken out of turn in this round to the end of
    // ScanFolders, where the tick takes it; false when there is none.
    bool takeChangedFolder();
    // One listed file of a walk: looked up by its tag unless the folder's rows hold it, and
    // queued as a new row when the catalogue has none.
    void discoverFile(const QString &folder, const QString &name, const FolderTags &catalogued,
                      NewRowBuilder &newRows, RowWriter &batch, quint64 generation, DiscoveryResult &result);

    // Logs a listed file whose facts could not be read, once a day.
    void logUnreadable(const QString &fullPath, const QString &reason);
    // Writes the new rows queued so far and counts them in the totals; returns how many were
    // written.
    int writeNewRows();
    // Whether the rows queued by a walk wait for the next folders' rows.
    bool holdNewRows() const;

    const Env &m_env;
    RunState &m_state;
    const ScannerControls &m_controls;
    StatusLine &m_status;
    LogBox &m_log;
    const HostSettings &m_host;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    QTimer &m_tmrTASKS;
    const WindowActions &m_window;
    ScanTasks m_tasks;
    Weeding m_weeding;
    SkippedNameLog m_skippedNames;
    Totals m_totals;
    bool m_busy = false;
    QString m_visited;
    FolderWatch *m_watch = nullptr;
    QSet<QString> m_roundFolders;   // the folders of the current round, as watched
    QSet<QString> m_outOfTurn;      // taken out of turn in the current round
    QSet<QString> m_unreadableLogged;   // files that could not be looked at, logged today
    QString m_unreadableDay;
    QStringList m_pendingChanges;
    std::unique_ptr<RowWriter> m_newRows;   // the new rows of the walks, written in slices
    bool m_holding = false;                 // a pass of runAllFoldersOnce holds them
    bool m_walkEveryFolder = false;         // runAllFoldersOnce: no folder is passed by its count
    QSet<QString> m_heldFolders;            // folders whose new rows are held
    ClockTimer m_heldSince;                 // since the first row held
};

}  // namespace vantor
