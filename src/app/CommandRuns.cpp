// The single runs that the command line asks for (`--once`, `--scan-disc`): the same workers as
// the timers drive, called back to back, between the usual start-up and the orderly exit.
#include "app/frmMAIN.h"

#include "catalogue/NullDataPass.h"
#include "disc/DiscScan.h"
#include "scan/FolderScan.h"

#include <cstdio>

namespace vantor {

int frmMAIN::runSingle(const std::function<int()> &work)
{
    // The workers run here, not on their timers; the gate keeps its timer so that a stop request,
    // a pause or the host starting still stop the run.
    tmrTASKS.stop();
    tmrNULLDATA.stop();
    tmrCHECKCDDRIVE.stop();
    tmrOKTOSCAN_Timer();
    if (m_ended)
        return m_exitCode;
    int exitCode = 2;
    if (state.OkToScan) {
        exitCode = work();
        if (m_ended)
            return m_exitCode;
    } else {
        std::fprintf(stdout, "%s\n", txtSTATUS.text().toLocal8Bit().constData());
        std::fflush(stdout);
    }
    // Leave through the orderly exit. Nothing is left on the stack that would need the exit's
    // grace period, so the shutdown follows at once.
    m_exitCode = exitCode;
    mnuFILE_EXIT_Click();
    if (!m_ended) {
        tmrSHUTDOWN.stop();
        tmrSHUTDOWN_Timer();
    }
    return m_exitCode;
}

int frmMAIN::runOnce()
{
    return runSingle([this] {
        m_folderScan->runAllFoldersOnce();
        if (!m_ended && state.OkToScan)
            m_nullData->runUntilDone();
        return 0;
    });
}

int frmMAIN::runDiscScan(const QString &drive)
{
    return runSingle([this, &drive] {
        return m_discScan->scanDiscNow(drive) == DiscScanOutcome::Completed ? 0 : 3;
    });
}

}  // namespace vantor
