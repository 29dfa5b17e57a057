#pragma once
// The null-data pass: the slow background worker of the catalogue. Each tick of tmrNULLDATA that
// the gate lets through does two small jobs: it verifies the local scanned row confirmed longest
// ago against the file system (confirming it with today's scandate, deleting it when its file is
// gone, or replacing it when its file changed), and it completes one row that still lacks its fingerprint, image
// measures or music data. The pass reports through the status line ("Verifying Records...",
// then "Completing Null Data..." appended to it, cleared at the end of the tick), and logs the
// files it could not check (see below) once per folder and day, and each file it could not read
// or measure once a day, with the cause.
//
// A row whose file has changed since it was catalogued (its tag differs, or it changed while it
// was read) is not completed with the new file's values: a new row of the file as it is now takes
// its place, in one transaction, and is completed in its turn.
//
// A row is deleted only when its file is known to be gone or to be something else now (a
// folder, a device). A hidden file that is there keeps its row. A file that cannot be
// checked (a folder that cannot be entered, an I/O error, a stale network handle, a drive that
// cannot be reached) says nothing about the file: its row is kept as it is and passed over until
// the date changes.
//
// Failures never stop the timer and never leave a row half-written:
//   - a verification step that fails is passed over (a failed confirmation still moves
//     LastVerifiedID on, so the same row is not taken again on the next tick);
//   - when the completion selection cannot be read the tick simply finishes;
//   - a row that cannot be completed now (its file cannot be checked or read, its delete or
//     update refused) keeps its stored values and the measurements taken for it are dropped; a
//     refusal met after the gate closed (the connection closed under the pass) is not held
//     against the row;
//   - a row that stays selectable after its update (a picture that cannot be loaded, a FileType
//     that "Photos" or "Music" matches only without regard to case) is passed over too.
// Rows without a FolderAndFileTag, which neither a confirmation nor a delete can reach, are
// passed over as well.
//
// Several scanners may share a server catalogue: each completes a row only after claiming it, so
// no two of them measure the same row at once (see claimNextToComplete).
//
// Rows passed over do not hold up the rows behind them, however many there are: each selection
// reads on from a key cursor (completion by ID, verification in its scandate order), and a
// drive that cannot be reached is left out of both selections as a whole. Completion reads the
// index of incomplete rows in bounded windows (Catalogue::firstToComplete) and moves its cursor
// past every row its selection left out, so rows it never takes (music whose name gives no
// music data) are read once a day, a few tens of thousands per tick, however many there are.
// Cursors and drives last for the day: the host may repair a file meanwhile, so the rows are
// tried again once the date changes. A row added later has a higher ID and is reached on the
// same day.
//
// Runs on the window's thread and lets pending events run between its steps; the measurements
// keep the window responsive while a large file is read. The timer is disabled while a tick
// runs, so the events that run meanwhile never start a second tick.
#include "catalogue/Catalogue.h"
#include "catalogue/ChangedFileRow.h"
#include "catalogue/MeasureAhead.h"
#include "catalogue/PassBatch.h"
#include "config/WorkerContext.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QTimer;

namespace vantor {

class CatalogRecord;
class ImageProbe;
class Measurement;
struct PathCheck;

class NullDataPass {
public:
    static inline const QString kVerifying = QStringLiteral("Verifying Records...");
    static inline const QString kCompleting = QStringLiteral("Completing Null Data...");
    // Intervals of the Background Scanning menu items.
    static constexpr int kNormalMs = 4000;
    static constexpr int kAggressiveMs = 2000;
    static constexpr int kVeryAggressiveMs = 700;

    // What one pass without timer waits did.
    struct Summary : PassCounts {
        bool gateClosed = false;  // the pass ended early because the gate closed
    };

    // `probe` is the pass's own instance (imgIMAGEINFO1) and `measure` measures with it. Every
    // reference must outlive the pass.
    NullDataPass(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe, Measurement &measure,
                 QTimer &tmrNULLDATA);

    // One tick: gate, verification of one row, gate again, completion of one row, finish (status
    // cleared, interval from the checked Background Scanning item, timer enabled). A closed gate
    // ends the tick with the timer enabled and its interval unchanged.
    void tmrNULLDATA_Timer();

    // The pass of `vantor --once`: verification and completion back to back without timer waits,
    // until no row is left to verify today or to complete. Rows that fail in this run are not
    // tried again in it. Ends early when the gate closes. The rows are written back in short
    // transactions (at most 50 rows or one second each); a transaction in which a statement
    // fails is undone, and the run goes on without transactions, so every failure is charged to
    // the row that caused it. tmrNULLDATA stays disabled while it runs and is enabled again
    // afterwards when it was running before. Does nothing when a tick of the pass is already on
    // the stack.
    Summary runUntilDone();

    // Workers that measure ahead in runUntilDone: 0 measures every file in turn on the window's
    // thread alone, a negative count (the default) chooses by the cores
    // (MeasureAhead::workersFor).
    void setMeasureAhead(int workers) { m_aheadWorkers = workers; }

    // What the ticks and runs did since the program started.
    const PassCounts &sinceStart() const { return m_sinceStart; }
    // The file whose measures are being taken now (its Windows-form path); "" between files.
    const QString &measuring() const { return m_measuring; }

    // How many rows the timer's ticks passed over at completion today.
    int setAsideToday() const { return m_aside.count; }

    // True while a tick or a run is under way (it may be on the stack below a running event).
    bool busy() const { return m_working; }

private:
    // Where the selections go on from, for the day (ticks) or for one run (runUntilDone).
    struct SetAside {
        qint32 completeAfter = 0;     // completion reads the rows after this ID
        VerifyPosition verifyAfter;   // verification reads the rows after this place
        QStringList drives;           // drives that cannot be reached: left out of both
        int count = 0;                // rows completion passed over
    };

    // Replaced: the row's file had changed; a new row of the file as it is now took its place.
    enum class Verification { Idle, Confirmed, Deleted, Replaced, Unconfirmed, PassedOver };
    // Stopped: the gate closed while the row's file was read or before its picture was decoded;
    // the row is left as it was, for the work to come back to, and counts as nothing done
    // (neither completed nor failed).
    // Replaced: the row's file had changed since it was catalogued; a new row of the file as it
    // is now took its place, and is completed in its turn. Unreadable: the file could not be
    // checked or read now (logged). Unmeasurable: written with what could be measured (logged).
    // Skipped: the catalogue refused the row's write or delete.
    enum class Completion { NoRow, Completed, Deleted, Replaced, Skipped, Unreadable, Unmeasurable, PassedOver, Stopped };
    enum class RunEnd { Done, GateClosed, BatchUndone };

    bool gateOpen() const;
    // The rows of runUntilDone, written back in batches when `batching`; ends early when a batch
    // had to be undone (its rows are then left to a run without batches).
    RunEnd runRows(SetAside &aside, Summary &summary, bool batching);
    // How a run ends at `end`: the open batch committed, or the run ends as undone.
    RunEnd endRun(Summary &summary, RunEnd end);
    // What undoing a batch opened now puts back: `aside`, LastVerifiedID and the row written last.
    std::function<void()> restorePoint(SetAside &aside);
    // One verification step of a run, counted in `counts`; false once verification is done for
    // the run. `previousId` is the row the step before took, and gets this step's.
    bool verifyCounted(SetAside &aside, PassCounts &counts, qint32 &previousId);
    // One completion step of a run, counted in `counts`; false once no row is left.
    bool completeCounted(SetAside &aside, PassCounts &counts);
    // The verification of one row, reading on after `aside`; `rowId` gets the ID of the row taken (0 when
    // none).
    Verification verifyOne(SetAside &aside, qint32 *rowId);
    // What becomes of a row whose file was looked up (`check`): confirmed today when the file is
    // the row's still, replaced by a row of the file as it is now when it changed, deleted when
    // it is gone.
    Verification settleVerified(CatalogRecord &row, const PathCheck &check, const QString &today);
    // The completion of one row, reading on after `aside` and moving it past the rows it passes
    // over.
    Completion completeOne(SetAside &aside);
    // The first row of the completion selection after `aside`. On a catalogue that several
    // scanners share, the row is claimed for this scanner (ServerLocks) and read again under the
    // claim; rows another scanner has claimed are passed over, as that scanner completes them.
    RowResult claimNextToComplete(SetAside &aside);
    // The first row of the completion selection after `afterId`, moving `aside` past the rows
    // the selection read and left out.
    RowResult nextToComplete(SetAside &aside, qint32 afterId);
    // Measures and writes the row completion took.
    Completion completeRow(CatalogRecord &row, SetAside &aside);
    // The fingerprint, image measures and music data of the row completion took, from the
    // look-ahead when it measured the row's file as it is now, else measured here. False when
    // the fingerprint failed (nothing assigned).
    Status measureRow(CatalogRecord &row, const QString &fullPath);
    // The row of a changed file: a new row of the file as it is now takes its place, unless
    // the file was replaced once today already (it changes at every look).
    Result<ChangedFileRow::Outcome> replaceRow(const CatalogRecord &row, const QString &fullPath);
    // The same for the row completion took, its measurements dropped, as completion's outcome.
    Completion replaceChanged(CatalogRecord &row, const QString &fullPath, SetAside &aside);
    // Logs `line` about the file unless a line about it was logged today.
    void logFileOnce(const QString &fullPath, const QString &line);
    // The look-ahead's next jobs: the rows of the completion selection after those queued.
    QVector<AheadJob> nextJobs(const SetAside &aside, int wanted);
    // A row left as it was: its measurements dropped, the row passed over for `aside`'s
    // lifetime; returns `why`.
    Completion giveUp(CatalogRecord &row, SetAside &aside, Completion why);
    // The row of a file that is gone or is something else now: deleted, or given up when it
    // cannot be.
    Completion deleteGone(CatalogRecord &row, SetAside &aside);
    // A delete or update of the row the catalogue refused for `why`.
    Completion databaseRefused(CatalogRecord &row, SetAside &aside, const Status &why);
    // Logs a write of the row's file the catalogue refused (`action`: "update", "replace",
    // "remove"), once a day per file, when the refusal is the row's own: not a lock, a lost
    // connection, or a batch that is undone and redone row by row.
    void logRefusal(const CatalogRecord &row, const Status &why, const QString &action);
    // Whether a failure says nothing about the row: the catalogue locked or out of reach.
    bool passingFailure(const Status &why) const;
    // Whether the look-up of the row's file answered. When it did not, the row is to be passed
    // over: a drive that cannot be reached joins `aside`'s drives, any other cause is logged
    // once per folder and day.
    bool answered(const CatalogRecord &row, const PathCheck &check, SetAside &aside);
    void startDay();
    // Counts and logs the rows of this machine's drives that a server catalogue keeps under
    // another label (RunState::RelabelledRows).
    void reportRelabelled();
    void applyBackgroundInterval();

    const Env &m_env;
    RunState &m_state;
    const ScannerControls &m_controls;
    StatusLine &m_status;
    LogBox &m_log;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    Measurement &m_measure;
    QTimer &m_timer;

    SetAside m_aside;                // the ticks' cursors, for the day
    QString m_measuring;
    PassCounts m_sinceStart;
    QSet<QString> m_loggedFolders;   // folders whose files could not be checked, logged today
    QSet<QString> m_loggedFiles;     // files that could not be read or measured, logged today
    QSet<QString> m_replacedFiles;   // files whose rows completion replaced today
    QString m_day;
    qint32 m_lastWritten = 0;   // the row completion wrote last
    PassBatch m_batch;          // the transaction runUntilDone holds open
    ChangedFileRow m_changed;
    int m_aheadWorkers = -1;
    MeasureAhead *m_ahead = nullptr;   // the look-ahead of runUntilDone, while it runs
    qint32 m_aheadAfter = 0;           // the last row queued on it
    bool m_working = false;
};

}  // namespace vantor
