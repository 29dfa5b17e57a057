#pragma once
// The disc volume scan: catalogues every file of the selected types on the disc in the watched
// drive. One run (cmdSCANCDNOW_Click) lets the user choose the target database when several
// Access catalogues exist, builds the list of the disc's folders, walks them file by file (one
// filedata row added or refreshed per file), removes the rows of vanished files of the last
// folder walked, and reports the result in the log and with the scan-complete notice. It stops
// early when the disc is ejected or changed (the drive's label differs from DiscVolume) or when
// AbortDiscScan is raised (Esc, exit, database switch); the pause box holds it between files.
//
// The whole run happens inside the click, on the user-interface thread; it lets pending events
// run after each folder, each file and each database look-up, and waits for events (without
// spinning) while the pause box is ticked. A second press while a run is under way, the chooser
// included, does nothing.
//
// There is no limit on the number of folders of a disc or files of a folder. A folder that can no
// longer be listed although the disc has not changed is logged and passed over; so is each file or
// folder whose name cannot be stored (a backslash, bytes that are not valid UTF-8).
#include "catalogue/RowWriter.h"
#include "config/WorkerContext.h"
#include "disc/DatabaseChooser.h"
#include "disc/DiscFileRecord.h"
#include "platform/Clock.h"
#include "platform/FileLayer.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

namespace vantor {

class Button;
class Catalogue;
class ImageProbe;
class Measurement;
class ThumbnailNames;

enum class DiscScanOutcome {
    NotRun,          // no run yet, or the run was refused (another run under way)
    NoDisc,          // no labelled disc in the drive (--scan-disc), or the disc was ejected
                     // while the database was being chosen
    Cancelled,       // the chooser was cancelled or nothing was selected
    SwitchFailed,    // the chosen database could not be opened
    NoFileTypes,     // no file type selected
    Completed,       // every folder walked; the completion line was logged
    DiscChanged,     // the disc was ejected or changed
    Aborted,         // AbortDiscScan was raised (also when the disc changed as well)
    NotWritten,      // the walk ended, but rows could not be written (the catalogue closed or
                     // refused them): logged as not completed, and "Scan CD Now" stays enabled
                     // so that the drive monitor scans the disc again later
};

class DiscScan : public QObject {
    Q_OBJECT
public:
    // The status line while a disc is scanned; during the walk " - n of N" follows it.
    static inline const QString kScanningCd = QStringLiteral("Scanning CD");

    // Shows the scan-complete notice for a volume label, without waiting.
    using ShowNotice = std::function<void(const QString &volume)>;
    // Moves the catalogue connection to a database folder; false when that failed.
    using SwitchDatabase = std::function<bool(const QString &folder)>;

    // Every reference must outlive the scan. `probe` and `measure` are the disc scan's own
    // instances (measure built on probe); the context's window actions supply minimize,
    // maximize, selectTab, setTopmost and clearTopmost; the main window owns cmdSCANCDNOW.
    DiscScan(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
             Button &cmdSCANCDNOW, IDatabaseChooser &chooser, SwitchDatabase switchDatabase, ShowNotice showNotice,
             QObject *parent = nullptr);

    // Connects cmdSCANCDNOW's click to cmdSCANCDNOW_Click. Call once.
    void connectControls();

    // One run; returns when it is over. lastOutcome() then says how it ended.
    void cmdSCANCDNOW_Click();
    // Appends `path` and every folder below it, depth-first with a folder before its sub-folders,
    // to DiscFolders (each ending in a backslash). A folder that cannot be listed is left out with
    // everything below it. Stops when AbortDiscScan is raised. Deep trees use no recursion.
    void BuildDiscFolderList(const QString &path);

    // For `vantor --scan-disc [--drive X]`: reads the label of `drive` (the drive of cboCDDRIVE
    // when empty); with a label, takes the disc as just detected (DiscVolume, DiscDetectedAt, the
    // detection line) and runs the scan at once. The drive named here is used for this run only
    // and is not saved. Returns NoDisc when the drive holds no labelled disc, else the outcome.
    DiscScanOutcome scanDiscNow(const QString &drive = QString());

    // Workers that measure new rows' files ahead of the walk: 0 measures every file in turn on
    // the window's thread alone, a negative count (the default) chooses by the cores
    // (MeasureAhead::workersFor).
    void setMeasureAhead(int workers) { m_aheadWorkers = workers; }

    DiscScanOutcome lastOutcome() const { return m_outcome; }
    bool running() const { return m_inRun; }
    // Files examined by the current or last run (the count of the completion line).
    qint64 filesExamined() const { return m_count; }
    // Files the current or last run found to examine before its walk (the N of "n of N").
    qint64 filesTotal() const { return m_total; }
    // Files of the current or last run whose rows could not be written or looked up.
    int filesNotWritten() const { return m_notWritten; }
    // Files of the current or last run that got a new row queued, whose row was refreshed, or
    // that could not be read.
    int filesAdded() const { return m_added; }
    int filesReplaced() const { return m_replaced; }   // new rows in place of a changed file's
    int filesRefreshed() const { return m_refreshed; }
    int filesUnreadable() const { return m_unreadable; }
    // Rows of vanished files the run's stale pass removed.
    int rowsRemoved() const { return m_removed; }

private:
    void run();
    bool chooseDatabase();
    // The walk, with new rows' files measured ahead unless that is switched off.
    void walk(const ThumbnailNames &thumbnails);
    void walkFolders(const ThumbnailNames &thumbnails);
    // Lists every folder of the disc once, for the walk and its look-ahead alike, and counts the
    // files to catalogue (the status line's total).
    void listFolders(const QString &patterns, const ThumbnailNames &thumbnails);
    // The look-ahead's next jobs: the files the walk reaches next that have no row yet.
    QVector<AheadJob> nextJobs(const ThumbnailNames &thumbnails, int wanted);
    void staleRecordPass();
    void close();
    void noFileTypes();
    bool discChanged() const;
    // Waits for events while the pause box is ticked; false when the wait ended because
    // `stopWhen` became true.
    bool holdWhilePaused(const std::function<bool()> &stopWhen, const std::function<bool()> &leaveWhen);
    void flushIfDue();
    void log(const QString &line);
    void logSkipped(const QString &folder, const SkippedNames &skipped);

    const Env &m_env;
    RunState &m_state;
    ScannerControls &m_controls;
    StatusLine &m_status;
    LogBox &m_log;
    const HostSettings &m_host;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    Button &m_scanNow;
    const WindowActions &m_window;
    IDatabaseChooser &m_chooser;
    SwitchDatabase m_switchDatabase;
    ShowNotice m_showNotice;
    RowWriter m_writer;
    DiscFileRecord m_record;

    QString m_driveLetter;
    QString m_currentFolder;   // folder of the last file reached by the walk
    qint64 m_count = 0;
    qint64 m_total = 0;
    int m_notWritten = 0;        // look-ups refused in this run
    int m_added = 0;
    int m_replaced = 0;
    int m_refreshed = 0;
    int m_unreadable = 0;
    int m_removed = 0;
    int m_writerLostBefore = 0;   // rows the writer failed or dropped before this run
    bool m_catalogueRefused = false;
    bool m_inRun = false;
    DiscScanOutcome m_outcome = DiscScanOutcome::NotRun;
    ClockTimer m_sinceFlush;
    int m_aheadWorkers = -1;
    // A folder of DiscFolders as this run listed it: the names of the chosen file types or why
    // it could not be listed, and the names left out because they cannot be stored.
    struct FolderListing {
        Result<QStringList> names;
        SkippedNames skipped;
    };
    // By DiscFolders index; shorter when the run was stopped while it listed.
    std::vector<FolderListing> m_listings;
    // How far the look-ahead has come: a folder of DiscFolders and the next of its names.
    struct AheadCursor {
        qsizetype folder = -1;
        qsizetype next = 0;
        QSet<QString> catalogued;   // the tags of the folder's rows
    } m_aheadAt;
};

}  // namespace vantor
