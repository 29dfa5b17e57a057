#include "catalogue/NullDataPass.h"

#include "catalogue/CatalogRecord.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Columns.h"
#include "catalogue/CompletionRule.h"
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

#include <QTimer>

#include <algorithm>

namespace vantor {

namespace {

// A verification claim, released however the verification step ends.
struct VerifyClaim {
    ServerLocks &locks;
    qint32 id;
    ~VerifyClaim() { locks.releaseRow(id, ServerLocks::RowWork::Verification); }
};

}  // namespace

NullDataPass::NullDataPass(const WorkerContext &context, Catalogue &catalogue, ImageProbe &probe,
                           Measurement &measure, QTimer &tmrNULLDATA)
    : m_env(context.env), m_state(context.state), m_controls(context.controls), m_status(context.status),
      m_log(context.log), m_catalogue(catalogue), m_probe(probe), m_measure(measure), m_timer(tmrNULLDATA),
      m_batch(catalogue, context.env.clock),
      m_changed(catalogue, probe, context.env.clock, context.controls.lstFILETYPESLIST)
{
}

bool NullDataPass::gateOpen() const
{
    return m_state.NullDataMayRun();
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

    startDay();
    qint32 verifiedRow = 0;
    verifyCounted(m_aside, m_sinceStart, verifiedRow);
    if (gateOpen()) {
        completeCounted(m_aside, m_sinceStart);
        m_catalogue.locks().reportRefusal();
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
    startDay();

    // Rows passed over in this run only: a row that failed is not tried again before the run
    // ends, and the ticks' cursors are left as they are.
    SetAside aside;
    std::optional<MeasureAhead> ahead;
    if (const int workers = MeasureAhead::workersFor(m_aheadWorkers); workers > 0) {
        m_aheadAfter = 0;
        ahead.emplace(m_env.clock, [this, &aside](int wanted) { return nextJobs(aside, wanted); },
                      [this] { return !gateOpen(); }, workers);
        m_ahead = &*ahead;
    }
    bool batching = true;
    while (runRows(aside, summary, batching) == RunEnd::BatchUndone)
        batching = false;
    m_ahead = nullptr;
    ahead.reset();
    m_sinceStart += summary;
    m_catalogue.locks().reportRefusal();

    m_status.setText(QString());
    if (timerWasActive) {
        applyBackgroundInterval();
        m_timer.start();
    }
    m_working = false;
    return summary;
}

void NullDataPass::startDay()
{
    const QString today = m_env.clock.todayText();
    if (today == m_day)
        return;
    m_aside = SetAside{};
    m_loggedFolders.clear();
    m_loggedFiles.clear();
    m_replacedFiles.clear();
    m_day = today;
    reportRelabelled();
}

void NullDataPass::reportRelabelled()
{
    const Result<QVector<RelabelledRows>> found = m_catalogue.relabelledRows();
    if (!found)
        return;   // the count is taken again the next day
    const auto labelText = [](const QString &label) { return label.isEmpty() ? QStringLiteral("(none)") : label; };
    qint64 total = 0;
    for (const RelabelledRows &r : *found) {
        total += r.rows;
        m_log.AppendLog(QStringLiteral("%1 rows of drive %2 carry the label %3, not this drive's label %4; they are "
                                       "left alone as another machine's or medium's (README: \"Taking over the rows of "
                                       "a relabelled drive\")\r\n")
                            .arg(r.rows)
                            .arg(r.drive)
                            .arg(labelText(r.label), labelText(r.driveLabel)));
    }
    m_state.RelabelledRows = total;
}

NullDataPass::RunEnd NullDataPass::runRows(SetAside &aside, Summary &summary, bool batching)
{
    bool verifying = true;
    bool completing = true;
    qint32 previousVerified = 0;
    while (verifying || completing) {
        if (!gateOpen())
            return endRun(summary, RunEnd::GateClosed);
        if (batching && !m_batch.isOpen())
            m_batch.open(restorePoint(aside));
        PassCounts &counts = m_batch.counts(summary);
        if (verifying) {
            verifying = verifyCounted(aside, counts, previousVerified);
            if (!gateOpen())
                return endRun(summary, RunEnd::GateClosed);
        }
        if (completing)
            completing = completeCounted(aside, counts);
        if (m_batch.spoilt()) {
            m_batch.close(summary);
            return RunEnd::BatchUndone;
        }
        if (m_batch.stepDone() && !m_batch.close(summary))
            return RunEnd::BatchUndone;
        m_status.setText(QString());
        DoEvents();
    }
    return endRun(summary, RunEnd::Done);
}

NullDataPass::RunEnd NullDataPass::endRun(Summary &summary, RunEnd end)
{
    if (end == RunEnd::GateClosed)
        summary.gateClosed = true;
    return m_batch.close(summary) ? end : RunEnd::BatchUndone;
}

std::function<void()> NullDataPass::restorePoint(SetAside &aside)
{
    return [this, &aside, asideBefore = aside, verifiedBefore = m_state.LastVerifiedID,
            writtenBefore = m_lastWritten, replacedBefore = m_replacedFiles] {
        aside = asideBefore;
        m_state.LastVerifiedID = verifiedBefore;
        m_lastWritten = writtenBefore;
        m_replacedFiles = replacedBefore;
    };
}

bool NullDataPass::verifyCounted(SetAside &aside, PassCounts &counts, qint32 &previousId)
{
    qint32 rowId = 0;
    bool more = true;
    switch (verifyOne(aside, &rowId)) {
    case Verification::Idle:
        more = false;
        break;
    case Verification::Confirmed:
        ++counts.confirmed;
        break;
    case Verification::Deleted:
        ++counts.deleted;
        break;
    case Verification::Replaced:
        ++counts.replaced;
        break;
    case Verification::PassedOver:
        break;
    case Verification::Unconfirmed:
        // A refused delete would hand back the same row at once; a refused confirmation is
        // passed over through LastVerifiedID. Either way this run is done with it.
        more = false;
        break;
    }
    // A delete that removed nothing (a row without a tag) leaves the row first in line.
    if (more && rowId == previousId)
        more = false;
    previousId = rowId;
    return more;
}

bool NullDataPass::completeCounted(SetAside &aside, PassCounts &counts)
{
    switch (completeOne(aside)) {
    case Completion::NoRow:
        return false;
    case Completion::Completed:
        ++counts.completed;
        break;
    case Completion::Deleted:
        ++counts.deleted;
        break;
    case Completion::Replaced:
        ++counts.replaced;
        break;
    case Completion::Skipped:
        ++counts.skipped;
        break;
    case Completion::Unreadable:
        ++counts.unreadable;
        break;
    case Completion::Unmeasurable:
        ++counts.unmeasurable;
        break;
    case Completion::PassedOver:
    case Completion::Stopped:
        break;
    }
    return true;
}

bool NullDataPass::answered(const CatalogRecord &row, const PathCheck &check, SetAside &aside)
{
    if (check.known())
        return true;
    // A drive whose root cannot be reached (an unplugged disk) answers nothing for any of its
    // rows: all of them are left out for the day, at the cost of one test.
    const QString drive = row.text(col::Drive).left(1).toUpper();
    const bool driveGone = !drive.isEmpty() && !m_env.files.check(drive + QStringLiteral(":\\")).known();
    if (driveGone && !aside.drives.contains(drive))
        aside.drives.append(drive);
    const QString place = driveGone ? drive + QStringLiteral(":\\") : drive + u':' + row.text(col::FileFolder);
    if (!m_loggedFolders.contains(place)) {
        m_loggedFolders.insert(place);
        m_log.AppendLog(QStringLiteral("Unable to check the files of ") + place + QStringLiteral(": ") + check.reason
                        + QStringLiteral(" - their catalogue rows are kept\r\n"));
    }
    return false;
}

NullDataPass::Verification NullDataPass::verifyOne(SetAside &aside, qint32 *rowId)
{
    *rowId = 0;
    m_status.setText(kVerifying);
    DoEvents();

    // A selection that cannot be read counts as no row: verification has nothing to do this
    // time, and only the existence test below decides whether a file is missing.
    const QString today = m_env.clock.todayText();
    RowResult found = m_catalogue.firstToVerifyPast(aside.verifyAfter, aside.drives, today);
    if (!found)
        m_batch.spoil();
    if (!found || !found->has_value())
        return Verification::Idle;
    CatalogRecord &row = **found;
    *rowId = row.id();
    // Verification reads on past the row whatever becomes of it: every row before it in the
    // order was taken today, so none is left behind, a row left where it is never holds up the
    // rest of the day, and the next selection starts where this one ended instead of reading
    // again through the rows confirmed today.
    aside.verifyAfter = VerifyPosition::of(row);
    // The confirmation of the row taken last did not take effect.
    if (row.id() == m_state.LastVerifiedID)
        return Verification::PassedOver;
    // A row without a tag can be neither confirmed nor reached by a delete.
    const QString storedTag = row.text(col::FolderAndFileTag);
    if (storedTag.isEmpty())
        return Verification::PassedOver;
    // On a shared catalogue another scanner may be verifying the same row (a file of a network
    // share both reach): it is left to that one.
    ServerLocks &locks = m_catalogue.locks();
    if (locks.claimRow(row.id(), ServerLocks::RowWork::Verification) == ServerLocks::Claim::HeldElsewhere)
        return Verification::PassedOver;
    const VerifyClaim claim{locks, row.id()};
    // Only a file known to be gone, or to be something else now, loses its row.
    const QString fullPath = row.fullPath();
    const PathCheck check = m_env.files.check(fullPath);
    if (!answered(row, check, aside))
        return Verification::PassedOver;
    return settleVerified(row, check, today);
}

NullDataPass::Verification NullDataPass::settleVerified(CatalogRecord &row, const PathCheck &check, const QString &today)
{
    const QString fullPath = row.fullPath();
    const QString storedTag = row.text(col::FolderAndFileTag);
    if (check.isFile() && m_probe.TagOfFolderAndFile(fullPath) == storedTag) {
        row.set(col::ScanDate, today);
        const Status written = m_catalogue.update(row);
        if (!written) {
            logRefusal(row, written, QStringLiteral("update"));
            row.clearAssigned();
            m_batch.spoil();
        }
        // Set even when the confirmation was refused, so the next tick does not take the same
        // row again at once.
        m_state.LastVerifiedID = row.id();
        return written ? Verification::Confirmed : Verification::Unconfirmed;
    }
    // A file that changed gets a row of its own as it is now in place of the old one, which
    // completion fills in later today; one that cannot be looked at for that is left for now.
    if (check.isFile()) {
        const Result<ChangedFileRow::Outcome> replaced = replaceRow(row, fullPath);
        if (replaced == ChangedFileRow::Outcome::Replaced)
            return Verification::Replaced;
        if (replaced)
            return Verification::PassedOver;
        logRefusal(row, Status(replaced.failure()), QStringLiteral("replace"));
        m_batch.spoil();
        return Verification::Unconfirmed;
    }
    const Status deleted = m_catalogue.DeleteCatalogRecord(storedTag);
    if (deleted)
        return Verification::Deleted;
    logRefusal(row, deleted, QStringLiteral("remove"));
    m_batch.spoil();
    return Verification::Unconfirmed;
}

NullDataPass::Completion NullDataPass::giveUp(CatalogRecord &row, SetAside &aside, Completion why)
{
    // Nothing half-written: what was measured for the row is dropped with it.
    row.clearAssigned();
    m_measure.release();
    aside.completeAfter = std::max(aside.completeAfter, row.id());
    ++aside.count;
    return why;
}

void NullDataPass::logFileOnce(const QString &fullPath, const QString &line)
{
    if (m_loggedFiles.contains(fullPath))
        return;
    m_loggedFiles.insert(fullPath);
    m_log.AppendLog(line + QStringLiteral("\r\n"));
}

RowResult NullDataPass::nextToComplete(SetAside &aside, qint32 afterId)
{
    // Rows the selection left out before the row it found (or before the end of the windows it
    // read) are passed over for the day along with it.
    qint32 passedTo = afterId;
    RowResult found = m_catalogue.firstToComplete(afterId, aside.drives, &passedTo);
    if (found)
        aside.completeAfter = std::max(aside.completeAfter, passedTo);
    return found;
}

RowResult NullDataPass::claimNextToComplete(SetAside &aside)
{
    RowResult found = nextToComplete(aside, aside.completeAfter);
    ServerLocks &locks = m_catalogue.locks();
    // Every turn reads on past a higher ID, so the loop ends.
    while (locks.inUse() && found && found->has_value()) {
        const qint32 id = (*found)->id();
        if (locks.claimRow(id) == ServerLocks::Claim::HeldElsewhere) {
            // Another scanner measures it: it is that scanner's to complete.
            aside.completeAfter = std::max(aside.completeAfter, id);
            found = nextToComplete(aside, aside.completeAfter);
            continue;
        }
        // Read again under the claim: the scanner that held it before may have completed it.
        RowResult fresh = m_catalogue.firstToComplete(id - 1, aside.drives);
        if (fresh && fresh->has_value() && (*fresh)->id() == id)
            return fresh;
        locks.releaseRow(id);
        found = std::move(fresh);
    }
    return found;
}

NullDataPass::Completion NullDataPass::completeOne(SetAside &aside)
{
    const qint32 before = aside.completeAfter;
    RowResult found = claimNextToComplete(aside);
    if (found && found->has_value() && (*found)->id() != 0 && (*found)->id() == m_lastWritten) {
        // The row written last did not leave the selection after all (an engine whose LIKE
        // matches more than the test above): measuring it again would change nothing.
        m_catalogue.locks().releaseRow(m_lastWritten);
        aside.completeAfter = std::max(aside.completeAfter, m_lastWritten);
        found = claimNextToComplete(aside);
    }
    if (!found)
        m_batch.spoil();
    if (found && !found->has_value() && aside.completeAfter > before)
        return Completion::PassedOver;   // the windows of one call were used up: more may follow
    if (!found || !found->has_value())
        return Completion::NoRow;
    const Completion done = completeRow(**found, aside);
    m_catalogue.locks().releaseRow((*found)->id());
    return done;
}

NullDataPass::Completion NullDataPass::completeRow(CatalogRecord &row, SetAside &aside)
{
    m_status.append(kCompleting);
    DoEvents();

    // A file that cannot be checked says nothing about the file: keep the row for a later try.
    const QString fullPath = row.fullPath();
    const PathCheck check = m_env.files.check(fullPath);
    if (!answered(row, check, aside))
        return giveUp(row, aside, Completion::Unreadable);

    if (check.fileGone())
        return deleteGone(row, aside);

    // A row whose file has changed since it was catalogued (another size or date) is not the
    // file's row any more: measured, it would give the old row the new file's values and leave
    // the new file to be found again as a second row.
    const QString storedTag = row.text(col::FolderAndFileTag);
    if (m_changed.changed(storedTag, fullPath))
        return replaceChanged(row, fullPath, aside);

    if (const Status measured = measureRow(row, fullPath); !measured) {
        // A read or decode stopped because the gate closed (a pause, the host, the exit) says
        // nothing about the file: the row is taken again when work resumes.
        if (!gateOpen()) {
            row.clearAssigned();
            m_measure.release();
            return Completion::Stopped;
        }
        if (m_changed.changed(storedTag, fullPath))
            return replaceChanged(row, fullPath, aside);
        logFileOnce(fullPath, QStringLiteral("Unable to read ") + fullPath + QStringLiteral(" - ")
                                  + measured.error() + QStringLiteral("; it is tried again later"));
        return giveUp(row, aside, Completion::Unreadable);
    }
    // Rewritten while it was read.
    if (m_changed.changed(storedTag, fullPath))
        return replaceChanged(row, fullPath, aside);

    // Judged before the update, which clears the assignments.
    const bool staysSelectable = StillSelectable(row);
    const QString cause = staysSelectable ? UnmeasurableCause(row) : QString();
    const Status written = m_catalogue.update(row);
    m_measure.release();
    if (!written)
        return databaseRefused(row, aside, written);
    if (staysSelectable) {
        aside.completeAfter = std::max(aside.completeAfter, row.id());
        ++aside.count;
        logFileOnce(fullPath, QStringLiteral("Unable to measure ") + fullPath + QStringLiteral(" - ") + cause);
        return Completion::Unmeasurable;
    }
    m_lastWritten = row.id();
    return Completion::Completed;
}

NullDataPass::Completion NullDataPass::replaceChanged(CatalogRecord &row, const QString &fullPath, SetAside &aside)
{
    // What was measured belongs to neither version of the file.
    row.clearAssigned();
    m_measure.release();
    const Result<ChangedFileRow::Outcome> replaced = replaceRow(row, fullPath);
    if (replaced == ChangedFileRow::Outcome::Replaced)
        return Completion::Replaced;
    if (replaced)
        return giveUp(row, aside, Completion::Unreadable);
    return databaseRefused(row, aside, Status(replaced.failure()));
}

Result<ChangedFileRow::Outcome> NullDataPass::replaceRow(const CatalogRecord &row, const QString &fullPath)
{
    // A file that changes at every look is not chased for ever: the second time in a day it is
    // left for a later try.
    if (m_replacedFiles.contains(fullPath)) {
        logFileOnce(fullPath, QStringLiteral("Unable to read ") + fullPath
                                  + QStringLiteral(" - the file changes while it is read; it is tried again later"));
        return ChangedFileRow::Outcome::NotNow;
    }
    Result<ChangedFileRow::Outcome> outcome = m_changed.replace(row, fullPath);
    if (outcome == ChangedFileRow::Outcome::Replaced)
        m_replacedFiles.insert(fullPath);
    return outcome;
}

NullDataPass::Completion NullDataPass::deleteGone(CatalogRecord &row, SetAside &aside)
{
    const QString storedTag = row.text(col::FolderAndFileTag);
    // Without a tag the delete could not reach the row, which would then come back first.
    if (storedTag.isEmpty())
        return giveUp(row, aside, Completion::Skipped);
    const Status deleted = m_catalogue.DeleteCatalogRecord(storedTag);
    if (deleted)
        return Completion::Deleted;
    return databaseRefused(row, aside, deleted);
}

bool NullDataPass::passingFailure(const Status &why) const
{
    return why.kind() == FailureKind::Locked || why.kind() == FailureKind::Unreachable
        || !m_catalogue.connection().lossReason().isEmpty();
}

void NullDataPass::logRefusal(const CatalogRecord &row, const Status &why, const QString &action)
{
    if (m_batch.isOpen() || passingFailure(why))
        return;
    const QString fullPath = row.fullPath();
    logFileOnce(QStringLiteral("catalogue row ") + fullPath,
                QStringLiteral("Unable to ") + action + QStringLiteral(" the catalogue row of ") + fullPath
                    + QStringLiteral(" - ") + why.error() + QStringLiteral("; it is tried again later"));
}

NullDataPass::Completion NullDataPass::databaseRefused(CatalogRecord &row, SetAside &aside, const Status &why)
{
    // A statement refused while the gate closed during the measurement most likely met a
    // connection closed for the host or a database switch; the row is then simply taken again
    // when work resumes. Inside a batch the refusal may come from an earlier statement that
    // spoilt the transaction: the batch is undone and its rows redone one by one. Otherwise a
    // refusal with the gate still open belongs to the row itself.
    m_batch.spoil();
    // A lock held by the host or a connection gone away says nothing about the row either: it is
    // taken again at a later tick instead of waiting for the next day.
    if (gateOpen() && !m_batch.isOpen() && !passingFailure(why)) {
        logRefusal(row, why, QStringLiteral("write"));
        return giveUp(row, aside, Completion::Skipped);
    }
    row.clearAssigned();
    m_measure.release();
    return Completion::Skipped;
}

}  // namespace vantor
