// The single runs that the command line asks for (`--once`, `--scan-disc`): the same workers as
// the timers drive, called back to back, between the usual start-up and the orderly exit. Their
// exit status tells the truth: 0 only when everything asked was done.
#include "app/frmMAIN.h"

#include "app/RunProgress.h"
#include "log/ProgressLine.h"
#include "platform/Clock.h"
#include "catalogue/NullDataPass.h"
#include "disc/DiscScan.h"
#include "scan/FolderScan.h"
#include "scan/Reconnect.h"

#include <cstdio>

namespace vantor {

namespace {

// Faults that time may mend: the host's lock, a server or file out of reach.
constexpr unsigned kPassingFaults = LockedFault | UnreachableFault;

}  // namespace

int frmMAIN::runSingle(const std::function<int(RunCounts &)> &work, const std::function<RunProgress::Sample()> &progress)
{
    const ClockTimer runTime(env.clock);
    // The workers run here, not on their timers; the gate keeps its timer so that a stop request,
    // a pause or the host starting still stop the run.
    stopWorkTimers(false);
    m_singleRun = true;
    tmrOKTOSCAN_Timer();
    // A catalogue the host holds locked is waited for, as long as a lost one during the run.
    RetryWindow retry(env.clock, [this] { return m_ended || tmrSHUTDOWN.isActive(); });
    while (!m_ended && !state.OkToScan && state.CatalogueAwaited && !tmrSHUTDOWN.isActive()
           && retry.waitBeforeRetry())
        tmrOKTOSCAN_Timer();
    if (m_ended)
        return m_exitCode;
    RunCounts counts;
    int exitCode = kExitGateHolds;
    if (state.OkToScan) {
        m_singleWorkRunning = true;
        {
            const RunProgress line(env.clock, progress);
            exitCode = work(counts);
        }
        m_singleWorkRunning = false;
        if (m_ended)
            return m_exitCode;
    } else if (state.CatalogueAwaited) {
        txtLOG.AppendLog(m_catalogueLocked ? QStringLiteral("The catalogue stayed locked; nothing was scanned\r\n")
                                           : QStringLiteral("The catalogue stayed out of reach; nothing was scanned\r\n"));
        exitCode = kExitWorkLeft;
    } else {
        std::fprintf(stdout, "%s\n", txtSTATUS.text().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // A stop request, the host starting or a failed rebuild ended the work early.
    if (exitCode == kExitDone && (m_exitRequested || tmrSHUTDOWN.isActive()))
        exitCode = kExitWorkLeft;
    printSummary(counts, runTime.elapsed());
    // Leave through the orderly exit. Nothing is left on the stack that would need the exit's
    // grace period, so the shutdown follows at once.
    m_exitCode = exitCode;
    if (!tmrSHUTDOWN.isActive())
        mnuFILE_EXIT_Click();
    if (!m_ended) {
        tmrSHUTDOWN.stop();
        tmrSHUTDOWN_Timer();
    }
    return m_exitCode;
}

void frmMAIN::printSummary(const RunCounts &counts, qint64 elapsedMs)
{
    QString left = QStringLiteral("?");
    if (connection.isOpen()) {
        if (const Result<qint64> n = catalogue.countToComplete())
            left = QString::number(*n);
    }
    std::fprintf(stderr,
                 "Summary: added %lld, replaced %lld, completed %lld, removed %lld, failed %lld, unreadable %lld, "
                 "unmeasurable %lld, left %s, elapsed %s\n",
                 static_cast<long long>(counts.added), static_cast<long long>(counts.replaced),
                 static_cast<long long>(counts.completed), static_cast<long long>(counts.removed),
                 static_cast<long long>(counts.failed), static_cast<long long>(counts.unreadable),
                 static_cast<long long>(counts.unmeasurable), left.toLatin1().constData(),
                 ElapsedText(elapsedMs).toLatin1().constData());
    std::fflush(stderr);
}

bool frmMAIN::reconnectForRetry(RetryWindow &retry)
{
    for (;;) {
        if (!retry.waitBeforeRetry() || m_ended || tmrSHUTDOWN.isActive())
            return false;
        switch (ReactionTo(RunReconnect(connection, catalogue, env.boxes, true, true), ReconnectCause::Retry)) {
        case ReconnectReaction::Proceed:
            return true;
        case ReconnectReaction::TryAgain:
            break;  // still away: wait again
        default:
            return false;
        }
    }
}

int frmMAIN::onceWork(RunCounts &counts)
{
    RetryWindow retry(env.clock, [this] { return m_ended || tmrSHUTDOWN.isActive(); });
    for (;;) {
        connection.clearFaults();
        const FolderScan::Step step = m_folderScan->runAllFoldersOnce();
        const FolderScan::Totals &folders = m_folderScan->totals();
        NullDataPass::Summary rows;
        if (!m_ended && state.OkToScan && step == FolderScan::Step::Scanned)
            rows = m_nullData->runUntilDone();
        counts.added += folders.added;
        counts.replaced += folders.replaced + rows.replaced;
        counts.completed += rows.completed;
        counts.removed += folders.removed + rows.deleted;
        // Failures of the last round only: an earlier round's are tried again by this one.
        counts.failed = folders.failed + rows.skipped;
        counts.unreadable = folders.unreadable + rows.unreadable;
        counts.unmeasurable = rows.unmeasurable;

        if (m_ended || tmrSHUTDOWN.isActive() || !state.OkToScan)
            return kExitWorkLeft;
        const unsigned faults = connection.faults();
        const bool clean = faults == NoFault && step == FolderScan::Step::Scanned && !rows.gateClosed;
        if (clean && counts.failed == 0)
            return counts.unreadable > 0 ? kExitUnreadable : counts.unmeasurable > 0 ? kExitUnmeasurable : kExitDone;
        if (clean) {
            txtLOG.AppendLog(QStringLiteral("Rows could not be written to the catalogue; the run ends with work left "
                                            "undone\r\n"));
            return kExitWorkLeft;
        }
        if (faults & DiskFullFault) {
            txtLOG.AppendLog(QStringLiteral("The catalogue's disk is full; the run ends with work left undone\r\n"));
            return kExitWorkLeft;
        }
        if (!(faults & kPassingFaults)) {
            txtLOG.AppendLog(QStringLiteral("Rows could not be written to the catalogue; the run ends with work left "
                                            "undone\r\n"));
            return kExitWorkLeft;
        }
        txtLOG.AppendLog(QStringLiteral("The catalogue is locked or out of reach; reconnecting to try again\r\n"));
        if (!reconnectForRetry(retry)) {
            txtLOG.AppendLog(QStringLiteral("The catalogue could not be reached again; the run ends with work left "
                                            "undone\r\n"));
            return kExitWorkLeft;
        }
        // The gate kept ticking meanwhile: the next round ends at once if it has closed.
        retry.reset();
    }
}

int frmMAIN::runOnce()
{
    return runSingle([this](RunCounts &counts) { return onceWork(counts); }, onceProgress());
}

int frmMAIN::runDiscScan(const QString &drive)
{
    return runSingle([this, &drive](RunCounts &counts) {
        const DiscScanOutcome outcome = m_discScan->scanDiscNow(drive);
        const DiscScan &scan = *m_discScan;
        counts.added = scan.filesAdded();
        counts.replaced = scan.filesReplaced();
        counts.completed = scan.filesRefreshed();
        counts.removed = scan.rowsRemoved();
        counts.failed = scan.filesNotWritten();
        counts.unreadable = scan.filesUnreadable();
        if (m_exitRequested || outcome == DiscScanOutcome::NotWritten)
            return kExitWorkLeft;
        if (outcome != DiscScanOutcome::Completed)
            return kExitDiscNotScanned;
        return counts.unreadable > 0 ? kExitUnreadable : kExitDone;
    }, discProgress());
}

}  // namespace vantor
