#include "catalogue/NullDataPass.h"

#include "catalogue/CatalogRecord.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Measurement.h"
#include "db/CatalogueConnection.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "log/LogBox.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Events.h"
#include "platform/FileLayer.h"
#include "platform/probe/ImageProbe.h"

#include <QElapsedTimer>
#include <QTimer>

namespace vantor {

namespace {

// A run writes its rows back in batches, one commit per batch rather than one per row, since
// every commit of a file catalogue waits for the disk. A batch stays short, so that the host is
// never kept from writing for long.
constexpr int kBatchRows = 50;
constexpr qint64 kBatchMs = 1000;

// The file-type tests of the completion selection are SQL LIKE comparisons, whose treatment of
// letter case and trailing blanks differs between engines. Matching more loosely here can only
// set aside a row that did leave the selection; matching more strictly could let a row that
// never leaves it be taken again on every tick.
bool looselyOfType(const CatalogRecord &row, QStringView group)
{
    return row.text(u"FileType").trimmed().compare(group, Qt::CaseInsensitive) == 0;
}

// Whether the completion selection would still take the row, judged on the values it holds now
// (the stored ones with the assignments not yet written).
bool StillSelectable(const CatalogRecord &row)
{
    if (row.isNull(u"crc32") || row.isNull(u"md5"))
        return true;
    if (looselyOfType(row, u"Photos")
        && (row.isNull(u"Height") || row.isNull(u"average_r") || row.isNull(u"Pattern")))
        return true;
    return looselyOfType(row, u"Music") && row.isNull(u"seconds");
}

}  // namespace

NullDataPass::NullDataPass(const Env &env, RunState &state, const ScannerControls &controls, StatusLine &status,
                           Catalogue &catalogue, ImageProbe &probe, Measurement &measure, QTimer &tmrNULLDATA)
    : m_env(env), m_state(state), m_controls(controls), m_status(status), m_catalogue(catalogue), m_probe(probe),
      m_measure(measure), m_timer(tmrNULLDATA)
{
}

bool NullDataPass::gateOpen() const
{
    return !m_state.DiscScanRunning && !m_state.SwitchingDatabases && m_state.OkToScan;
}

void NullDataPass::applyBackgroundInterval()
{
    // Tested in the menu's order; the menu's handlers keep a single item checked.
    if (m_controls.mnuSETTINGS_BACKGROUND_NORMAL.checked())
        m_timer.setInterval(kNormalMs);
    if (m_controls.mnuSETTINGS_BACKGROUND_AGGRESSIVE.checked())
        m_timer.setInterval(kAggressiveMs);
    if (m_controls.mnuSETTINGS_BACKGROUND_VERYAGGRESSIVE.checked())
        m_timer.setInterval(kVeryAggressiveMs);
}

void NullDataPass::tmrNULLDATA_Timer()
{
    if (m_working)
        return;
    m_timer.stop();
    if (!gateOpen()) {
        m_timer.start();
        return;
    }
    m_working = true;

    const QString today = m_env.clock.todayText();
    if (today != m_skippedDay) {
        m_skipped.clear();
        m_unreachable.clear();
        m_skippedDay = today;
    }

    qint32 verifiedRow = 0;
    verifyOne(&verifiedRow);
    if (gateOpen()) {
        completeOne(m_skipped);
        m_status.setText(QString());
        DoEvents();
        applyBackgroundInterval();
    }
    m_timer.start();
    m_working = false;
}

NullDataPass::Summary NullDataPass::runUntilDone()
{
    Summary summary;
    if (m_working)
        return summary;
    m_working = true;
    const bool timerWasActive = m_timer.isActive();
    m_timer.stop();

    // Failures of this run only: a row that failed is not tried again before the run ends.
    QSet<qint32> skip;
    bool batching = true;
    while (runRows(skip, summary, batching) == RunEnd::BatchUndone)
        batching = false;

    m_status.setText(QString());
    if (timerWasActive) {
        applyBackgroundInterval();
        m_timer.start();
    }
    m_working = false;
    return summary;
}

NullDataPass::RunEnd NullDataPass::runRows(QSet<qint32> &skip, Summary &summary, bool batching)
{
    // What a batch changed besides the catalogue, so that an undone batch leaves no trace.
    struct Batch {
        Summary counts;
        QSet<qint32> skipBefore;
        qint32 lastVerifiedBefore = 0;
        qint32 lastWrittenBefore = 0;
        int rows = 0;
        QElapsedTimer age;
    } batch;

    const auto open = [&] {
        if (!batching || m_batchOpen)
            return;
        m_batchOpen = m_catalogue.beginBatch();
        m_batchBroken = false;
        batch = Batch{{}, skip, m_state.LastVerifiedID, m_lastWritten, 0, {}};
        batch.age.start();
    };
    // Ends the open batch; false when it had to be undone.
    const auto close = [&] {
        if (!m_batchOpen)
            return true;
        m_batchOpen = false;
        if (!m_batchBroken && m_catalogue.commitBatch()) {
            summary.confirmed += batch.counts.confirmed;
            summary.deleted += batch.counts.deleted;
            summary.completed += batch.counts.completed;
            summary.skipped += batch.counts.skipped;
            return true;
        }
        // A failed commit has rolled back already.
        if (m_batchBroken)
            m_catalogue.rollbackBatch();
        m_batchBroken = false;
        skip = batch.skipBefore;
        m_state.LastVerifiedID = batch.lastVerifiedBefore;
        m_lastWritten = batch.lastWrittenBefore;
        return false;
    };

    bool verifying = true;
    bool completing = true;
    qint32 previousVerified = 0;
    while (verifying || completing) {
        if (!gateOpen()) {
            summary.gateClosed = true;
            return close() ? RunEnd::GateClosed : RunEnd::BatchUndone;
        }
        open();
        Summary &counts = m_batchOpen ? batch.counts : summary;
        if (verifying) {
            qint32 rowId = 0;
            switch (verifyOne(&rowId)) {
            case Verification::Idle:
                verifying = false;
                break;
            case Verification::Confirmed:
                ++counts.confirmed;
                break;
            case Verification::Deleted:
                ++counts.deleted;
                break;
            case Verification::PassedOver:
                break;
            case Verification::Unconfirmed:
                // A refused delete would hand back the same row at once; a refused confirmation
                // is passed over through LastVerifiedID. Either way this run is done with it.
                verifying = false;
                break;
            }
            // A delete that removed nothing (a row without a tag) leaves the row first in line.
            if (verifying && rowId == previousVerified)
                verifying = false;
            previousVerified = rowId;
            if (!gateOpen()) {
                summary.gateClosed = true;
                return close() ? RunEnd::GateClosed : RunEnd::BatchUndone;
            }
        }
        if (completing) {
            switch (completeOne(skip)) {
            case Completion::NoRow:
                completing = false;
                break;
            case Completion::Completed:
                ++counts.completed;
                break;
            case Completion::Deleted:
                ++counts.deleted;
                break;
            case Completion::Skipped:
                ++counts.skipped;
                break;
            }
        }
        if (m_batchBroken) {
            close();
            return RunEnd::BatchUndone;
        }
        if (m_batchOpen && (++batch.rows >= kBatchRows || batch.age.elapsed() >= kBatchMs) && !close())
            return RunEnd::BatchUndone;
        m_status.setText(QString());
        DoEvents();
    }
    return close() ? RunEnd::Done : RunEnd::BatchUndone;
}

NullDataPass::Verification NullDataPass::verifyOne(qint32 *rowId)
{
    *rowId = 0;
    m_status.setText(kVerifying);
    DoEvents();

    // A selection that cannot be read counts as no row: verification has nothing to do this
    // time, and only the existence test below decides whether a file is missing.
    RowResult found = m_catalogue.firstToVerify(m_unreachable);
    if (!found.ok)
        m_batchBroken = m_batchOpen;
    if (!found.ok || !found.row)
        return Verification::Idle;
    CatalogRecord &row = *found.row;
    *rowId = row.id();
    const QString today = m_env.clock.todayText();
    if (row.id() == m_state.LastVerifiedID || row.text(u"scandate") == today)
        return Verification::Idle;

    // A row whose drive is not in the drive table or holds no medium now (an unplugged disk)
    // cannot be checked: it is passed over for today rather than deleted with every other row of
    // that drive. A missing file on a reachable drive is a missing file.
    const QString fullPath = row.fullPath();
    if (m_env.files.toHost(fullPath).isEmpty()) {
        m_unreachable.insert(row.id());
        return Verification::PassedOver;
    }
    const QString storedTag = row.text(u"FolderAndFileTag");
    if (m_env.files.isNormalFile(fullPath) && m_probe.TagOfFolderAndFile(fullPath) == storedTag) {
        row.set(u"scandate", today);
        const bool written = m_catalogue.update(row);
        if (!written) {
            row.clearAssigned();
            m_batchBroken = m_batchOpen;
        }
        // Set even when the confirmation was refused, so the next tick does not take the same
        // row again at once.
        m_state.LastVerifiedID = row.id();
        return written ? Verification::Confirmed : Verification::Unconfirmed;
    }
    if (m_catalogue.DeleteCatalogRecord(storedTag))
        return Verification::Deleted;
    m_batchBroken = m_batchOpen;
    return Verification::Unconfirmed;
}

NullDataPass::Completion NullDataPass::giveUp(CatalogRecord &row, QSet<qint32> &skip)
{
    // Nothing half-written: what was measured for the row is dropped with it.
    row.clearAssigned();
    m_measure.release();
    skip.insert(row.id());
    return Completion::Skipped;
}

NullDataPass::Completion NullDataPass::completeOne(QSet<qint32> &skip)
{
    RowResult found = m_catalogue.firstToComplete(skip);
    if (found.ok && found.row && found.row->id() != 0 && found.row->id() == m_lastWritten) {
        // The row written last did not leave the selection after all (an engine whose LIKE
        // matches more than the test above): measuring it again would change nothing.
        skip.insert(m_lastWritten);
        found = m_catalogue.firstToComplete(skip);
    }
    if (!found.ok)
        m_batchBroken = m_batchOpen;
    if (!found.ok || !found.row)
        return Completion::NoRow;
    CatalogRecord &row = *found.row;

    m_status.append(kCompleting);
    DoEvents();

    const QString fullPath = row.fullPath();
    // A drive that cannot be reached says nothing about the file: keep the row for a later try.
    if (m_env.files.toHost(fullPath).isEmpty())
        return giveUp(row, skip);

    if (!m_env.files.isNormalFile(fullPath)) {
        const QString storedTag = row.text(u"FolderAndFileTag");
        // Without a tag the delete could not reach the row, which would then come back first.
        if (storedTag.isEmpty())
            return giveUp(row, skip);
        if (m_catalogue.DeleteCatalogRecord(storedTag))
            return Completion::Deleted;
        return databaseRefused(row, skip);
    }

    if (!m_measure.fingerprint(row, fullPath)) {
        // A read stopped because the gate closed (a pause, the host, the exit) says nothing
        // about the file: the row is taken again when work resumes.
        if (!gateOpen()) {
            row.clearAssigned();
            m_measure.release();
            return Completion::Skipped;
        }
        return giveUp(row, skip);
    }
    m_measure.imageMeasures(row, fullPath);
    m_measure.musicData(row, fullPath);

    // Judged before the update, which clears the assignments.
    const bool staysSelectable = StillSelectable(row);
    const bool written = m_catalogue.update(row);
    m_measure.release();
    if (!written)
        return databaseRefused(row, skip);
    if (staysSelectable) {
        skip.insert(row.id());
        return Completion::Skipped;
    }
    m_lastWritten = row.id();
    return Completion::Completed;
}

NullDataPass::Completion NullDataPass::databaseRefused(CatalogRecord &row, QSet<qint32> &skip)
{
    // A statement refused while the gate closed during the measurement most likely met a
    // connection closed for the host or a database switch; the row is then simply taken again
    // when work resumes. Inside a batch the refusal may come from an earlier statement that
    // spoilt the transaction: the batch is undone and its rows redone one by one. Otherwise a
    // refusal with the gate still open belongs to the row itself.
    m_batchBroken = m_batchOpen;
    // A lock held by the host or a connection gone away says nothing about the row either: it is
    // taken again at a later tick instead of waiting for the next day.
    const bool passing = (m_catalogue.connection().lastFault() & (LockedFault | UnreachableFault)) != 0;
    if (gateOpen() && !m_batchOpen && !passing)
        return giveUp(row, skip);
    row.clearAssigned();
    m_measure.release();
    return Completion::Skipped;
}

}  // namespace vantor
