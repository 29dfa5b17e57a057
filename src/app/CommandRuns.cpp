// The single runs that the command line asks for (`--once`, `--scan-disc`): the same workers as
// the timers drive, called back to back, between the usual start-up and the orderly exit.
#include "app/frmMAIN.h"

#include "catalogue/NullDataPass.h"
#include "disc/DiscScan.h"
#include "scan/FolderScan.h"

#include <cstdio>

namespace vantor {

namespace {

// The run is over: leave through the orderly exit. Nothing is left on the stack that would need
// the exit's grace period, so the shutdown follows at once.
int leave(frmMAIN &main, int exitCode)
{
    main.mnuFILE_EXIT_Click();
    if (!main.ended()) {
        main.tmrSHUTDOWN.stop();
        main.tmrSHUTDOWN_Timer();
    }
    return exitCode;
}

}  // namespace

static bool gateHoldsWorkBack(frmMAIN &main)
{
    main.tmrOKTOSCAN_Timer();
    if (main.ended())
        return true;
    if (main.state.OkToScan)
        return false;
    std::fprintf(stdout, "%s\n", main.txtSTATUS.text().toLocal8Bit().constData());
    std::fflush(stdout);
    return true;
}

int frmMAIN::runOnce()
{
    // The workers run here, not on their timers; the gate keeps its timer so that a stop request,
    // a pause or the host starting still stop the run.
    tmrTASKS.stop();
    tmrNULLDATA.stop();
    tmrCHECKCDDRIVE.stop();
    if (gateHoldsWorkBack(*this)) {
        m_exitCode = ended() ? m_exitCode : 2;
        return ended() ? m_exitCode : leave(*this, 2);
    }
    m_folderScan->runAllFoldersOnce();
    if (!ended() && state.OkToScan)
        m_nullData->runUntilDone();
    if (ended())
        return m_exitCode;
    m_exitCode = 0;
    return leave(*this, 0);
}

int frmMAIN::runDiscScan(const QString &drive)
{
    tmrTASKS.stop();
    tmrNULLDATA.stop();
    tmrCHECKCDDRIVE.stop();
    if (gateHoldsWorkBack(*this)) {
        m_exitCode = ended() ? m_exitCode : 2;
        return ended() ? m_exitCode : leave(*this, 2);
    }
    const DiscScanOutcome outcome = m_discScan->scanDiscNow(drive);
    if (ended())
        return m_exitCode;
    m_exitCode = outcome == DiscScanOutcome::Completed ? 0 : 3;
    return leave(*this, m_exitCode);
}

}  // namespace vantor
