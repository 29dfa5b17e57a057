#include "app/frmMAIN.h"

#include "app/Menus.h"

#include "catalogue/Measurement.h"
#include "catalogue/NullDataPass.h"
#include "config/ExtraSettings.h"
#include "config/SettingsFile.h"
#include "config/SettingsHandlers.h"
#include "disc/DiscScan.h"
#include "disc/DriveMonitor.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/FolderWatch.h"
#include "platform/MessageBoxes.h"
#include "platform/PowerSupply.h"
#include "platform/Processes.h"
#include "platform/ProgramFolder.h"
#include "platform/probe/ImageProbe.h"
#include "scan/FolderScan.h"
#include "scan/Reconnect.h"
#include "scan/Rotation.h"
#include "scan/ScanGate.h"

#include <QDir>
#include <QFile>

namespace vantor {

namespace {
const QString kTitle = QStringLiteral("Vantor");
constexpr int kKeyF1 = 112;
constexpr int kKeyEsc = 27;
constexpr int kDiscScanGraceMs = 15000;
constexpr int kRequestedExitPollMs = 100;
const QString kWaitingForCatalogue = QStringLiteral("Waiting - Catalogue locked by Pellix");
const QString kCatalogueOutOfReach = QStringLiteral("Waiting - Catalogue out of reach");
// A statement still running this long after the exit began is called off.
constexpr int kCatalogueExitGraceMs = 500;
// The pauses between two tries at a catalogue that is locked or out of reach.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 15000;

// The files a run rewrites in place beside the program; new ones (the temporary MP3 copy, a
// first vantor.ini) need the folder itself.
const QStringList kOwnFiles = {QStringLiteral("vantor.ini"), QStringLiteral("vantor-extra.ini"),
                               QStringLiteral("vantor.lock"), QStringLiteral("vantor.sock")};

// What to do when the program folder cannot be written (a folder given with --home, or a copy of
// the program the user made read-only).
QString ReadOnlyFolderText(const QString &reason)
{
    return QStringLiteral("Vantor cannot write to its program folder: ") + reason
           + QStringLiteral(". Its settings (vantor.ini), its lock and stop requests live there.\r\n\r\n")
           + QStringLiteral("Start Vantor with a program folder of your own: vantor --home DIR, or with neither "
                            "--home nor VANTOR_HOME, which keeps them in ~/.local/share/vantor and reads Pellix's "
                            "settings from its installation.");
}
// What to do when another user could write into the program folder, and so replace the settings,
// the lock or the socket with links or programs of their own.
QString SharedFolderText(const QString &folder, const QString &reason)
{
    return QStringLiteral("Vantor does not use a program folder that other users can write to: ") + reason
           + QStringLiteral(". Another user could replace its settings, its lock or its control socket there.\r\n\r\n")
           + QStringLiteral("Make it yours alone (chmod go-w ") + folder
           + QStringLiteral(", and the same for the files named), or start Vantor with a program folder of your own: ")
           + QStringLiteral("vantor --home DIR.");
}

}  // namespace

frmMAIN::frmMAIN(Env &env_, IShell &shell, QObject *parent)
    : QObject(parent), env(env_), connection(env_, host, txtLOG, [this](bool busy) { AmBusy(busy); }),
      catalogue(connection), m_shell(shell)
{
    buildTimers();
    buildActions();
    m_menus = std::make_unique<Menus>(env, m_shell, actions);
    buildWorkers();
    connectHandlers();
}

frmMAIN::~frmMAIN() = default;

void frmMAIN::endProcess(int exitCode)
{
    if (m_ended)
        return;
    m_ended = true;
    m_exitCode = exitCode;
    emit processEnded(exitCode);
}

// The first checks of start-up: the program folder can be written to, by this user alone, and
// this is its only instance. Says why not, with the way out, when one fails; nothing of this run may then
// be written.
bool frmMAIN::claimProgramFolder()
{
    // A folder this user cannot write to (an installation for the whole system) is said
    // plainly, with the way out, before the lock or the settings fail on it.
    const Status writable = CheckProgramFolderWritable(env.programFolder, kOwnFiles);
    if (!writable) {
        env.boxes.show(ReadOnlyFolderText(writable.error()), mb::Critical, kTitle);
        m_previousInstance = true;   // nothing of this run may be written on the way out
        return false;
    }
    // A folder another user can write to is not this user's to keep files in.
    if (const Status own = CheckProgramFolderPrivate(env.programFolder, kOwnFiles); !own) {
        env.boxes.show(SharedFolderText(env.programFolder, own.error()), mb::Critical, kTitle);
        m_previousInstance = true;
        return false;
    }
    // One instance per program folder; a refused second copy touches nothing of the first.
    m_instanceLock = std::make_unique<InstanceLock>(env.programFolder);
    if (!m_instanceLock->held()) {
        // Either way nothing of this run may be touched on the way out, as for a second copy.
        m_previousInstance = true;
        if (m_instanceLock->state() == InstanceLock::State::HeldByOther) {
            txtLOG.AppendLog(QStringLiteral("Another instance of Vantor runs in ") + env.programFolder
                             + QStringLiteral(": ask it with vantor --home ") + env.programFolder
                             + QStringLiteral(" --status, or end it with --quit in place of --status\r\n"));
            env.boxes.show(QStringLiteral("An instance of Vantor is already running."), mb::Information, kTitle);
        } else {
            env.boxes.show(QStringLiteral("Unable to create the lock file ") + m_instanceLock->path()
                               + QStringLiteral(": ") + m_instanceLock->error()
                               + QStringLiteral("\r\rVantor cannot start without it. Check that its folder can be written to."),
                           mb::Critical, kTitle);
        }
        return false;
    }
    return true;
}

bool frmMAIN::Form_Load()
{
    if (!claimProgramFolder()) {
        Form_Unload();
        endProcess(1);
        return false;
    }
    emit programFolderClaimed();
    // A stop request left from an earlier run does not stop this one.
    QFile::remove(env.programFile(QStringLiteral("stop.req")));
    // The window as built.
    window.setTab(0);
    state = RunState();
    controls.lblPROC.setCaption(QString());
    txtLOG.clear();
    // The drive list, before the settings name the watched drive.
    m_driveMonitor->FillDriveList();
    // Settings, lists and the host's settings.
    const LoadResult loaded = m_settings->LoadSettings();
    loadExtraSettings();
    if (loaded == LoadResult::HostIniMissing) {
        Form_Unload();
        endProcess(1);
        return false;
    }
    // Data source, connection, scan selections, version check. Every failure at
    // start-up ends the process with status 1, but for a catalogue the host holds locked and a
    // server out of reach (a service started before the network is up), which are waited for.
    const ReconnectResult result = RunReconnect(connection, catalogue, env.boxes, false, false, host.isServerEngine());
    const ReconnectReaction reaction = ReactionTo(result, ReconnectCause::Open);
    if (reaction == ReconnectReaction::WaitForCatalogue) {
        // The workers start and the gate opens the catalogue later.
        waitForCatalogue(result == ReconnectResult::Locked);
    } else if (reaction != ReconnectReaction::Proceed) {
        m_exitCode = 1;
        TakeReaction(reaction, actions);
        return false;
    }
    // The workers start.
    for (QTimer *timer : workTimers())
        timer->start();
    return true;
}

void frmMAIN::loadExtraSettings()
{
    if (const Status loaded = m_extra->load(); !loaded)
        txtLOG.AppendLog(QStringLiteral("Unable to keep the extra settings: ") + loaded.error() + QStringLiteral("\r\n"));
}

void frmMAIN::Form_Activate()
{
    if (!state.FirstActivation)
        return;
    state.FirstActivation = false;
    SetTopmost();
    DoEvents();
    SetIdlePriority();
    window.setTray(true, state.OkToScan, QStringLiteral(" ") + kCaption.trimmed() + QStringLiteral(" "));
    if (controls.chkCPU.value() + controls.chkTIME.value() >= 1) {
        window.setTab(WindowModel::kTabCount - 1);
        mnuFILE_MINIMIZE_Click();
    }
    if (state.ShowHelpOnActivate)
        m_menus->ShowHelpTopic(Menus::kHelpContents);
}

bool frmMAIN::Form_QueryUnload(int unloadMode)
{
    if (!m_previousInstance && unloadMode == kUnloadFromCloseBox) {
        mnuFILE_MINIMIZE_Click();
        return true;
    }
    return false;
}

void frmMAIN::Form_Unload()
{
    window.setTray(false, false, QString());
    if (m_previousInstance)
        return;
    stopWorkTimers(true);
    m_shell.closeOtherWindows();
    m_settings->SaveSettings();
    connection.CloseDatabase();
    connection.DeleteDSN();
}

bool frmMAIN::Form_KeyDown(int keyCode)
{
    if (keyCode != kKeyF1)
        return false;
    m_menus->ShowHelpTopic(Menus::kHelpContents);
    return true;
}

bool frmMAIN::Form_KeyPress(int keyAscii)
{
    if (keyAscii != kKeyEsc)
        return false;
    state.AbortDiscScan = true;
    return true;
}

void frmMAIN::exitOnRequest()
{
    m_exitRequested = true;
    if (!tmrSHUTDOWN.isActive())
        mnuFILE_EXIT_Click();
}

void frmMAIN::mnuFILE_EXIT_Click()
{
    if (state.DiscScanRunning && !state.DiscScanDone) {
        int answer = mb::Yes;
        // A signal or stop.req has nobody to ask: their request is the answer.
        if (m_exitRequested) {
            txtLOG.AppendLog(QStringLiteral("Exit requested: the disc scan is stopped\r\n"));
        } else {
            ClearTopmost();
            answer = env.boxes.show(QStringLiteral("Scanning of CD in Drive ") + controls.cboCDDRIVE.text()
                                        + QStringLiteral(" has not been completed.\r\n\r\nDo you still wish to Exit?"),
                                    mb::YesNo | mb::Question | mb::DefaultButton2, kTitle);
            SetTopmost();
        }
        if (answer != mb::Yes)
            return;
        tmrSHUTDOWN.setInterval(kDiscScanGraceMs);
    }
    // A statement that hangs (a lock held elsewhere, a server that stopped answering) would hold
    // the exit: it is called off, and the engine undoes what its transaction wrote.
    connection.interruptAfter(kCatalogueExitGraceMs);
    if (m_exitRequested) {
        // Ends as soon as the work under way has stopped, at the latest after the usual grace.
        m_shutdownPolls = tmrSHUTDOWN.interval() / kRequestedExitPollMs;
        tmrSHUTDOWN.setInterval(kRequestedExitPollMs);
    }
    AmBusy(true);
    controls.tmrCHANGEDATABASES.stop();
    stopWorkTimers(true);
    state.OkToScan = false;
    state.AbortDiscScan = true;
    state.AbortFolderScan = true;
    window.setEyes(false, ScanGate::TrayTip(txtSTATUS.text()));
    tmrSHUTDOWN.start();
    txtSTATUS.setText(QStringLiteral("Shutting down, Please wait..."));
    DoEvents();
}

void frmMAIN::mnuFILE_MINIMIZE_Click()
{
    // Without a notification area a hidden window could not be reached again: minimise only.
    window.setVisible(!m_shell.hasTray(), true);
}

void frmMAIN::mPopupSys_MAXIMIZE_Click()
{
    window.setVisible(true, false);
}

void frmMAIN::mPopupSys_EXIT_Click()
{
    ClearTopmost();
    const int answer = env.boxes.show(QStringLiteral("Exit Vantor now?"), mb::YesNo | mb::Question, kTitle);
    SetTopmost();
    if (answer == mb::Yes) {
        mPopupSys_MAXIMIZE_Click();
        mnuFILE_EXIT_Click();
    }
}

void frmMAIN::mPopupSys_PAUSE_Click()
{
    controls.chkPAUSE.setValue(controls.chkPAUSE.value() == 0 ? 1 : 0);
    chkPAUSE_Click();
}

void frmMAIN::chkPAUSE_Click()
{
    // While the gate closes the catalogue the pause cannot be taken back: the resume is held
    // and takes effect once the close is done.
    if (tmrCLOSEDATABASE.isActive() && controls.chkPAUSE.value() == 0) {
        m_resumeHeld = true;
        controls.chkPAUSE.setValue(1);
    }
    mPopupSys_PAUSE.setChecked(controls.chkPAUSE.value() == 1);
}

std::array<QTimer *, 4> frmMAIN::workTimers()
{
    return {&tmrOKTOSCAN, &tmrNULLDATA, &tmrCHECKCDDRIVE, &tmrTASKS};
}

void frmMAIN::stopWorkTimers(bool withGate)
{
    for (QTimer *timer : workTimers()) {
        if (withGate || timer != &tmrOKTOSCAN)
            timer->stop();
    }
}

bool frmMAIN::workOnStack() const
{
    return state.DiscScanRunning || m_singleWorkRunning || m_folderScan->busy() || m_nullData->busy();
}

void frmMAIN::tmrSHUTDOWN_Timer()
{
    // Unloading under running work would close the catalogue before its finished rows are
    // written; the work sees the exit at its next step and returns first.
    if (tmrSHUTDOWN.isActive() && m_exitRequested && workOnStack() && m_shutdownPolls-- > 0)
        return;
    // A single run shuts down itself once its work has returned.
    if (tmrSHUTDOWN.isActive() && m_singleWorkRunning)
        return;
    tmrSHUTDOWN.stop();
    Form_Unload();
    endProcess(m_exitCode);
}

void frmMAIN::tmrCLOSEDATABASE_Timer()
{
    tmrCLOSEDATABASE.stop();
    // The close was asked for when the host appeared, the user paused or a database switch
    // began. If the gate has since reopened the catalogue and let work run (the host came and
    // went within the delay), closing now would leave OkToScan set over a closed connection and
    // every tick failing.
    const bool closeWanted = !state.OkToScan
        && (state.HostWasRunning || state.SwitchingDatabases
            || (state.GateStopped && controls.chkPAUSE.value() == 1));
    if (closeWanted) {
        connection.CloseDatabase();
        connection.DeleteDSN();
    }
    if (std::exchange(m_resumeHeld, false))
        controls.chkPAUSE.setValue(0);
}

void frmMAIN::sampleCpu()
{
    if (const auto load = m_cpu.sample())
        controls.lblPROC.setCaption(QString::number(*load) + u'%');
}

void frmMAIN::tmrOKTOSCAN_Timer()
{
    sampleCpu();
    noticeLostCatalogue();
    m_gate->tmrOKTOSCAN_Timer();
}

void frmMAIN::noticeLostCatalogue()
{
    // A single run has its own bounded retry; a handler nested in a catalogue call waits for
    // the call to end.
    if (m_singleRun || state.CatalogueAwaited || !connection.isOpen() || connection.callerWaiting())
        return;
    const QString why = connection.lossReason();
    if (why.isEmpty())
        return;
    txtLOG.AppendLog(QStringLiteral("Catalogue connection lost: ") + why + QStringLiteral("\r\n"));
    connection.setLogSteps(false);
    connection.CloseDatabase();
    connection.setLogSteps(true);
    waitForCatalogue(false);
}

bool frmMAIN::rebuild()
{
    // Nested inside a catalogue call, or the pause before the next try is not over: the gate's
    // next tick.
    if (connection.callerWaiting() || (state.CatalogueAwaited && !m_singleRun && env.clock.now() < m_retryAt))
        return false;
    state.ScanFolders.clear();
    state.ScanFolderKeys.clear();
    // Without the host's settings the file-type list would stay empty and nothing would be saved:
    // the same end as at start-up (the message was shown by the load).
    loadExtraSettings();
    if (m_settings->LoadSettings() == LoadResult::HostIniMissing) {
        Form_Unload();
        endProcess(1);
        return false;
    }
    // While waiting, the tries are quiet: the wait's start and end are logged once each.
    connection.setLogSteps(!state.CatalogueAwaited);
    const Reconnected reconnected = ReconnectOrReact(connection, catalogue, env.boxes, actions);
    connection.setLogSteps(true);
    if (reconnected.reaction == ReconnectReaction::Proceed) {
        if (std::exchange(state.CatalogueAwaited, false))
            txtLOG.AppendLog(m_catalogueLocked ? QStringLiteral("The catalogue is no longer locked; work goes on\r\n")
                                               : QStringLiteral("Catalogue connection restored; work goes on\r\n"));
        return true;
    }
    if (reconnected.reaction == ReconnectReaction::WaitForCatalogue && !m_ended && !tmrSHUTDOWN.isActive())
        waitForCatalogue(reconnected.result == ReconnectResult::Locked);
    return false;
}

void frmMAIN::waitForCatalogue(bool locked)
{
    const QString status = locked ? kWaitingForCatalogue : kCatalogueOutOfReach;
    if (!state.CatalogueAwaited || m_catalogueLocked != locked) {
        txtLOG.AppendLog(status + QStringLiteral("\r\n"));
        m_retryPauseMs = kFirstRetryMs;
    } else {
        m_retryPauseMs = std::min(m_retryPauseMs * 2, kLongestRetryMs);
    }
    m_retryAt = env.clock.now().addMSecs(m_retryPauseMs);
    m_catalogueLocked = locked;
    state.CatalogueAwaited = true;
    state.OkToScan = false;
    state.OkReported = false;
    // The gate's next permitted tick rebuilds the connection; a pause shows as a pause, and the
    // tries wait for its end.
    if (controls.chkPAUSE.value() == 1)
        return;
    txtSTATUS.setText(status);
    updateTray(false, ScanGate::TrayTip(status));
}

void frmMAIN::updateTray(bool eyesOpen, const QString &tip)
{
    window.setEyes(eyesOpen, tip);
}

void frmMAIN::cmdNEXTTAB_Click()
{
    window.setTab((window.tab() + 1) % WindowModel::kTabCount);
}

void frmMAIN::cmdPREVTAB_Click()
{
    window.setTab((window.tab() + WindowModel::kTabCount - 1) % WindowModel::kTabCount);
}

void frmMAIN::cmdTABHELP_Click()
{
    m_menus->ShowHelpTopic(Menus::TabHelpContext(window.tab()));
}

void frmMAIN::AmBusy(bool blnBUSY)
{
    for (ControlBase *c : std::initializer_list<ControlBase *>{&mnuFILE, &mnuSETTINGS, &mnuHELP, &cmdNEXTTAB,
                                                               &cmdPREVTAB, &cmdTABHELP})
        c->setEnabled(!blnBUSY);
    window.setBusy(blnBUSY);
    DoEvents();
}

void frmMAIN::SetTopmost()
{
    window.setTopmost(true);
}

void frmMAIN::ClearTopmost()
{
    window.setTopmost(false);
}

}  // namespace vantor
