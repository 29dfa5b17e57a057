// The construction of the main window's workers and the connections between its models,
// timers and handlers. Every tick and click ends up in the worker of its subsystem.
#include "app/frmMAIN.h"

#include "catalogue/Measurement.h"
#include "catalogue/NullDataPass.h"
#include "config/ExtraSettings.h"
#include "config/SettingsFile.h"
#include "config/SettingsHandlers.h"
#include "disc/DatabaseChooser.h"
#include "disc/DiscScan.h"
#include "disc/DriveMonitor.h"
#include "platform/FolderWatch.h"
#include "platform/PowerSupply.h"
#include "platform/Processes.h"
#include "platform/probe/ImageProbe.h"
#include "scan/FolderScan.h"
#include "scan/Rotation.h"
#include "scan/ScanGate.h"

namespace vantor {

namespace {

// The disc scan asks this chooser; it passes the question to the window's dialog when there is
// one, else to the countdown that decides at once.
class ForwardingChooser final : public IDatabaseChooser {
public:
    // The target is called at each question, not stored, so a window dialog set later through
    // setDiscDialogs takes over from the countdown without rebuilding the disc scan.
    explicit ForwardingChooser(std::function<IDatabaseChooser &()> target) : m_target(std::move(target)) {}
    ChooserResult choose() override { return m_target().choose(); }

private:
    std::function<IDatabaseChooser &()> m_target;
};

}  // namespace

// Intervals are in milliseconds: gate check 3 s, null-data pass 5 s, drive check 55 s, folder
// tasks 60 s, and catalogue close and shutdown 6 s each. Only the window's own handlers are
// connected here; the worker timers are connected in connectHandlers, once their workers exist.
void frmMAIN::buildTimers()
{
    tmrOKTOSCAN.setInterval(3000);
    tmrNULLDATA.setInterval(5000);
    tmrCHECKCDDRIVE.setInterval(55000);
    tmrTASKS.setInterval(60000);
    tmrCLOSEDATABASE.setInterval(6000);
    tmrSHUTDOWN.setInterval(6000);
    connect(&tmrOKTOSCAN, &QTimer::timeout, this, &frmMAIN::tmrOKTOSCAN_Timer);
    connect(&tmrCLOSEDATABASE, &QTimer::timeout, this, &frmMAIN::tmrCLOSEDATABASE_Timer);
    connect(&tmrSHUTDOWN, &QTimer::timeout, this, &frmMAIN::tmrSHUTDOWN_Timer);
}

void frmMAIN::buildActions()
{
    actions.minimize = [this] { mnuFILE_MINIMIZE_Click(); };
    actions.maximize = [this] { mPopupSys_MAXIMIZE_Click(); };
    actions.orderlyExit = [this] { mnuFILE_EXIT_Click(); };
    actions.exitOnRequest = [this] { exitOnRequest(); };
    // m_exitCode is set to 1 before the shutdown handler is run directly, without waiting for its
    // timer.
    actions.shutdownNow = [this] { m_exitCode = 1; tmrSHUTDOWN_Timer(); };
    actions.unloadAndEnd = [this] { Form_Unload(); endProcess(1); };
    actions.amBusy = [this](bool busy) { AmBusy(busy); };
    actions.setTopmost = [this] { SetTopmost(); };
    actions.clearTopmost = [this] { ClearTopmost(); };
    actions.selectTab = [this](int tab) { window.setTab(tab); };
    actions.saveSettings = [this] { m_settings->SaveSettings(); };
    actions.loadSettings = [this] { m_settings->LoadSettings(); };
}

// Must run before connectHandlers, which connects to m_settingsHandlers and calls the drive
// monitor's and disc scan's connectControls.
void frmMAIN::buildWorkers()
{
    // There are three probes, one per consumer: 1 for the null-data pass, 2 for the disc scan and
    // drive monitor, and 3 for the folder scan. Each can therefore be stopped by its own work's
    // flag.
    imgIMAGEINFO1 = std::make_unique<ImageProbe>(env.files);
    imgIMAGEINFO2 = std::make_unique<ImageProbe>(env.files);
    imgIMAGEINFO3 = std::make_unique<ImageProbe>(env.files);
    // Each probe's long steps stop as soon as the work they serve is called off.
    imgIMAGEINFO1->setStopCheck([this] { return !state.NullDataMayRun(); });
    imgIMAGEINFO2->setStopCheck([this] { return state.AbortDiscScan; });
    imgIMAGEINFO3->setStopCheck([this] { return state.AbortFolderScan; });
    // Each measurement wraps the probe of the same number; the folder scan uses its probe without
    // one.
    m_measure1 = std::make_unique<Measurement>(*imgIMAGEINFO1, env.files);
    m_measure2 = std::make_unique<Measurement>(*imgIMAGEINFO2, env.files);
    // A server catalogue may hold the rows of other machines and other media: the workers see
    // only the rows of this machine's drives as they are labelled now.
    m_ownership = std::make_unique<RowOwnership>(env.files.drives(), env.clock);
    // The catalogue is given a raw pointer; the object itself is held by m_ownership.
    catalogue.setOwnership(m_ownership.get());

    m_settings = std::make_unique<SettingsFile>(env, controls, state, host, &txtLOG);
    m_settingsHandlers = std::make_unique<SettingsHandlers>(controls, *m_settings, this);
    m_extra = std::make_unique<ExtraSettings>(env);
    m_power = std::make_unique<SysfsPowerSupply>();
    // One context for every worker; each takes its own catalogue, probe and timers beside it.
    const WorkerContext context{env, state, controls, txtSTATUS, txtLOG, host, actions};
    m_gate = std::make_unique<ScanGate>(context, tmrCLOSEDATABASE,
                                        ScanGate::Hooks{[this] { return rebuild(); },
                                                        [this](bool open, const QString &tip) { updateTray(open, tip); },
                                                        // A single run was asked for now: it runs on battery too.
                                                        [this] {
                                                            // The gate holds work for battery only when all
                                                            // three conditions hold: this is not a single run,
                                                            // the extra settings do not allow battery, and the
                                                            // power supply reports battery. m_power is read at
                                                            // each call, so a supply set later by setPowerSupply
                                                            // is the one asked.
                                                            return !m_singleRun && !m_extra->runOnBattery()
                                                                   && m_power->onBattery();
                                                        }});
    m_folderScan = std::make_unique<FolderScan>(context, catalogue, *imgIMAGEINFO3, tmrTASKS);
    m_folderWatch = std::make_unique<FolderWatch>();
    m_folderScan->setFolderWatch(m_folderWatch.get());
    m_rotation = std::make_unique<Rotation>(context, connection, catalogue, tmrOKTOSCAN, tmrCLOSEDATABASE);
    m_nullData = std::make_unique<NullDataPass>(context, catalogue, *imgIMAGEINFO1, *m_measure1, tmrNULLDATA);
    m_driveMonitor = std::make_unique<DriveMonitor>(context, *imgIMAGEINFO2, cmdSCANCDNOW, cmdCHECKDRIVE, this);
    m_countdownChooser = std::make_unique<CountdownChooser>(env, host, controls, *imgIMAGEINFO2);
    m_forwardChooser = std::make_unique<ForwardingChooser>([this]() -> IDatabaseChooser & { return chooser(); });
    // The disc scan switches catalogues through Rotation. It shows a notice for a volume only when
    // setDiscDialogs has given a notice function; without one, the notice is dropped.
    m_discScan = std::make_unique<DiscScan>(
        context, catalogue, *imgIMAGEINFO2, *m_measure2, cmdSCANCDNOW, *m_forwardChooser,
        [this](const QString &folder) { return m_rotation->SwitchDatabase(folder); },
        [this](const QString &volume) { if (m_showNotice) m_showNotice(volume); }, this);
}

// Expects buildWorkers to have run, because the handlers dereference the workers. tmrTASKS goes
// through scanNextFolder, which makes the same callerWaiting check itself and also reports the
// visit.
void frmMAIN::connectHandlers()
{
    // A tick that comes while the window's thread waits for the catalogue would run its statements
    // inside the waiting worker's (and its transaction): it is left to the timer's next turn.
    connect(&tmrTASKS, &QTimer::timeout, this, [this] { scanNextFolder(); });
    connect(&tmrNULLDATA, &QTimer::timeout, this, [this] {
        if (!connection.callerWaiting())
            m_nullData->tmrNULLDATA_Timer();
    });
    connect(&tmrCHECKCDDRIVE, &QTimer::timeout, this, [this] {
        if (!connection.callerWaiting())
            m_driveMonitor->tmrCHECKCDDRIVE_Timer();
    });
    connect(&controls.tmrCHANGEDATABASES, &QTimer::timeout, this, [this] {
        if (!connection.callerWaiting())
            m_rotation->tmrCHANGEDATABASES_Timer();
    });
    connect(&controls.mnuSETTINGS_DATABASE_CURRENT, &MenuItem::triggered, this, [this] {
        m_rotation->mnuSETTINGS_DATABASE_CURRENT_Click();
        // After each database menu choice, the window reopens the menu with key 'd'.
        window.reopenMenu(u'd');
    });
    connect(&controls.mnuSETTINGS_DATABASE_ROTATE, &MenuItem::triggered, this, [this] {
        m_rotation->mnuSETTINGS_DATABASE_ROTATE_Click();
        window.reopenMenu(u'd');
    });
    // Only the last character of the key sequence is passed on, so the signal must never carry an
    // empty string.
    connect(m_settingsHandlers.get(), &SettingsHandlers::reopenMenuRequested, this,
            [this](const QString &keys) { window.reopenMenu(keys.back()); });
    m_driveMonitor->connectControls();
    m_discScan->connectControls();

    // Any change of the box runs chkPAUSE_Click, including setValue from the control socket's
    // pause and resume.
    connect(&controls.chkPAUSE, &CheckBox::changed, this, &frmMAIN::chkPAUSE_Click);
    connect(&cmdNEXTTAB, &Button::clicked, this, &frmMAIN::cmdNEXTTAB_Click);
    connect(&cmdPREVTAB, &Button::clicked, this, &frmMAIN::cmdPREVTAB_Click);
    connect(&cmdTABHELP, &Button::clicked, this, &frmMAIN::cmdTABHELP_Click);
    connect(&cmdCLEARLOG, &Button::clicked, &txtLOG, &LogBox::clear);
    connect(&cmdSTARTTIMEDOWN, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdSTARTTIMEDOWN_Click);
    connect(&cmdSTARTTIMEUP, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdSTARTTIMEUP_Click);
    connect(&cmdSTOPTIMEDOWN, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdSTOPTIMEDOWN_Click);
    connect(&cmdSTOPTIMEUP, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdSTOPTIMEUP_Click);
    connect(&cmdTHRESHHOLDDOWN, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdTHRESHHOLDDOWN_Click);
    connect(&cmdTHRESHHOLDUP, &Button::clicked, m_settingsHandlers.get(), &SettingsHandlers::cmdTHRESHHOLDUP_Click);
    connect(&mnuFILE_MINIMIZE, &MenuItem::triggered, this, &frmMAIN::mnuFILE_MINIMIZE_Click);
    connect(&mnuFILE_EXIT, &MenuItem::triggered, this, &frmMAIN::mnuFILE_EXIT_Click);
    connect(&mPopupSys_PAUSE, &MenuItem::triggered, this, &frmMAIN::mPopupSys_PAUSE_Click);
    connect(&mPopupSys_MAXIMIZE, &MenuItem::triggered, this, &frmMAIN::mPopupSys_MAXIMIZE_Click);
    connect(&mPopupSys_MINIMIZE, &MenuItem::triggered, this, &frmMAIN::mnuFILE_MINIMIZE_Click);
    connect(&mPopupSys_EXIT, &MenuItem::triggered, this, &frmMAIN::mPopupSys_EXIT_Click);
    // The scan-now button starts disabled; the disc scan and drive monitor hold references to it
    // from here on.
    cmdSCANCDNOW.setEnabled(false);
    cmdCHECKDRIVE.setTip(QStringLiteral(" Check Drive Now "));
    cmdTABHELP.setTip(QStringLiteral(" Help for this Tab "));
    cmdPREVTAB.setTip(QStringLiteral(" Next Tab "));
    cmdNEXTTAB.setTip(QStringLiteral(" Next Tab "));
}

bool frmMAIN::scanNextFolder()
{
    // A tick that comes while the window's thread waits for the catalogue is skipped; false means
    // no tick ran.
    if (connection.callerWaiting())
        return false;
    // before is a copy while after refers to the live totals, so the difference is this tick's
    // work; two references would always give zero. Example: with added at 5 before and 7 after and
    // the rest unchanged, it emits folderVisited(folder, 2, 0, 0).
    const FolderScan::Totals before = m_folderScan->totals();
    m_folderScan->tmrTASKS_Timer();
    const FolderScan::Totals &after = m_folderScan->totals();
    const int added = after.added - before.added;
    const int replaced = after.replaced - before.replaced;
    const int removed = after.removed - before.removed;
    // A visit that changed no rows emits nothing, so the journal stays silent.
    if (added != 0 || replaced != 0 || removed != 0)
        emit folderVisited(m_folderScan->visitedFolder(), added, replaced, removed);
    return true;
}

void frmMAIN::setDiscDialogs(IDatabaseChooser *windowChooser, std::function<void(const QString &)> showNotice)
{
    // The chooser is not owned. A null pointer falls back to the countdown chooser, and a non-null
    // one must outlive its use by the disc scan.
    m_windowChooser = windowChooser;
    m_showNotice = std::move(showNotice);
}

void frmMAIN::setPowerSupply(std::unique_ptr<IPowerSupply> power)
{
    // Replaces the supply made in buildWorkers; the gate's battery hook asks whichever supply is
    // set at the time of the call.
    m_power = std::move(power);
}

IDatabaseChooser &frmMAIN::chooser()
{
    return m_windowChooser ? *m_windowChooser : *m_countdownChooser;
}

}  // namespace vantor
