#pragma once
// The main window's state and wiring: the timers, the shared flags, the control models and the
// workers, with the handlers of start-up, shutdown, the tray menu and the keys. It holds no
// widgets: a view shows it (src/app/view), headless runs use it without one, tests drive it
// directly. Each timer tick or click is forwarded to the worker of its subsystem.
#include "app/RunProgress.h"
#include "app/Shell.h"
#include "app/WindowModel.h"
#include "catalogue/Catalogue.h"
#include "catalogue/RowOwnership.h"
#include "config/HostSettings.h"
#include "config/RunState.h"
#include "config/ScannerControls.h"
#include "db/CatalogueConnection.h"
#include "log/LogBox.h"
#include "platform/Controls.h"
#include "platform/CpuLoad.h"
#include "platform/Env.h"
#include "platform/WindowActions.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

namespace vantor {

class ExtraSettings;
class FolderWatch;
class IPowerSupply;
class ImageProbe;
class InstanceLock;
class SettingsFile;
class SettingsHandlers;
class ScanGate;
class FolderScan;
class Rotation;
class NullDataPass;
class DriveMonitor;
class DiscScan;
class IDatabaseChooser;
class Measurement;
class Menus;

class frmMAIN : public QObject {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Vantor - Pellix Background Scanner");
    // Close requests as the window system reports them: 0 is the window's own close box.
    static constexpr int kUnloadFromCloseBox = 0;
    static constexpr int kUnloadFromCode = 1;

    // `shell` must outlive the window.
    frmMAIN(Env &env, IShell &shell, QObject *parent = nullptr);
    ~frmMAIN() override;

    // Start-up. False when it ended the process (see processEnded) or started the orderly exit.
    bool Form_Load();
    // First activation: topmost, idle priority, tray icon, withdraw, help on a first run.
    void Form_Activate();
    // True when the close is cancelled (the close box withdraws to the tray instead).
    bool Form_QueryUnload(int unloadMode);
    void Form_Unload();
    // F1 (112) opens the help contents; returns true when the key was swallowed.
    bool Form_KeyDown(int keyCode);
    // Esc (27) stops a running disc scan; returns true when the key was swallowed.
    bool Form_KeyPress(int keyAscii);

    void mnuFILE_EXIT_Click();
    void mnuFILE_MINIMIZE_Click();
    void mPopupSys_MAXIMIZE_Click();
    void mPopupSys_EXIT_Click();
    void mPopupSys_PAUSE_Click();
    void tmrSHUTDOWN_Timer();
    void tmrCLOSEDATABASE_Timer();
    void tmrOKTOSCAN_Timer();
    void chkPAUSE_Click();
    void cmdNEXTTAB_Click();
    void cmdPREVTAB_Click();
    void cmdTABHELP_Click();
    void AmBusy(bool blnBUSY);
    void SetTopmost();
    void ClearTopmost();

    // Exit statuses of the single runs.
    static constexpr int kExitDone = 0;          // everything asked was done
    static constexpr int kExitStartFailed = 1;   // start-up failure
    static constexpr int kExitGateHolds = 2;     // the gate holds work back at the first tick
    static constexpr int kExitDiscNotScanned = 3; // disc scan aborted, or no labelled disc
    static constexpr int kExitWorkLeft = 4;      // work left undone (see runOnce)
    static constexpr int kExitUnreadable = 5;    // done, but files could not be read now
                                                 // (permission, I/O, a drive out of reach);
                                                 // they are tried again later
    static constexpr int kExitUnmeasurable = 6;  // done, but the content of some files can never
                                                 // be measured (their rows are as complete as
                                                 // they can be)

    // For a single pass from the command line (`--once`): the folder scan over every task folder
    // and then the null-data pass until no row is left to verify today or to complete, back to
    // back, then the orderly exit. A catalogue that is locked by the host or goes away (server
    // stopped, connection lost, file out of reach) is waited for and reconnected with growing
    // pauses for about a minute in all (RetryWindow, through the clock), then the pass runs
    // again. Returns kExitDone when everything was done, kExitGateHolds when the gate holds work
    // back at its first tick (the status line says why), kExitWorkLeft when the catalogue stayed
    // out of reach or locked, its disk is full, rows could not be written, or a stop request
    // (signal, stop.req, the host starting) ended the pass early; otherwise kExitUnreadable when
    // files could not be checked or read now, and kExitUnmeasurable when files were read but
    // their content could not be measured. Writes the summary line "Summary: added A, replaced
    // P, completed C, removed R, failed F, unreadable U, unmeasurable M, left L, elapsed T" to
    // standard error, after a progress line while standard error is a terminal (RunProgress).
    int runOnce();
    // For `--scan-disc`: scans the disc in `drive` (the settings' drive when empty) as if it had
    // just been detected. kExitDone when the scan completed, kExitGateHolds when the gate holds
    // work back, kExitDiscNotScanned when it was aborted or the drive holds no labelled disc,
    // kExitWorkLeft when rows could not be written or a stop request ended it, kExitUnreadable
    // when it completed but files of the disc could not be read. Writes the summary line as
    // runOnce does.
    int runDiscScan(const QString &drive);

    // The exit a signal (SIGTERM, SIGINT) or stop.req asks for: the orderly exit, with the
    // question about a running disc scan answered Yes, and the shutdown as soon as the work
    // under way has stopped (long steps stop within a fraction of a second).
    void exitOnRequest();

    // The process must end now with this status (after the shutdown sequence where it runs).
    bool ended() const { return m_ended; }
    int exitCode() const { return m_exitCode; }

    // Shared state
    Env &env;
    RunState state;
    HostSettings host;
    ScannerControls controls;
    LogBox txtLOG;
    StatusLine txtSTATUS;
    WindowModel window;
    WindowActions actions;

    // Controls of the window that hold no setting
    Button cmdCHECKDRIVE{QStringLiteral("Check Drive")};
    Button cmdSCANCDNOW{QStringLiteral("Scan CD Now")};
    Button cmdCLEARLOG{QStringLiteral("Clear Log")};
    Button cmdTABHELP{QString()};
    Button cmdPREVTAB{QString()};
    Button cmdNEXTTAB{QString()};
    Button cmdSTARTTIMEDOWN{QString()}, cmdSTARTTIMEUP{QString()};
    Button cmdSTOPTIMEDOWN{QString()}, cmdSTOPTIMEUP{QString()};
    Button cmdTHRESHHOLDDOWN{QString()}, cmdTHRESHHOLDUP{QString()};
    MenuItem mnuFILE{QStringLiteral("&File")};
    MenuItem mnuSETTINGS{QStringLiteral("&Settings")};
    MenuItem mnuHELP{QStringLiteral("&Help")};
    MenuItem mnuFILE_MINIMIZE{QStringLiteral("&Minimize")};
    MenuItem mnuFILE_EXIT{QStringLiteral("E&xit")};
    MenuItem mPopupSys_PAUSE{QStringLiteral("Pause")};
    MenuItem mPopupSys_MAXIMIZE{QStringLiteral("Maximize")};
    MenuItem mPopupSys_MINIMIZE{QStringLiteral("Minimize")};
    MenuItem mPopupSys_EXIT{QStringLiteral("Exit")};

    // Timers (intervals as built; all start disabled)
    QTimer tmrOKTOSCAN;
    QTimer tmrNULLDATA;
    QTimer tmrCHECKCDDRIVE;
    QTimer tmrTASKS;
    QTimer tmrCLOSEDATABASE;
    QTimer tmrSHUTDOWN;

    // The catalogue
    CatalogueConnection connection;
    Catalogue catalogue;

    // The folder scan's tick, unless the window's thread is waiting for the catalogue (false:
    // the timer's next turn or a later request takes it).
    bool scanNextFolder();

    // A resume asked for while the pause's close is pending, held until the close is done
    // (chkPAUSE_Click); a new pause drops it.
    bool resumeHeld() const { return m_resumeHeld; }
    void dropHeldResume() { m_resumeHeld = false; }

    // Workers and their parts, for the view and for tests
    SettingsFile &settings() { return *m_settings; }
    SettingsHandlers &settingsHandlers() { return *m_settingsHandlers; }
    ScanGate &gate() { return *m_gate; }
    FolderScan &folderScan() { return *m_folderScan; }
    Rotation &rotation() { return *m_rotation; }
    NullDataPass &nullData() { return *m_nullData; }
    DriveMonitor &driveMonitor() { return *m_driveMonitor; }
    DiscScan &discScan() { return *m_discScan; }
    IShell &shell() { return m_shell; }
    // The entries of Settings and Help that the view binds to; they work without a view too.
    Menus &menus() { return *m_menus; }
    // The disc scan's probe, which its database chooser reads the disc label with.
    ImageProbe &discProbe() { return *imgIMAGEINFO2; }

    // The window supplies the real database chooser and scan-complete notice; without them the
    // chooser takes its countdown outcome at once and no notice is shown.
    void setDiscDialogs(IDatabaseChooser *chooser, std::function<void(const QString &volume)> showNotice);
    IDatabaseChooser &chooser();

    // The machine's power supply, which the gate asks every tick (the kernel's by default).
    void setPowerSupply(std::unique_ptr<IPowerSupply> power);
    // This program's settings that vantor.ini has no line for.
    ExtraSettings &extraSettings() { return *m_extra; }

signals:
    // The process must end with this status.
    void processEnded(int exitCode);
    // The program folder is this instance's (Form_Load's first step succeeded): requests to it
    // may be taken from now on, while the catalogue is still being opened.
    void programFolderClaimed();
    // A tick of the folder scan visited `folder` and added, replaced or removed rows there.
    void folderVisited(const QString &folder, int added, int replaced, int removed);

private:
    // Construction of the workers and their connections (MainWiring.cpp).
    void buildTimers();
    void buildActions();
    void buildWorkers();
    void connectHandlers();
    void endProcess(int exitCode);
    bool rebuild();
    void updateTray(bool eyesOpen, const QString &tip);
    void sampleCpu();
    // The timers that start work: the gate's first, then those of the null-data pass, the drive
    // check and the folder tasks, in the order they start.
    std::array<QTimer *, 4> workTimers();
    // Stops the workers' timers, and the gate's with `withGate` (a single run keeps the gate
    // ticking so that a stop request, a pause or the host starting still stop it).
    void stopWorkTimers(bool withGate);
    // What a single run did, for its summary line.
    struct RunCounts {
        qint64 added = 0, replaced = 0, completed = 0, removed = 0, failed = 0, unreadable = 0, unmeasurable = 0;
    };
    // One gate tick (more while the catalogue is locked, for about a minute), then `work` (its
    // result is the exit status) when the gate permits it, then the summary line and the
    // orderly exit; kExitGateHolds when the gate holds work back.
    int runSingle(const std::function<int(RunCounts &)> &work, const std::function<RunProgress::Sample()> &progress);
    // What the progress line of each single run shows (SingleRunProgress.cpp).
    std::function<RunProgress::Sample()> onceProgress();
    std::function<RunProgress::Sample()> discProgress();
    // The passes of runOnce, repeated after the catalogue was lost and reconnected.
    int onceWork(RunCounts &counts);
    // Reconnects with pauses after the catalogue was lost; false when the time ran out or the
    // run must end.
    bool reconnectForRetry(class RetryWindow &retry);
    void printSummary(const RunCounts &counts, qint64 elapsedMs);
    // The program folder can be written to and this is its only instance; says why not.
    bool claimProgramFolder();
    // vantor-extra.ini read (its defaults written when missing); a failure is logged.
    void loadExtraSettings();
    // The catalogue is locked by the host (`locked`) or out of reach: work waits, logged once
    // when the wait starts, and the gate tries again after a pause that grows with each try.
    void waitForCatalogue(bool locked);
    // In background work, a catalogue connection found lost is logged, closed and waited for.
    void noticeLostCatalogue();
    // A worker is on the stack (below the event now running).
    bool workOnStack() const;

    IShell &m_shell;
    std::unique_ptr<InstanceLock> m_instanceLock;
    bool m_previousInstance = false;
    bool m_ended = false;
    int m_exitCode = 0;
    bool m_exitRequested = false;     // a signal or stop.req asked for the exit
    bool m_singleRun = false;         // --once or --scan-disc
    bool m_singleWorkRunning = false; // the work of a single run is on the stack
    bool m_catalogueLocked = false;   // what is waited for: the host's lock, or the catalogue's reach
    QDateTime m_retryAt;              // the next try while waiting, not before
    int m_retryPauseMs = 0;
    bool m_resumeHeld = false;        // a resume asked for while the pause's close was pending
    int m_shutdownPolls = 0;          // ticks a requested exit still waits for the work to stop
    CpuLoad m_cpu;

    // This machine's rows of the catalogue: the drives of its table with their labels.
    std::unique_ptr<RowOwnership> m_ownership;
    std::unique_ptr<ImageProbe> imgIMAGEINFO1;  // null-data pass
    std::unique_ptr<ImageProbe> imgIMAGEINFO2;  // disc monitor, disc scan, chooser
    std::unique_ptr<ImageProbe> imgIMAGEINFO3;  // folder scan
    std::unique_ptr<SettingsFile> m_settings;
    std::unique_ptr<ExtraSettings> m_extra;
    std::unique_ptr<IPowerSupply> m_power;
    std::unique_ptr<SettingsHandlers> m_settingsHandlers;
    std::unique_ptr<ScanGate> m_gate;
    std::unique_ptr<FolderScan> m_folderScan;
    std::unique_ptr<FolderWatch> m_folderWatch;
    std::unique_ptr<Rotation> m_rotation;
    std::unique_ptr<NullDataPass> m_nullData;
    std::unique_ptr<DriveMonitor> m_driveMonitor;
    std::unique_ptr<DiscScan> m_discScan;
    std::unique_ptr<Measurement> m_measure1;
    std::unique_ptr<Measurement> m_measure2;
    std::unique_ptr<Menus> m_menus;
    std::unique_ptr<IDatabaseChooser> m_countdownChooser;
    std::unique_ptr<IDatabaseChooser> m_forwardChooser;
    IDatabaseChooser *m_windowChooser = nullptr;
    std::function<void(const QString &)> m_showNotice;
};

}  // namespace vantor
