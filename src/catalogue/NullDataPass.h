#pragma once
// The null-data pass: the slow background worker of the catalogue. Each tick of tmrNULLDATA that
// the gate lets through does two small jobs: it verifies the local scanned row confirmed longest
// ago against the file system (confirming it with today's scandate, or deleting it when its file
// is gone, hidden or changed), and it completes one row that still lacks its fingerprint, image
// measures or music data. The pass reports only through the status line ("Verifying
// Records...", then "Completing Null Data..." appended to it, cleared at the end of the tick);
// it writes no log lines.
//
// Failures never stop the timer and never leave a row half-written:
//   - a verification step that fails is passed over (a failed confirmation still moves
//     LastVerifiedID on, so the same row is not taken again on the next tick); a file whose
//     look-up fails (its drive unreachable) counts as missing;
//   - when the completion selection cannot be read the tick simply finishes;
//   - a row that cannot be completed now (its drive unreachable, its file unreadable, its
//     delete or update refused) keeps its stored values, the measurements taken for it are
//     dropped, and its ID joins the skipped set; a refusal met after the gate closed (the
//     connection closed under the pass) is not held against the row;
//   - a row that stays selectable after its update (a picture that cannot be loaded, a "Music"
//     row that is neither ".wma" nor ".mp3", a FileType that "Music" matches only without regard
//     to case) joins the skipped set too, so it never holds up the rows behind it.
// The skipped set is passed to the completion selection. It lasts for the day: the host may
// repair a file meanwhile, so the rows are tried again once the date changes.
//
// Runs on the window's thread and lets pending events run between its steps; the measurements
// keep the window responsive while a large file is read. The timer is disabled while a tick
// runs, so the events that run meanwhile never start a second tick.
#include <QSet>
#include <QString>

class QTimer;

namespace vantor {

struct Env;
struct RunState;
class Catalogue;
class CatalogRecord;
class ImageProbe;
class Measurement;
class ScannerControls;
class StatusLine;

class NullDataPass {
public:
    static inline const QString kVerifying = QStringLiteral("Verifying Records...");
    static inline const QString kCompleting = QStringLiteral("Completing Null Data...");
    // Intervals of the Background Scanning menu items.
    static constexpr int kNormalMs = 4000;
    static constexpr int kAggressiveMs = 2000;
    static constexpr int kVeryAggressiveMs = 700;

    // What one pass without timer waits did.
    struct Summary {
        int confirmed = 0;   // rows whose scandate verification moved to today
        int deleted = 0;     // rows deleted because their file was missing or had changed
        int completed = 0;   // rows whose measurements were written and that lack nothing more
        int skipped = 0;     // rows that could not be completed: left as they were, or written
                             // with what could be measured (a picture that cannot be loaded)
        bool gateClosed = false;  // the pass ended early because the gate closed
    };

    // `probe` is the pass's own instance (imgIMAGEINFO1) and `measure` measures with it. Every
    // reference must outlive the pass.
    NullDataPass(const Env &env, RunState &state, const ScannerControls &controls, StatusLine &status,
                 Catalogue &catalogue, ImageProbe &probe, Measurement &measure, QTimer &tmrNULLDATA);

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

    // True while a tick or a run is under way (it may be on the stack below a running event).
    bool busy() const { return m_working; }

    // Rows the timer's ticks could not complete today.
    const QSet<qint32> &skippedIds() const { return m_skipped; }

private:
    enum class Verification { Idle, Confirmed, Deleted, Unconfirmed, PassedOver };
    enum class Completion { NoRow, Completed, Deleted, Skipped };
    enum class RunEnd { Done, GateClosed, BatchUndone };

    bool gateOpen() const;
    // The rows of runUntilDone, written back in batches when `batching`; ends early when a batch
    // had to be undone (its rows are then left to a run without batches).
    RunEnd runRows(QSet<qint32> &skip, Summary &summary, bool batching);
    // Step 3 of a tick; `rowId` gets the ID of the row taken (0 when none).
    Verification verifyOne(qint32 *rowId);
    // Step 5 of a tick, leaving out the rows of `skip` and adding the rows it could not complete.
    Completion completeOne(QSet<qint32> &skip);
    // A row left as it was: its measurements dropped, its ID set aside for `skip`'s lifetime.
    Completion giveUp(CatalogRecord &row, QSet<qint32> &skip);
    // A delete or update the catalogue refused.
    Completion databaseRefused(CatalogRecord &row, QSet<qint32> &skip);
    void applyBackgroundInterval();

    const Env &m_env;
    RunState &m_state;
    const ScannerControls &m_controls;
    StatusLine &m_status;
    Catalogue &m_catalogue;
    ImageProbe &m_probe;
    Measurement &m_measure;
    QTimer &m_timer;

    QSet<qint32> m_skipped;
    QSet<qint32> m_unreachable;  // rows verification could not check today (drive unreachable)
    QString m_skippedDay;
    qint32 m_lastWritten = 0;   // the row completion wrote last
    bool m_batchOpen = false;   // runUntilDone holds a transaction open
    bool m_batchBroken = false; // a statement failed inside it
    bool m_working = false;
};

}  // namespace vantor
